// Every file stream of a run is opened and closed here, so that one call can
// close whatever a failed run left open without touching the standard streams.
// Both programs use it.
#pragma once

#include <cstdio>

// Opens a file and records the stream; nullptr when it cannot be opened. An
// output whose name leads to a file that the run has opened as an input is
// not opened at all (nullptr), so that the input is not emptied.
std::FILE *open_stream(const char *name, const char *mode);

// Starts a new run's record of inputs; what earlier runs read no longer counts.
void forget_inputs();

// Flushes and closes a recorded stream. Returns 0 only when every byte handed
// to it reached the file: the error flag, the flush and the close are checked.
int close_stream(std::FILE *stream);

// Closes every recorded stream still open, ignoring the results.
void close_all_streams();

// Number of recorded streams still open.
unsigned open_stream_count();
