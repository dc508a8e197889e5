// libFuzzer target for pixpng, in-process, so no file is made:
//  - split's decoding: the input as an image file, decoded through the
//    readers split uses (libspng for PNG, stb_image's TGA and BMP readers
//    through their callbacks and checks) and its colours counted;
//  - show's decoding: the input cut into pixfuse's pixel output and CLUT in
//    the mode its first byte selects, each pixel checked against the record
//    it must take, and the result encoded as a PNG and decoded back.
#include "color_count.h"
#include "decode.h"
#include "messages.h"
#include "png_writer.h"
#include "show.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void check(bool holds, const char *what) {
    if (!holds) {
        std::fprintf(stderr, "fuzz_pixpng: %s\n", what);
        std::abort();
    }
}

// Declared sizes above this are only refused or slow; the refusal itself is
// taken as any other.
constexpr std::uint64_t MOST_FUZZED_RGBA_BYTES = 4 << 20;

void fuzz_split(const std::uint8_t *data, std::size_t size) {
    try {
        ImageInput input(data, size, "input");
        DecodedImage image = decode_image(input, MOST_FUZZED_RGBA_BYTES);
        check(image.width > 0 && image.height > 0, "decoded an empty image");
        check(rgba_bytes(image.width, image.height) <= MOST_FUZZED_RGBA_BYTES, "decoded too large");
        check(image.channels >= 1 && image.channels <= 4, "channels out of range");
        const std::size_t count = image.pixel_count();
        const std::uint64_t colors = count_colors(image);
        check(colors >= 1 && colors <= count, "colour count out of range");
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
    std::size_t count = 0;
    try {
        count = check_layout(mode, pixels, clut, files);
    } catch (const Failure &) {
        return;
    }
    std::vector<std::uint8_t> rgba(4 * count);
    layout_pixels(mode, pixels, clut, 0, count, rgba.data());
    check_records(mode, pixels, clut, rgba);
    if (count == 0 || count % width != 0) {
        return;
    }
    const std::uint32_t height = static_cast<std::uint32_t>(count / width);
    std::vector<std::uint8_t> png;
    write_png(
        width, height, [&](std::uint32_t y) { return rgba.data() + std::size_t{4} * width * y; },
        [&](const std::uint8_t *bytes, std::size_t length) {
            png.insert(png.end(), bytes, bytes + length);
        },
        "img.png");
    ImageInput input(png.data(), png.size(), "img.png");
    const DecodedImage back = decode_image(input);
    check(back.width == width && back.pixel_count() == count && back.channels == 4,
          "PNG of another size");
    check(std::memcmp(back.pixels.get(), rgba.data(), rgba.size()) == 0, "PNG of other pixels");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz_split(data, size);
    fuzz_show(data, size);
    return 0;
}
