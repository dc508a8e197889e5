// libFuzzer target for pixpng, in-process, so no file is made:
//  - split's decoding: the input as an image file, decoded to RGBA and its
//    colours counted;
//  - show's decoding: the input cut into pixfuse's pixel output and CLUT in
//    the mode its first byte selects, each pixel checked against the record
//    it must take, and the result encoded as a PNG and decoded back.
#include "decode.h"
#include "messages.h"
#include "show.h"
#include "split.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stb_image.h>
#include <vector>

namespace {

void check(bool holds, const char *what) {
    if (!holds) {
        std::fprintf(stderr, "fuzz_pixpng: %s\n", what);
        std::abort();
    }
}

// Declared sizes above this are only refused or slow; the refusal itself is
// a test case of its own.
constexpr std::uint64_t MOST_FUZZED_PIXELS = 1 << 20;

void fuzz_split(const std::uint8_t *data, std::size_t size) {
    int width = 0;
    int height = 0;
    int channels = 0;
    if (stbi_info_from_memory(data, static_cast<int>(size), &width, &height, &channels) != 0 &&
        std::uint64_t(width) * std::uint64_t(height) > MOST_FUZZED_PIXELS) {
        return;
    }
    try {
        const RgbaImage image = decode_image(data, size, "input");
        check(image.width > 0 && image.height > 0, "decoded an empty image");
        check(rgba_bytes(image.width, image.height) <= MAX_RGBA_BYTES, "decoded too large");
        const std::uint64_t colours = count_colours(image);
        check(colours >= 1 && colours <= image.pixel_count(), "colour count out of range");
    } catch (const Failure &) {
    }
}

void check_records(ShowMode mode, const std::vector<std::uint8_t> &pixels,
                   const std::vector<std::uint8_t> &clut, const std::vector<std::uint8_t> &rgba) {
    if (mode == ShowMode::Rgba) {
        check(rgba == pixels, "RGBA pixels changed");
        return;
    }
    const std::size_t per_byte = mode == ShowMode::Indexes8 ? 1 : 2;
    check(rgba.size() == 4 * per_byte * pixels.size(), "wrong pixel count");
    for (std::size_t i = 0; i < rgba.size() / 4; ++i) {
        const std::uint8_t byte = pixels[i / per_byte];
        const unsigned index = per_byte == 1 ? byte : (i % 2 == 0 ? byte & 0x0F : byte >> 4);
        // Bits 3 and 4 exchanged, written out differently from the program.
        const unsigned position =
            per_byte == 1 ? (index & 0xE7) | (index & 0x08) << 1 | (index & 0x10) >> 1 : index;
        check(4 * position + 4 <= clut.size(), "index beyond the CLUT accepted");
        check(std::memcmp(&rgba[4 * i], &clut[4 * position], 4) == 0, "wrong record");
    }
}

void fuzz_show(const std::uint8_t *data, std::size_t size) {
    if (size < 2) {
        return;
    }
    const ShowMode modes[] = {ShowMode::Rgba, ShowMode::Indexes8, ShowMode::Indexes4};
    const ShowMode mode = modes[data[0] % 3];
    const std::uint32_t width = 1 + data[0] / 3 % 16;
    const std::size_t cut = std::min<std::size_t>(size - 2, data[1] * 4u);
    const std::vector<std::uint8_t> clut(data + 2, data + 2 + cut);
    const std::vector<std::uint8_t> pixels(data + 2 + cut, data + size);
    const ShowFiles files = show_files("img", mode);
    std::vector<std::uint8_t> rgba;
    try {
        rgba = decode_layout(mode, pixels, clut, files);
    } catch (const Failure &) {
        return;
    }
    check_records(mode, pixels, clut, rgba);
    const std::size_t count = rgba.size() / 4;
    if (count == 0 || count % width != 0) {
        return;
    }
    const std::vector<std::uint8_t> png = encode_png(rgba, width, "img.png");
    const RgbaImage back = decode_image(png.data(), png.size(), "img.png");
    check(back.width == width && back.pixel_count() == count, "PNG of another size");
    check(std::memcmp(back.pixels.get(), rgba.data(), rgba.size()) == 0, "PNG of other pixels");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz_split(data, size);
    fuzz_show(data, size);
    return 0;
}
