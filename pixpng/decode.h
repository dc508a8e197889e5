// Decoding an image file to 8-bit RGBA pixels, whatever its channels and depth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The most bytes of RGBA pixels that pixpng holds: 1 GiB.
constexpr std::uint64_t MAX_RGBA_BYTES = std::uint64_t{1} << 30;

// Bytes of RGBA pixels for width x height, or 0 when the product overflows.
std::uint64_t rgba_bytes(std::uint64_t width, std::uint64_t height);

// Why an image of that size is refused, or an empty text when it is not.
std::string size_refusal(std::uint64_t width, std::uint64_t height);

struct DecoderFree {
    void operator()(void *pixels) const;
};

// Pixels as the decoder allocated them: R, G, B, A, row by row from the top.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::unique_ptr<std::uint8_t, DecoderFree> pixels;

    std::size_t pixel_count() const {
        return std::size_t{width} * height;
    }
};

// Decodes the bytes of an image file; on failure throws Failure naming name
// with the decoder's reason. 16-bit channels are rounded to 8 bits, grey is
// expanded to RGB, palettes are resolved, and a missing alpha is 255.
RgbaImage decode_image(const std::uint8_t *bytes, std::size_t size, const std::string &name);
