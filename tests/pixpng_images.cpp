#include "pixpng_images.h"

#include "tool_runner.h"

#include <set>
#include <stb_image.h>
#include <stdexcept>
#include <zlib.h>

namespace {
void put32(std::string &out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>(value >> shift & 0xFF);
    }
}

void chunk(std::string &out, const char *type, const std::string &body) {
    put32(out, static_cast<std::uint32_t>(body.size()));
    const std::string typed = std::string(type) + body;
    out += typed;
    put32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef *>(typed.data()),
                                                static_cast<uInt>(typed.size()))));
}

std::string ihdr(std::uint32_t width, std::uint32_t height, int depth, PngColour colour) {
    std::string body;
    put32(body, width);
    put32(body, height);
    body += static_cast<char>(depth);
    body += static_cast<char>(colour);
    body += std::string(3, '\0');
    return body;
}

int channels_of(PngColour colour) {
    switch (colour) {
    case GREY:
    case PALETTE:
        return 1;
    case GREY_ALPHA:
        return 2;
    case RGB:
        return 3;
    case RGBA:
        return 4;
    }
    return 0;
}

std::uint8_t to_8_bits(std::uint16_t value, int depth) {
    return depth == 16 ? static_cast<std::uint8_t>((value * 255u + 32767u) / 65535u)
                       : static_cast<std::uint8_t>(value);
}

// A function, since test tables are built while other files are still being initialised.
std::string signature() {
    return std::string("\x89PNG\r\n\x1a\n", 8);
}
} // namespace

std::string png_file(const PngImage &image) {
    const std::size_t channels = static_cast<std::size_t>(channels_of(image.colour));
    std::string raw;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        raw += '\0';
        for (std::size_t i = 0; i < image.width * channels; ++i) {
            const std::uint16_t sample = image.samples[y * image.width * channels + i];
            if (image.depth == 16) {
                raw += static_cast<char>(sample >> 8);
            }
            raw += static_cast<char>(sample & 0xFF);
        }
    }
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packed_size, '\0');
    if (compress(reinterpret_cast<Bytef *>(packed.data()), &packed_size,
                 reinterpret_cast<const Bytef *>(raw.data()),
                 static_cast<uLong>(raw.size())) != Z_OK) {
        throw std::runtime_error("compress failed");
    }
    packed.resize(packed_size);
    std::string file = signature();
    chunk(file, "IHDR", ihdr(image.width, image.height, image.depth, image.colour));
    if (!image.palette.empty()) {
        chunk(file, "PLTE", image.palette);
    }
    if (!image.transparency.empty()) {
        chunk(file, "tRNS", image.transparency);
    }
    chunk(file, "IDAT", packed);
    chunk(file, "IEND", "");
    return file;
}

std::string png_header_only(std::uint32_t width, std::uint32_t height) {
    std::string file = signature();
    chunk(file, "IHDR", ihdr(width, height, 8, RGBA));
    return file;
}

Pixels expected_rgba(const PngImage &image) {
    const std::size_t channels = static_cast<std::size_t>(channels_of(image.colour));
    Pixels out;
    for (std::size_t p = 0; p < std::size_t{image.width} * image.height; ++p) {
        const std::uint16_t *s = &image.samples[p * channels];
        auto level = [&](int i) { return to_8_bits(s[i], image.depth); };
        switch (image.colour) {
        case GREY:
            out.insert(out.end(), {level(0), level(0), level(0), 255});
            break;
        case GREY_ALPHA:
            out.insert(out.end(), {level(0), level(0), level(0), level(1)});
            break;
        case RGB:
            out.insert(out.end(), {level(0), level(1), level(2), 255});
            break;
        case RGBA:
            out.insert(out.end(), {level(0), level(1), level(2), level(3)});
            break;
        case PALETTE: {
            const std::size_t entry = s[0];
            const std::uint8_t alpha = entry < image.transparency.size()
                                           ? static_cast<std::uint8_t>(image.transparency[entry])
                                           : 255;
            for (std::size_t c = 0; c < 3; ++c) {
                out.push_back(static_cast<std::uint8_t>(image.palette[3 * entry + c]));
            }
            out.push_back(alpha);
            break;
        }
        }
    }
    return out;
}

Decoded decode_png_file(const std::string &path) {
    const std::string bytes = read_file(path);
    const auto *data = reinterpret_cast<const stbi_uc *>(bytes.data());
    const int size = static_cast<int>(bytes.size());
    Decoded decoded;
    int channels = 0;
    stbi_uc *pixels = stbi_load_from_memory(data, size, &decoded.width, &decoded.height, &channels,
                                            STBI_rgb_alpha);
    if (pixels == nullptr) {
        return Decoded{};
    }
    decoded.rgba.assign(pixels, pixels + std::size_t{4} * static_cast<std::size_t>(decoded.width) *
                                             static_cast<std::size_t>(decoded.height));
    stbi_image_free(pixels);
    decoded.channels_in_file = channels;
    decoded.sixteen_bits = stbi_is_16_bit_from_memory(data, size) != 0;
    return decoded;
}

std::size_t distinct_colours(const Pixels &rgba) {
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i + 4 <= rgba.size(); i += 4) {
        colours.insert(std::uint32_t{rgba[i]} << 24 | std::uint32_t{rgba[i + 1]} << 16 |
                       std::uint32_t{rgba[i + 2]} << 8 | rgba[i + 3]);
    }
    return colours.size();
}
