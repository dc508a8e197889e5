// Every file stream of a run is opened and closed here, so that one call can
// close whatever a failed run left open without touching the standard
// streams, and so that a failed run never costs an earlier output: each
// output is written under a temporary name beside it and takes its final
// name only when it is complete. All three programs use it.
#pragma once

#include <cstdio>

// Opens a file and records the stream; nullptr when it cannot be opened (the
// failure is noted). An output whose name leads to a file that the run has
// opened as an input is not opened at all, so that the input is not emptied.
std::FILE *open_stream(const char *name, const char *mode);

// Starts a new run's record of inputs; what earlier runs read no longer
// counts. The noted failure is forgotten too.
void forget_inputs();

// Flushes and closes a recorded stream. Returns 0 only when every byte handed
// to it reached the file: the error flag, the flush and the close are checked.
int close_stream(std::FILE *stream);

// Closes every recorded stream and every output still open, ignoring the
// results, and removes the temporary file of every output not yet renamed.
void close_all_streams();

// Number of recorded streams and outputs still open.
unsigned open_stream_count();

// Outputs.
//
// The temporary files of this program are named "." and the program's name,
// a dash and six random characters (".segdrop-x3Fq9Z"). Set before the first
// output; up to 7 characters.
void name_temporary_files(const char *program);

// Opens an output for binary writing, as open_pending in platform.h says:
// under a temporary name, or in place when the name leads to an existing file
// that is not a regular one. nullptr when it cannot be opened or is one of
// the run's inputs (the failure is noted).
std::FILE *open_output(const char *name);

// Standard output as an output, in binary mode and written in place: for a
// program that writes its result there.
std::FILE *open_standard_output();

// The number of an open output, for commit_output and discard_output; -1 for
// a stream that is none.
int output_number(std::FILE *stream);

// Closes an output with the checked close (standard output: a checked
// flush). 0 when every byte reached it; then the output waits under its
// temporary name for commit_output. -1 otherwise, noted, and its temporary
// file is removed.
int finish_output(std::FILE *stream);

// Renames a finished output to its final name. 0, or -1 (noted) with its
// temporary file removed. An output written in place needs nothing.
int commit_output(int output);

// finish_output and commit_output in one.
int close_output(std::FILE *stream);

// Closes an output if it is open and removes its temporary file.
void discard_output(int output);

// Failures.
//
// The file and the reason of the first failure noted since forget_inputs or
// forget_failure, for the line that names them: every failed open, close,
// rename of the calls above, and what the programs note of their own reads
// and writes.

// The stream's last read failed: the system's reason, or an end of file
// where bytes were still expected.
void note_read_failure(std::FILE *stream);

// A write to the stream failed with errno as it stands.
void note_write_failure(std::FILE *stream);

void forget_failure();

// The name, or nullptr when no failure is noted.
const char *failed_file();

// The reason: the system's text for the error, or one of ours.
const char *failure_reason();
