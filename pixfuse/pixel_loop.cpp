#include "pixel_loop.h"

#include "color_table.h"
#include "messages.h"
#include "unlocked_io.h"

std::uint64_t pixel_count = 0;
int input_ended = 0;

namespace {
// All six reads happen even after the end, so both inputs are read for the
// pixel in which either ends and the end-of-file flags pair up. The pixel is
// stored in one piece, since map_color reads it back as one word.
void read_pixel(std::FILE *data, std::FILE *alpha, RgbaPixel &pixel) {
    const int red = read_byte(data);
    const int green = read_byte(data);
    const int blue = read_byte(data);
    int sum = read_byte(alpha);
    sum += read_byte(alpha);
    sum += read_byte(alpha);
    pixel = RgbaPixel{static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                      static_cast<std::uint8_t>(blue), static_cast<std::uint8_t>(sum / 3)};
}

bool put_byte(std::FILE *out, int value) {
    return put_unlocked(value, out) != EOF;
}

bool read_failed(std::FILE *data, std::FILE *alpha) {
    return std::ferror(data) != 0 || std::ferror(alpha) != 0;
}

const char *convert_rgba(const RgbaPixel &pixel, std::FILE *out) {
    // A copy that map_color never sees stays in registers across the call.
    const RgbaPixel written = pixel;
    // Only counts the colours for the advice; the index is not stored. Once
    // the table is full the count cannot change, and neither can any output.
    if (palette_count < clut_mode) {
        map_color(pixel);
    }
    if (!put_byte(out, written.red) || !put_byte(out, written.green) ||
        !put_byte(out, written.blue) || !put_byte(out, written.alpha)) {
        return MSG_FILE_IO;
    }
    return nullptr;
}

const char *convert_8bit(const RgbaPixel &pixel, std::FILE *out) {
    const int index = map_color(pixel);
    if (index < 0) {
        return MSG_CONVERT_CLUT;
    }
    return put_byte(out, index) ? nullptr : MSG_FILE_IO;
}

// The first pixel of a pair goes into the low half of the byte.
const char *convert_4bit(std::FILE *data, std::FILE *alpha, RgbaPixel &pixel, std::FILE *out) {
    const int low = map_color(pixel);
    if (low < 0) {
        return MSG_CONVERT_CLUT;
    }
    read_pixel(data, alpha, pixel);
    if (input_ended) {
        return read_failed(data, alpha) ? MSG_FILE_IO : MSG_ODD_4BIT;
    }
    const int high = map_color(pixel);
    if (high < 0) {
        return MSG_CONVERT_CLUT;
    }
    if (!put_byte(out, low | (high << 4))) {
        return MSG_FILE_IO;
    }
    ++pixel_count;
    return nullptr;
}

const char *convert_one(std::FILE *data, std::FILE *alpha, RgbaPixel &pixel, std::FILE *out) {
    if (clut_mode == CLUT_MODE_8BIT) {
        return convert_8bit(pixel, out);
    }
    if (clut_mode == CLUT_MODE_4BIT) {
        return convert_4bit(data, alpha, pixel, out);
    }
    return convert_rgba(pixel, out);
}
} // namespace

int read_byte(std::FILE *stream) {
    const int byte = get_unlocked(stream);
    if (byte == EOF) {
        input_ended = 1;
        return 0;
    }
    return byte;
}

const char *convert_pixels(std::FILE *data, std::FILE *alpha, std::FILE *out) {
    RgbaPixel pixel = {0, 0, 0, 0};
    for (;;) {
        read_pixel(data, alpha, pixel);
        if (input_ended) {
            return nullptr;
        }
        if (const char *failure = convert_one(data, alpha, pixel, out)) {
            return failure;
        }
        ++pixel_count;
    }
}

const char *check_inputs_ended(std::FILE *data, std::FILE *alpha) {
    // A read error also ends the loop but is no end of input.
    if (read_failed(data, alpha)) {
        return MSG_FILE_IO;
    }
    if ((std::feof(data) != 0) != (std::feof(alpha) != 0)) {
        return MSG_SIZES_DIFFER;
    }
    return nullptr;
}
