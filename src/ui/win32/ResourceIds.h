/* Identifiers of komdrop's resources, shared by resources/komdrop.rc and the
   window's code (a plain C header: windres reads it too). */
#pragma once

/* The program file's icon, 16, 32, 48 and 256 px; kom.exe has it too.
   Explorer shows the icon group with the lowest number, so this one stays
   first. */
#define IDI_PROGRAM 1
/* The window's icon, 128 x 128. */
#define IDI_WINDOW 2

/* The window's pictures (JPEG, RCDATA). */
#define IDR_BANNER 101
#define IDR_IDLE 102
#define IDR_BUSY 103
/* The font the window writes its own texts in (TrueType, RCDATA). */
#define IDR_WINDOW_FONT 104
