/*
 * Turns image descriptions into file bytes and gives the pixels those bytes should decode to, so
 * that tests can compare the two. For PNG, one PngImage feeds two independent paths: png_file
 * packs its samples into scanlines, compresses them and wraps them in chunks, while expected_rgba
 * resolves the same samples straight to RGBA. The decoding functions read PNG bytes back and share
 * the 16-bit rounding with expected_rgba, so that both sides agree on it. TGA and BMP writers
 * start from ready RGBA pixels or palette indexes instead. Nothing is kept between calls, and
 * equal arguments build equal files.
 */
#include "pixpng_images.h"

#include "tool_runner.h"

#include <set>
#include <stdexcept>
#include <zlib.h>

// A reader of PNG files apart from pixpng's, in this file alone.
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

namespace {
// Writes the high byte first, the order PNG uses for lengths, sizes and CRCs: 258 becomes 00 00 01
// 02.
void put32(std::string &out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>(value >> shift & 0xFF);
    }
}

// Writes the low byte first, as TGA and BMP need. Bits above the given number of bytes are
// dropped, so 70000 in 2 bytes would be stored as 4464.
void put_le(std::string &out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>(value >> (8 * i) & 0xFF);
    }
}

// A sample of depth bits as an 8-bit level: low depths repeat their bits,
// 16 bits round to the nearest.
std::uint8_t to_8_bits(std::uint16_t value, int depth) {
    // The factors are 255 / (2^depth - 1), so the highest sample of each depth lands exactly on
    // 255: at 2 bits, 2 becomes 170 and 3 becomes 255.
    switch (depth) {
    case 1:
        return static_cast<std::uint8_t>(value * 255);
    case 2:
        return static_cast<std::uint8_t>(value * 85);
    case 4:
        return static_cast<std::uint8_t>(value * 17);
    case 16:
        // Adding half the divisor first makes the division round to nearest: 128 gives 65407 /
        // 65535 = 0, but 129 gives 65662 / 65535 = 1, though both have a high byte of 0.
        return static_cast<std::uint8_t>((value * 255u + 32767u) / 65535u);
    default:
        return static_cast<std::uint8_t>(value);
    }
}

// Each char goes through uint8_t first, since a signed char of 0x80 or more would otherwise extend
// its sign over the other byte. The caller must make sure that at + 1 is inside the string.
std::uint16_t big16(const std::string &bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) << 8 |
                                      static_cast<std::uint8_t>(bytes[at + 1]));
}

// One row of samples from pixel x0 on, every step-th: packed high bits first
// below 8 bits, big-endian at 16.
std::string packed_row(const PngImage &image, std::uint32_t y, std::uint32_t x0,
                       std::uint32_t step) {
    const std::size_t channels = static_cast<std::size_t>(channels_of(image.color));
    std::string row;
    unsigned bits = 0;
    unsigned filled = 0;
    for (std::uint32_t x = x0; x < image.width; x += step) {
        for (std::size_t c = 0; c < channels; ++c) {
            const std::uint16_t sample =
                image.samples[(std::size_t{y} * image.width + x) * channels + c];
            if (image.depth == 16) {
                row += static_cast<char>(sample >> 8);
                row += static_cast<char>(sample & 0xFF);
            } else if (image.depth == 8) {
                row += static_cast<char>(sample);
            } else {
                // Earlier samples move up, so the leftmost pixel ends in the highest bits: 1, 2,
                // 3, 0 at 2 bits give 0x6C. A sample must be below 2^depth or it would spill into
                // its neighbour. Depths 1, 2 and 4 divide 8, so filled reaches 8 exactly.
                bits = bits << image.depth | sample;
                filled += static_cast<unsigned>(image.depth);
                if (filled == 8) {
                    row += static_cast<char>(bits);
                    bits = filled = 0;
                }
            }
        }
    }
    // A row ends on a whole byte, its unused low bits zero. Three 1-bit samples 1, 0, 1 leave bits
    // = 5 and filled = 3, and the shift by 5 gives 0xA0.
    if (filled != 0) {
        row += static_cast<char>(bits << (8 - filled));
    }
    return row;
}

// One interlacing pass: its first pixel is at (x0, y0), and dx and dy are the steps to the next
// column and row.
struct Pass {
    std::uint32_t x0, y0, dx, dy;
};
// The order is that of the passes in the file. Together they cover each pixel once: an 8 x 8 block
// splits into 1, 1, 2, 4, 8, 16 and 32 pixels.
const Pass ADAM7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                       {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// The pixel argument counts pixels, not bytes. Blue goes first, as TGA and BMP store it, and alpha
// is written only at 32 bits.
void put_bgra(std::string &out, const Pixels &rgba, std::size_t pixel, int bits) {
    out += static_cast<char>(rgba[4 * pixel + 2]);
    out += static_cast<char>(rgba[4 * pixel + 1]);
    out += static_cast<char>(rgba[4 * pixel]);
    if (bits == 32) {
        out += static_cast<char>(rgba[4 * pixel + 3]);
    }
}

// Builds the fixed 18 bytes that open a TGA. Entries, width and height have two bytes each, so
// they must stay below 65536.
std::string tga_header(int type, int mapped, std::uint32_t entries, int entry_bits,
                       std::uint32_t width, std::uint32_t height, int bits, int descriptor) {
    std::string header;
    header += '\0'; // no image ID
    header += static_cast<char>(mapped);
    header += static_cast<char>(type);
    put_le(header, 0, 2);
    put_le(header, entries, 2);
    header += static_cast<char>(entry_bits);
    put_le(header, 0, 4); // origin
    put_le(header, width, 2);
    put_le(header, height, 2);
    header += static_cast<char>(bits);
    header += static_cast<char>(descriptor);
    return header;
}

std::string bmp_headers(std::uint32_t width, std::uint32_t height, int bits, bool top_down,
                        std::uint32_t entries, std::uint32_t pixel_bytes) {
    // Pixels begin after the 14-byte file header, the 40-byte info header and four bytes per
    // colour map entry: 54 without a map, 1078 with 256 entries. The caller must append exactly
    // that many map entries before the pixels.
    const std::uint32_t offset = 14 + 40 + 4 * entries;
    std::string file = "BM";
    put_le(file, offset + pixel_bytes, 4);
    put_le(file, 0, 4);
    put_le(file, offset, 4);
    put_le(file, 40, 4);
    put_le(file, width, 4);
    // A negative height marks rows stored top first. Negating in 64 bits and then narrowing gives
    // the two's complement form, so a height of 2 becomes 0xFFFFFFFE.
    put_le(file, top_down ? static_cast<std::uint32_t>(-static_cast<std::int64_t>(height)) : height,
           4);
    put_le(file, 1, 2);
    put_le(file, static_cast<std::uint32_t>(bits), 2);
    put_le(file, 0, 4); // no compression
    put_le(file, pixel_bytes, 4);
    // Horizontal and vertical resolution, in pixels per metre.
    put_le(file, 2835, 4);
    put_le(file, 2835, 4);
    put_le(file, entries, 4);
    put_le(file, 0, 4);
    return file;
}
// The values follow from position, depth and seed alone, so a failing test can be repeated with
// the same image.
std::vector<std::uint16_t> varied_samples(std::size_t count, int depth, std::uint32_t seed) {
    const std::uint16_t edges[] = {0, 128, 129, 32767, 32768, 65280, 65535, 0x7F80, 0x80FF, 257};
    std::vector<std::uint16_t> samples;
    const std::uint32_t top = (1u << depth) - 1;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t spread = static_cast<std::uint32_t>(i * (37 + seed) + i / 3);
        // At 16 bits only the high byte of spread is mixed in, which keeps the low byte of the
        // edge value; while spread is below 256 the edges come out unchanged. Lower depths wrap
        // into range: with seed 0 at 2 bits the first samples are 0, 1, 2, 0, 1.
        samples.push_back(static_cast<std::uint16_t>(depth == 16 ? edges[i % 10] ^ (spread & 0xFF00)
                                                                 : spread % (top + 1)));
    }
    return samples;
}

// The inverse of big16. Building from a list of chars keeps zero bytes, which a C string would end
// at.
std::string two_bytes(std::uint16_t value) {
    return {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
}
} // namespace

int channels_of(PngColor color) {
    switch (color) {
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
    // Reached only by a value that is none of the enumerators, such as one cast from an integer.
    return 0;
}

// With transparency and no palette, the image must hold at least one pixel, because the tRNS value
// is read from the first one.
PngImage png_of_kind(PngColor color, int depth, std::uint32_t width, std::uint32_t height,
                     bool interlaced, bool transparency) {
    PngImage image{width, height, depth, color, {}, "", "", interlaced};
    const std::size_t count = std::size_t{width} * height * channels_of(color);
    // Seeding with the colour type gives different kinds of image different samples.
    image.samples = varied_samples(count, depth, static_cast<std::uint32_t>(color));
    if (color == PALETTE) {
        // A palette depth may be at most 8, which gives 256 entries. Samples stay below 2^depth,
        // so each index in the image has its entry.
        const int entries = 1 << depth;
        for (int e = 0; e < entries; ++e) {
            // Red and blue wrap modulo 256, but green, 255 - e, differs for each entry, so no two
            // entries are the same colour.
            image.palette += {static_cast<char>(e * 7), static_cast<char>(255 - e),
                              static_cast<char>(e * 3 + 1)};
        }
        if (transparency) {
            // Stopping past the middle leaves later entries without an alpha of their own. At 2
            // bits, three of the four entries get 0, 50 and 100, and the last has to be taken as
            // opaque.
            for (int e = 0; e < entries / 2 + 1; ++e) {
                image.transparency += static_cast<char>(e * 50);
            }
        }
    } else if (transparency) {
        for (int c = 0; c < channels_of(color); ++c) {
            image.transparency += two_bytes(image.samples[static_cast<std::size_t>(c)]);
        }
    }
    return image;
}

std::string png_signature() {
    return std::string("\x89PNG\r\n\x1a\n", 8);
}

// The length counts the body alone, while the CRC covers type and body, so both are joined before
// the sum is taken. A chunk is 12 bytes longer than its body. The type is not checked, and must be
// four characters for the chunk to be well formed.
std::string png_chunk(const char *type, const std::string &body) {
    std::string out;
    put32(out, static_cast<std::uint32_t>(body.size()));
    const std::string typed = std::string(type) + body;
    out += typed;
    put32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef *>(typed.data()),
                                                static_cast<uInt>(typed.size()))));
    return out;
}

// Nothing is checked against the colour type, so headers with combinations that PNG forbids can be
// built too.
std::string png_ihdr(std::uint32_t width, std::uint32_t height, int depth, PngColor color,
                     bool interlaced) {
    std::string body;
    put32(body, width);
    put32(body, height);
    body += static_cast<char>(depth);
    body += static_cast<char>(color);
    // Compression method and filter method, both 0, the only values PNG defines here.
    body += std::string(2, '\0');
    body += static_cast<char>(interlaced ? 1 : 0);
    return png_chunk("IHDR", body);
}

std::string png_scanlines(const PngImage &image) {
    std::string raw;
    if (!image.interlaced) {
        for (std::uint32_t y = 0; y < image.height; ++y) {
            raw += '\0';
            raw += packed_row(image, y, 0, 1);
        }
        return raw;
    }
    for (const Pass &pass : ADAM7) {
        // A pass without pixels has no scanlines at all.
        if (pass.x0 >= image.width || pass.y0 >= image.height) {
            // At width 4 the second pass starts at x = 4 and is skipped. Without this, packed_row
            // would return empty rows and each would still leave a stray filter byte in the data.
            continue;
        }
        for (std::uint32_t y = pass.y0; y < image.height; y += pass.dy) {
            raw += '\0';
            raw += packed_row(image, y, pass.x0, pass.dx);
        }
    }
    return raw;
}

std::string zlib_of(const std::string &bytes) {
    // compressBound gives the worst case, so the buffer is large enough even for bytes that do not
    // shrink. compress then overwrites packed_size with the length really used, to which the
    // string is cut below.
    uLongf packed_size = compressBound(static_cast<uLong>(bytes.size()));
    std::string packed(packed_size, '\0');
    if (compress(reinterpret_cast<Bytef *>(packed.data()), &packed_size,
                 reinterpret_cast<const Bytef *>(bytes.data()),
                 static_cast<uLong>(bytes.size())) != Z_OK) {
        throw std::runtime_error("compress failed");
    }
    packed.resize(packed_size);
    return packed;
}

// The order matters: PNG wants IHDR first, PLTE before tRNS, both before IDAT, and IEND last.
std::string png_file(const PngImage &image) {
    std::string file = png_signature();
    file += png_ihdr(image.width, image.height, image.depth, image.color, image.interlaced);
    if (!image.palette.empty()) {
        file += png_chunk("PLTE", image.palette);
    }
    if (!image.transparency.empty()) {
        file += png_chunk("tRNS", image.transparency);
    }
    file += png_chunk("IDAT", zlib_of(png_scanlines(image)));
    file += png_chunk("IEND", "");
    return file;
}

// No pixels are made, so even enormous dimensions cost nothing to declare.
std::string png_header_only(std::uint32_t width, std::uint32_t height) {
    return png_signature() + png_ihdr(width, height, 8, RGBA);
}

Pixels expected_rgba(const PngImage &image) {
    const std::size_t channels = static_cast<std::size_t>(channels_of(image.color));
    // tRNS of grey and RGB: one sample value (16 bits each) that is transparent.
    const bool keyed = !image.transparency.empty() && (image.color == GREY || image.color == RGB);
    Pixels out;
    for (std::size_t p = 0; p < std::size_t{image.width} * image.height; ++p) {
        const std::uint16_t *s = &image.samples[p * channels];
        auto level = [&](int i) { return to_8_bits(s[i], image.depth); };
        // A pixel is clear only if all its channels equal the key. The raw samples are compared,
        // not the 8-bit levels: at 16 bits 0 and 128 both round to level 0, yet a key of 0 must
        // clear only the first.
        bool clear = keyed;
        for (std::size_t c = 0; keyed && c < channels; ++c) {
            clear = clear && big16(image.transparency, 2 * c) == s[c];
        }
        const std::uint8_t opaque = clear ? 0 : 255;
        switch (image.color) {
        case GREY:
            out.insert(out.end(), {level(0), level(0), level(0), opaque});
            break;
        case GREY_ALPHA:
            out.insert(out.end(), {level(0), level(0), level(0), level(1)});
            break;
        case RGB:
            out.insert(out.end(), {level(0), level(1), level(2), opaque});
            break;
        case RGBA:
            out.insert(out.end(), {level(0), level(1), level(2), level(3)});
            break;
        case PALETTE: {
            // The sample is used unscaled, as an index. tRNS may be shorter than the palette, and
            // entries past its end are opaque.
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

Decoded decode_png_bytes(const std::string &bytes) {
    const auto *data = reinterpret_cast<const stbi_uc *>(bytes.data());
    // stb_image takes its length as an int, so the input must be shorter than 2 GiB.
    const int size = static_cast<int>(bytes.size());
    Decoded decoded;
    int channels = 0;
    decoded.sixteen_bits = stbi_is_16_bit_from_memory(data, size) != 0;
    // 16-bit samples rounded to the nearest 8-bit value, where the reader's
    // own 8-bit output drops the low byte.
    if (decoded.sixteen_bits) {
        // Four channels are requested whatever the file has, so the buffer is always RGBA;
        // channels still receives the number in the file.
        stbi_us *samples = stbi_load_16_from_memory(data, size, &decoded.width, &decoded.height,
                                                    &channels, STBI_rgb_alpha);
        if (samples == nullptr) {
            // A fresh value, not decoded, so that a failure leaves neither the 16-bit flag nor a
            // size already filled in.
            return Decoded{};
        }
        const std::size_t count = std::size_t{4} * static_cast<std::size_t>(decoded.width) *
                                  static_cast<std::size_t>(decoded.height);
        for (std::size_t i = 0; i < count; ++i) {
            decoded.rgba.push_back(to_8_bits(samples[i], 16));
        }
        // The buffer belongs to the caller of stb_image and is released once its samples have been
        // copied.
        stbi_image_free(samples);
    } else {
        stbi_uc *pixels = stbi_load_from_memory(data, size, &decoded.width, &decoded.height,
                                                &channels, STBI_rgb_alpha);
        if (pixels == nullptr) {
            return Decoded{};
        }
        decoded.rgba.assign(pixels, pixels + std::size_t{4} *
                                                 static_cast<std::size_t>(decoded.width) *
                                                 static_cast<std::size_t>(decoded.height));
        stbi_image_free(pixels);
    }
    decoded.channels_in_file = channels;
    return decoded;
}

Decoded decode_png_file(const std::string &path) {
    return decode_png_bytes(read_file(path));
}

// Packs each pixel into one 32-bit key, so colours that differ only in alpha count separately.
// Trailing bytes short of a whole pixel are ignored.
std::size_t distinct_colors(const Pixels &rgba) {
    std::set<std::uint32_t> colors;
    for (std::size_t i = 0; i + 4 <= rgba.size(); i += 4) {
        colors.insert(std::uint32_t{rgba[i]} << 24 | std::uint32_t{rgba[i + 1]} << 16 |
                      std::uint32_t{rgba[i + 2]} << 8 | rgba[i + 3]);
    }
    return colors.size();
}

std::string tga_file(std::uint32_t width, std::uint32_t height, const Pixels &rgba, bool packets,
                     int bits) {
    // The packet's low seven bits hold the count less one, so 128 pixels are stored as 127 and one
    // more would run into the flag bit.
    if (packets && width > 128) {
        throw std::invalid_argument("a row of packets here is one packet, of at most 128 pixels");
    }
    // Descriptor bit 5: the top row first.
    std::string file =
        tga_header(packets ? 10 : 2, 0, 0, 0, width, height, bits, 0x20 | (bits == 32 ? 8 : 0));
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::size_t first = std::size_t{y} * width;
        // Alpha takes part in the comparison even when 24 bits are written, so a row that varies
        // only in alpha becomes a raw packet. A row of one pixel counts as one colour.
        bool one_color = true;
        for (std::uint32_t x = 1; x < width; ++x) {
            one_color = one_color &&
                        std::equal(&rgba[4 * first], &rgba[4 * first + 4], &rgba[4 * (first + x)]);
        }
        if (packets) {
            // Packets of at most 128 pixels; rows here are shorter.
            file += static_cast<char>((one_color ? 0x80 : 0) | (width - 1));
        }
        // A run stores its pixel once. Five equal pixels at 24 bits take 0x84 and three bytes; a
        // raw packet takes 0x04 and fifteen.
        for (std::uint32_t x = 0; x < (packets && one_color ? 1 : width); ++x) {
            put_bgra(file, rgba, first + x, bits);
        }
    }
    return file;
}

// With packets, the width must be from 1 to 128, since each row is a single packet. Indexes need
// width * height elements and are written without being checked against the palette.
std::string mapped_tga_file(std::uint32_t width, std::uint32_t height, const std::string &palette,
                            const std::vector<std::uint8_t> &indexes, bool packets) {
    const std::uint32_t entries = static_cast<std::uint32_t>(palette.size() / 3);
    std::string file = tga_header(packets ? 9 : 1, 1, entries, 24, width, height, 8, 0x20);
    for (std::uint32_t e = 0; e < entries; ++e) {
        // The palette comes as R, G, B, and the map stores B, G, R.
        file +=
            palette.substr(3 * e + 2, 1) + palette.substr(3 * e + 1, 1) + palette.substr(3 * e, 1);
    }
    for (std::uint32_t y = 0; y < height; ++y) {
        if (packets) {
            // The high bit stays 0 to mark a raw packet, so width index bytes follow even where
            // they are all equal.
            file += static_cast<char>(width - 1);
        }
        for (std::uint32_t x = 0; x < width; ++x) {
            file += static_cast<char>(indexes[std::size_t{y} * width + x]);
        }
    }
    return file;
}

std::string bmp_file(std::uint32_t width, std::uint32_t height, const Pixels &rgba, int bits,
                     bool top_down) {
    const std::uint32_t row_bytes = width * static_cast<std::uint32_t>(bits / 8);
    // BMP rows are padded to a multiple of four bytes: three pixels at 24 bits take 9 bytes and
    // are stored in 12. At 32 bits no padding is needed.
    const std::uint32_t stride = (row_bytes + 3) / 4 * 4;
    std::string file = bmp_headers(width, height, bits, top_down, 0, stride * height);
    for (std::uint32_t r = 0; r < height; ++r) {
        // r counts rows in the file and y rows in the image. Bottom-up, the first row written is y
        // = height - 1.
        const std::uint32_t y = top_down ? r : height - 1 - r;
        for (std::uint32_t x = 0; x < width; ++x) {
            put_bgra(file, rgba, std::size_t{y} * width + x, bits);
        }
        file += std::string(stride - row_bytes, '\0');
    }
    return file;
}

std::string mapped_bmp_file(std::uint32_t width, std::uint32_t height, const std::string &palette,
                            const std::vector<std::uint8_t> &indexes) {
    const std::uint32_t entries = static_cast<std::uint32_t>(palette.size() / 3);
    const std::uint32_t stride = (width + 3) / 4 * 4;
    std::string file = bmp_headers(width, height, 8, false, entries, stride * height);
    for (std::uint32_t e = 0; e < entries; ++e) {
        // Map entries are B, G, R and a zero byte. The fourth byte is needed for the pixel offset
        // in the headers, which counts four bytes per entry.
        file += palette.substr(3 * e + 2, 1) + palette.substr(3 * e + 1, 1) +
                palette.substr(3 * e, 1) + '\0';
    }
    for (std::uint32_t r = 0; r < height; ++r) {
        const std::uint32_t y = height - 1 - r;
        for (std::uint32_t x = 0; x < width; ++x) {
            file += static_cast<char>(indexes[std::size_t{y} * width + x]);
        }
        // One byte per pixel, so a width of 5 has a stride of 8 and gets three zero bytes here.
        file += std::string(stride - width, '\0');
    }
    return file;
}
