// Standard output is checked like any other file: a listing that could not
// be written is a failure, not a success.
#pragma once

namespace kom::cli {

// Run first. std::cout then writes straight to the standard output's file
// through a buffer that keeps the reason of the first failed write. A
// closed standard output or error stream is held by a file that refuses
// writes, so that no archive opened later takes its number and a write to
// it fails as writes to a closed stream do.
void CheckStandardOutput();

// Run last: flushes standard output. When anything written to it was lost,
// says "kom: standard output: <reason>" and returns 1 (or status, when that
// already tells of a failure); otherwise returns status.
int FinishStandardOutput(int status);

} // namespace kom::cli
