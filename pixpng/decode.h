// Decoding an image file to 8-bit pixels, whatever its format, channels and
// depth.
#pragma once

#include "image_input.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

// The most bytes of RGBA pixels that pixpng holds: 1 GiB.
constexpr std::uint64_t MAX_RGBA_BYTES = std::uint64_t{1} << 30;

// Bytes of RGBA pixels for width x height, or 0 when the product overflows.
std::uint64_t rgba_bytes(std::uint64_t width, std::uint64_t height);

// Why an image of that size is refused, or an empty text when it is not.
std::string size_refusal(std::uint64_t width, std::uint64_t height,
                         std::uint64_t most = MAX_RGBA_BYTES);

// Memory from malloc, as the decoders hand it over.
struct FreeBytes {
    void operator()(std::uint8_t *bytes) const {
        std::free(bytes);
    }
};
using PixelBytes = std::unique_ptr<std::uint8_t[], FreeBytes>;

// Pixels row by row from the top, each of channels bytes: grey (1); grey and
// alpha (2); R, G, B (3); R, G, B, A (4). Without alpha, the alpha is 255.
struct DecodedImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    unsigned channels = 4;
    PixelBytes pixels;

    std::size_t pixel_count() const {
        return std::size_t{width} * height;
    }
};

// Whether the input starts as a PNG file does.
bool is_png(const ImageInput &input);

// Decodes the input, PNG, TGA or BMP; on failure throws Failure naming the
// input. 16-bit samples are rounded to 8 bits, palettes and transparency
// resolved. An image of more than most bytes of RGBA is refused before
// anything is allocated for it.
DecodedImage decode_image(ImageInput &input, std::uint64_t most = MAX_RGBA_BYTES);
