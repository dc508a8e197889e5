// The conversion: both raw inputs walked in step, one pixel at a time.
#pragma once

#include <cstdint>
#include <cstdio>

// Pixels converted so far; 64 bits, since an input may hold more than 2^32.
extern std::uint64_t pixel_count;
// Set by the first read that gets no byte; never cleared.
extern int input_ended;

// The next byte, 0 to 255; 0 and input_ended set when there is none.
int read_byte(std::FILE *stream);

// Converts every whole pixel of the inputs into the output of clut_mode.
// Returns nullptr when an input ended, else the message of the failure.
const char *convert_pixels(std::FILE *data, std::FILE *alpha, std::FILE *out);

// After the loop: a read error, or inputs that ended in different pixels.
// Returns nullptr when both ended cleanly together, else the message.
const char *check_inputs_ended(std::FILE *data, std::FILE *alpha);
