#include "pixel_loop.h"

#include "color_table.h"
#include "messages.h"

std::uint32_t pixel_count = 0;
int input_ended = 0;

namespace {
// All six reads happen even after the end, so both inputs are read for the
// pixel in which either ends and the end-of-file flags pair up.
void read_pixel(std::FILE *data, std::FILE *alpha, RgbaPixel &pixel) {
    pixel.red = static_cast<std::uint8_t>(read_byte(data));
    pixel.green = static_cast<std::uint8_t>(read_byte(data));
    pixel.blue = static_cast<std::uint8_t>(read_byte(data));
    int sum = read_byte(alpha);
    sum += read_byte(alpha);
    sum += read_byte(alpha);
    pixel.alpha = static_cast<std::uint8_t>(sum / 3);
}

bool put_byte(std::FILE *out, int value) {
    return std::putc(value, out) != EOF;
}

bool read_failed(std::FILE *data, std::FILE *alpha) {
    return std::ferror(data) != 0 || std::ferror(alpha) != 0;
}

const char *convert_rgba(const RgbaPixel &pixel, std::FILE *out) {
    // Only counts the colours for the advice; the index is not stored.
    map_color(pixel);
    if (!put_byte(out, pixel.red) || !put_byte(out, pixel.green) || !put_byte(out, pixel.blue) ||
        !put_byte(out, pixel.alpha)) {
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
    const int byte = std::getc(stream);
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
