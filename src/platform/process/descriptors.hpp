#pragma once
// The process's standard descriptors. A parent may start us with one of
// them closed; the next file or socket opened would then take its number,
// and a read of the standard input (the deletion prompt's answer) would read
// from a library's connection instead.

namespace process {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so they
// stay taken for the life of the process. Call first thing in `main`, before
// anything opens a file. Does nothing when /dev/null cannot be opened.
void KeepStandardDescriptors();

}  // namespace process
