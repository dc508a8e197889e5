#include "pixel_loop.h"

#include "color_table.h"
#include "file_streams.h"
#include "kernels/registry.h"
#include "messages.h"
#include "pixfuse_files.h"

#include <algorithm>
#include <cstring>

std::uint64_t pixel_count = 0;
int input_ended = 0;

namespace {
InputBlock data_input;
InputBlock alpha_input;

std::FILE *pixel_output = nullptr;
unsigned char pixel_block[IMAGE_BLOCK_SIZE];
std::size_t pixel_block_used = 0;

void start_input(InputBlock &input, std::FILE *stream) {
    input.stream = stream;
    input.next = 0;
    input.filled = 0;
    input.found_nothing = 0;
}

std::size_t bytes_left(const InputBlock &input) {
    return input.filled - input.next;
}

// All six reads happen even after the end, so both inputs are read for the
// pixel in which either ends and their records of the end pair up. The pixel
// is stored in one piece, since map_color reads it back as one word.
void read_pixel(RgbaPixel &pixel) {
    const int red = read_byte(data_input);
    const int green = read_byte(data_input);
    const int blue = read_byte(data_input);
    int sum = read_byte(alpha_input);
    sum += read_byte(alpha_input);
    sum += read_byte(alpha_input);
    pixel = RgbaPixel{static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                      static_cast<std::uint8_t>(blue), static_cast<std::uint8_t>(sum / 3)};
}

bool read_failed() {
    return std::ferror(data_input.stream) != 0 || std::ferror(alpha_input.stream) != 0;
}

// The block goes out only when the next pixel finds no room, as a full stdio
// buffer did, so a write fails in the same pixel as before.
bool make_room(std::size_t count) {
    return pixel_block_used + count <= IMAGE_BLOCK_SIZE || write_out_pixels();
}

void put_byte(int value) {
    pixel_block[pixel_block_used++] = static_cast<unsigned char>(value);
}

// A run is every pixel whose bytes both blocks already hold, as far as the
// output block has room for what they write. Inside a run no read can refill
// or end and no write can fail, so it is converted without either check and
// the blocks' positions move once at its end.
std::size_t pixels_in_blocks() {
    return std::min(bytes_left(data_input), bytes_left(alpha_input)) / 3;
}

std::size_t room_left() {
    return IMAGE_BLOCK_SIZE - pixel_block_used;
}

const unsigned char *run_rgb() {
    return data_input.bytes + data_input.next;
}

const unsigned char *run_grey() {
    return alpha_input.bytes + alpha_input.next;
}

unsigned char *run_out() {
    return pixel_block + pixel_block_used;
}

// The first pixels of the run are converted and bytes of output written.
void end_run(std::size_t pixels, std::size_t bytes) {
    data_input.next += pixels * 3;
    alpha_input.next += pixels * 3;
    pixel_block_used += bytes;
    pixel_count += pixels;
}

// The bytes are made in vectors first, and the colours counted from the
// words just written, which the table sees only as copies.
void convert_rgba_run() {
    const std::size_t pixels = std::min(pixels_in_blocks(), room_left() / 4);
    unsigned char *out = run_out();
    kernel_in_use().copy(run_rgb(), run_grey(), out, pixels);
    count_colors(out, pixels);
    end_run(pixels, 4 * pixels);
}

// The indexed modes take a run's pixels in pieces, made in vectors like the
// RGBA mode's bytes; a piece is small enough to stay in the nearest cache.
constexpr std::size_t PIECE_PIXELS = 2048;
unsigned char piece[4 * PIECE_PIXELS];

std::size_t make_piece(std::size_t first, std::size_t pixels) {
    const std::size_t count = std::min(pixels - first, PIECE_PIXELS);
    kernel_in_use().copy(run_rgb() + 3 * first, run_grey() + 3 * first, piece, count);
    return count;
}

unsigned char piece_indexes[PIECE_PIXELS];

const char *convert_8bit_run() {
    const std::size_t pixels = std::min(pixels_in_blocks(), room_left());
    unsigned char *out = run_out();
    for (std::size_t first = 0; first < pixels;) {
        const std::size_t count = make_piece(first, pixels);
        const std::size_t indexed = map_colors(piece, count, piece_indexes);
        std::memcpy(out + first, piece_indexes, indexed);
        if (indexed < count) {
            end_run(first + indexed, first + indexed);
            return MSG_CONVERT_CLUT;
        }
        first += count;
    }
    end_run(pixels, pixels);
    return nullptr;
}

// Whole pairs only, so the second pixel of a pair is always there; a piece
// holds whole pairs, as PIECE_PIXELS is even.
const char *convert_4bit_run() {
    const std::size_t pairs = std::min(pixels_in_blocks() / 2, room_left());
    unsigned char *out = run_out();
    for (std::size_t first = 0; first < 2 * pairs;) {
        const std::size_t count = make_piece(first, 2 * pairs);
        const std::size_t indexed = map_colors(piece, count, piece_indexes);
        unsigned char *pairs_out = out + first / 2;
        for (std::size_t k = 0; k < indexed / 2; ++k) {
            pairs_out[k] = pack_4bit_pair(piece_indexes[2 * k], piece_indexes[2 * k + 1]);
        }
        if (indexed < count) {
            // The pair of the pixel that got no index is not written.
            const std::size_t pair_start = first + indexed - indexed % 2;
            end_run(pair_start, pair_start / 2);
            return MSG_CONVERT_CLUT;
        }
        first += count;
    }
    end_run(2 * pairs, pairs);
    return nullptr;
}

const char *convert_run() {
    if (clut_mode == CLUT_MODE_8BIT) {
        return convert_8bit_run();
    }
    if (clut_mode == CLUT_MODE_4BIT) {
        return convert_4bit_run();
    }
    convert_rgba_run();
    return nullptr;
}

const char *convert_rgba(const RgbaPixel &pixel) {
    // The bytes written come from a copy whose address map_color never gets,
    // so they are the bytes read whatever map_color does with its argument.
    const RgbaPixel written = pixel;
    // Only counts the colours for the advice; the index is not stored. Once
    // the table is full the count cannot change, and neither can any output.
    if (palette_count < clut_mode) {
        map_color(pixel);
    }
    if (!make_room(4)) {
        return MSG_FILE_IO;
    }
    put_byte(written.red);
    put_byte(written.green);
    put_byte(written.blue);
    put_byte(written.alpha);
    return nullptr;
}

const char *convert_8bit(const RgbaPixel &pixel) {
    const int index = map_color(pixel);
    if (index < 0) {
        return MSG_CONVERT_CLUT;
    }
    if (!make_room(1)) {
        return MSG_FILE_IO;
    }
    put_byte(index);
    return nullptr;
}

// The first pixel of a pair goes into the low half of the byte.
const char *convert_4bit(RgbaPixel &pixel) {
    const int low = map_color(pixel);
    if (low < 0) {
        return MSG_CONVERT_CLUT;
    }
    read_pixel(pixel);
    if (input_ended) {
        return read_failed() ? MSG_FILE_IO : MSG_ODD_4BIT;
    }
    const int high = map_color(pixel);
    if (high < 0) {
        return MSG_CONVERT_CLUT;
    }
    if (!make_room(1)) {
        return MSG_FILE_IO;
    }
    put_byte(pack_4bit_pair(static_cast<unsigned>(low), static_cast<unsigned>(high)));
    ++pixel_count;
    return nullptr;
}

const char *convert_one(RgbaPixel &pixel) {
    if (clut_mode == CLUT_MODE_8BIT) {
        return convert_8bit(pixel);
    }
    if (clut_mode == CLUT_MODE_4BIT) {
        return convert_4bit(pixel);
    }
    return convert_rgba(pixel);
}
} // namespace

int read_byte(InputBlock &input) {
    if (input.next == input.filled) {
        input.next = 0;
        input.filled = std::fread(input.bytes, 1, IMAGE_BLOCK_SIZE, input.stream);
        if (input.filled == 0) {
            if (std::ferror(input.stream)) {
                note_read_failure(input.stream);
            }
            input.found_nothing = 1;
            input_ended = 1;
            return 0;
        }
    }
    return input.bytes[input.next++];
}

const char *convert_pixels(std::FILE *data, std::FILE *alpha, std::FILE *out) {
    start_input(data_input, data);
    start_input(alpha_input, alpha);
    pixel_output = out;
    pixel_block_used = 0;
    RgbaPixel pixel = {0, 0, 0, 0};
    // Between two runs one pixel (of the 4-bit mode, one pair) goes the long
    // way: it refills a block, meets the end of an input or empties the output block.
    for (;;) {
        if (const char *failure = convert_run()) {
            return failure;
        }
        read_pixel(pixel);
        if (input_ended) {
            return nullptr;
        }
        if (const char *failure = convert_one(pixel)) {
            return failure;
        }
        ++pixel_count;
    }
}

// What a failed fwrite left unwritten is dropped, as a failed stdio flush
// drops its buffer, so no byte is written twice or after a gap.
bool write_out_pixels() {
    const std::size_t used = pixel_block_used;
    pixel_block_used = 0;
    if (used != 0 && std::fwrite(pixel_block, 1, used, pixel_output) != used) {
        note_write_failure(pixel_output);
        return false;
    }
    return true;
}

const char *check_inputs_ended() {
    // A read error also ends the loop but is no end of input.
    if (read_failed()) {
        return MSG_FILE_IO;
    }
    if (data_input.found_nothing != alpha_input.found_nothing) {
        return MSG_SIZES_DIFFER;
    }
    return nullptr;
}
