// FLTK draws each text with one font and no fallback, and the usual default
// sans-serif face has no Chinese: the message texts would show as boxes.
#pragma once

// Makes FL_HELVETICA (and its bold face) a sans-serif family that can draw
// Chinese, when fontconfig knows one; otherwise, or when built without
// fontconfig, leaves FLTK's choice.
void UseChineseCapableFont();
