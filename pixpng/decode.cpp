#include "decode.h"

#include "messages.h"

#include <climits>
#include <cstring>
#include <stb_image.h>
#include <vector>

void DecoderFree::operator()(void *pixels) const {
    stbi_image_free(pixels);
}

std::uint64_t rgba_bytes(std::uint64_t width, std::uint64_t height) {
    if (width != 0 && height > UINT64_MAX / 4 / width) {
        return 0;
    }
    return width * height * 4;
}

std::string size_refusal(std::uint64_t width, std::uint64_t height) {
    const std::uint64_t bytes = rgba_bytes(width, height);
    const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
    if (bytes == 0 && width != 0 && height != 0) {
        return size + " overflow the pixel count";
    }
    if (bytes > MAX_RGBA_BYTES) {
        return size + " need " + std::to_string(bytes) +
               " bytes as RGBA, more than the 1 GiB that pixpng takes";
    }
    return "";
}

namespace {
std::uint32_t big_endian_32(const std::uint8_t *bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
           std::uint32_t{bytes[2]} << 8 | bytes[3];
}

// The decoder refuses a PNG of more than 1 GiB of samples while it reads the
// header, and its reason is then lost behind the tests of the other formats.
// The size stands at a fixed place of the first chunk, so the refusal can say
// what it is.
void refuse_declared_png_size(const std::uint8_t *bytes, std::size_t size,
                              const std::string &name) {
    static const char START[] = "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR";
    if (size >= 24 && std::memcmp(bytes, START, 16) == 0) {
        const std::string refusal =
            size_refusal(big_endian_32(bytes + 16), big_endian_32(bytes + 20));
        if (!refusal.empty()) {
            throw Failure(name, refusal);
        }
    }
}

// Whatever a reader takes, an image without pixels is nothing to split.
void refuse_dimensions(int width, int height, const std::string &name) {
    if (width <= 0 || height <= 0) {
        throw Failure(name, "cannot decode: the image declares no pixels");
    }
    const std::string refusal =
        size_refusal(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    if (!refusal.empty()) {
        throw Failure(name, refusal);
    }
}

bool is_png(const std::uint8_t *bytes, std::size_t size) {
    return size >= 8 && std::memcmp(bytes, "\x89PNG\r\n\x1a\n", 8) == 0;
}

// Past the end of a file cut short, the readers other than PNG's take zero
// bytes and report success. Decoding once more with other bytes after the end
// shows whether the reader went past it.
constexpr std::size_t PROBE_BYTES = 64;

void refuse_short_file(const std::uint8_t *bytes, std::size_t size, const RgbaImage &image,
                       const std::string &name) {
    std::vector<std::uint8_t> probe(bytes, bytes + size);
    probe.resize(size + PROBE_BYTES, 0xFF);
    int width = 0;
    int height = 0;
    int channels = 0;
    const std::unique_ptr<std::uint8_t, DecoderFree> again(stbi_load_from_memory(
        probe.data(), static_cast<int>(probe.size()), &width, &height, &channels, STBI_rgb_alpha));
    if (!again || static_cast<std::uint32_t>(width) != image.width ||
        static_cast<std::uint32_t>(height) != image.height ||
        std::memcmp(again.get(), image.pixels.get(), 4 * image.pixel_count()) != 0) {
        throw Failure(name, "cannot decode: the file ends before its last pixel");
    }
}

[[noreturn]] void decoder_failed(const std::string &name) {
    throw Failure(name, std::string("cannot decode: ") + stbi_failure_reason());
}

// v x 255 / 65535 to the nearest integer: the 8-bit value nearest to the 16-bit one.
std::uint8_t to_8_bits(stbi_us value) {
    return static_cast<std::uint8_t>((std::uint32_t{value} * 255 + 32767) / 65535);
}

// The 16-bit samples, narrowed into the first half of their own buffer: each
// byte written lies below the samples still to be read.
std::uint8_t *narrow_in_place(stbi_us *samples, std::size_t count) {
    auto *bytes = reinterpret_cast<std::uint8_t *>(samples);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = to_8_bits(samples[i]);
    }
    return bytes;
}
} // namespace

RgbaImage decode_image(const std::uint8_t *bytes, std::size_t size, const std::string &name) {
    if (size > static_cast<std::size_t>(INT_MAX) - PROBE_BYTES) {
        throw Failure(name, "cannot decode: larger than the decoder's 2 GiB");
    }
    const int length = static_cast<int>(size);
    int width = 0;
    int height = 0;
    int channels = 0;
    // The header first, so that a huge declared size is refused before the
    // decoder allocates anything for it.
    if (stbi_info_from_memory(bytes, length, &width, &height, &channels) == 0) {
        refuse_declared_png_size(bytes, size, name);
        decoder_failed(name);
    }
    refuse_dimensions(width, height, name);
    RgbaImage image;
    if (stbi_is_16_bit_from_memory(bytes, length) != 0) {
        stbi_us *samples =
            stbi_load_16_from_memory(bytes, length, &width, &height, &channels, STBI_rgb_alpha);
        if (samples == nullptr) {
            decoder_failed(name);
        }
        const std::size_t count =
            std::size_t{4} * static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        image.pixels.reset(narrow_in_place(samples, count));
    } else {
        image.pixels.reset(
            stbi_load_from_memory(bytes, length, &width, &height, &channels, STBI_rgb_alpha));
        if (!image.pixels) {
            decoder_failed(name);
        }
    }
    // The readers do not always agree with the header test on what the file
    // holds.
    refuse_dimensions(width, height, name);
    image.width = static_cast<std::uint32_t>(width);
    image.height = static_cast<std::uint32_t>(height);
    if (!is_png(bytes, size)) {
        refuse_short_file(bytes, size, image, name);
    }
    return image;
}
