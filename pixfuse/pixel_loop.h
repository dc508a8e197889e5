// The conversion: both raw inputs walked in step, one pixel at a time. The
// inputs are read and the pixel output is written through fixed blocks of the
// program's own, filled with fread and emptied with fwrite.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Pixels converted so far; 64 bits, since an input may hold more than 2^32.
extern std::uint64_t pixel_count;
// Set by the first read that gets no byte; never cleared.
extern int input_ended;

// Each block holds as much as the stdio buffer it stands in for; a multiple of
// 4, so an RGBA pixel never straddles two writes of the output block.
constexpr std::size_t IMAGE_BLOCK_SIZE = 256 * 1024;

// A raw input and the block it is read through.
struct InputBlock {
    std::FILE *stream;
    std::size_t next;   // the next byte to hand out
    std::size_t filled; // bytes the last fread put into the block
    // A read of this input got no byte. This, not feof, tells that the input
    // ended: a short fread sets the stream's flag while its bytes still wait
    // in the block.
    int found_nothing;
    unsigned char bytes[IMAGE_BLOCK_SIZE];
};

// The next byte of the block, 0 to 255, refilling it from the file when it is
// empty; 0, with found_nothing and input_ended set, when the file gave none.
int read_byte(InputBlock &input);

// Converts every whole pixel of the inputs into the output of clut_mode.
// Returns nullptr when an input ended, else the message of the failure. What
// the output block still holds is written out by write_out_pixels.
const char *convert_pixels(std::FILE *data, std::FILE *alpha, std::FILE *out);

// Hands the pixels still in the output block to the output stream; false when
// that write failed. Whatever ended the loop, this comes before the output is
// closed, so the output holds every pixel converted.
bool write_out_pixels();

// After the loop: a read error, or inputs that ended in different pixels.
// Returns nullptr when both ended cleanly together, else the message.
const char *check_inputs_ended();
