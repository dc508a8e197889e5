// Every file of a run is opened here and recorded, so that a failure exit can
// close whatever is still open without touching the standard streams.
#pragma once

#include <cstdio>

// Opens a file by name and records the stream; nullptr when it cannot be opened.
std::FILE *open_file(const char *name, const char *mode);

// Flushes and closes a recorded stream. 0 only when every byte handed to it
// reached the file: the flush, the error flag and the close are all checked.
int close_file(std::FILE *stream);

// Closes every recorded stream still open, ignoring the results.
void close_all_files();

// Number of recorded streams still open.
unsigned open_file_count();
