// The scratch directory of a fuzz target: every input's files are made in it
// and removed after the input, and the directory itself goes at exit.
#pragma once

#include <cstddef>
#include <cstdint>

// Makes the directory, on a tmpfs when there is one, so that inputs making
// many files stay off the disk.
void make_scratch_dir(const char *tag);

// Only around each input, not for the whole process: libFuzzer reads and
// writes its corpus and artifacts by paths relative to where it was started.
void enter_scratch_dir();
void leave_scratch_dir();

// Removes every entry of the current directory; returns how many there were.
unsigned empty_current_dir();

void write_bytes(const char *name, const std::uint8_t *data, std::size_t size);
