/*
 * Works out whether an image's size fits a byte limit, and picks the decoder by the first bytes of
 * the input: what lacks the PNG signature goes to the TGA and BMP decoder.
 */
#include "decode.h"

#include "png_reader.h"
#include "stb_reader.h"

#include <cstring>

std::uint64_t rgba_bytes(std::uint64_t width, std::uint64_t height) {
    // Dividing the limit keeps the test itself from overflowing; a zero width skips the division
    // and gives 0 bytes.
    if (width != 0 && height > UINT64_MAX / 4 / width) {
        return 0;
    }
    return width * height * 4;
}

std::string size_refusal(std::uint64_t width, std::uint64_t height, std::uint64_t most) {
    const std::uint64_t bytes = rgba_bytes(width, height);
    const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
    // With both sides non-zero, 0 bytes can only mean overflow.
    if (bytes == 0 && width != 0 && height != 0) {
        return size + " overflow the pixel count";
    }
    if (bytes > most) {
        return size + " need " + std::to_string(bytes) + " bytes as RGBA, more than the " +
               (most == MAX_RGBA_BYTES ? std::string("1 GiB") : std::to_string(most) + " bytes") +
               " that pixpng takes";
    }
    return "";
}

bool is_png(const ImageInput &input) {
    return input.head_size() >= 8 && std::memcmp(input.head(), "\x89PNG\r\n\x1a\n", 8) == 0;
}

DecodedImage decode_image(ImageInput &input, std::uint64_t most) {
    if (is_png(input)) {
        return decode_png(input, most);
    }
    return decode_tga_or_bmp(input, most);
}
