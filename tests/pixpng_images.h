// Test images for pixpng: PNG, TGA and BMP files built here, byte by byte
// (zlib compresses), so that every kind of file is at hand and any of its
// parts can be spoilt, and the RGBA pixels that each stands for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Pixels = std::vector<std::uint8_t>; // R, G, B, A, row by row

// PNG colour types.
enum PngColor { GREY = 0, RGB = 2, PALETTE = 3, GREY_ALPHA = 4, RGBA = 6 };

struct PngImage {
    std::uint32_t width;
    std::uint32_t height;
    int depth; // bits a sample: 1, 2, 4, 8 or 16, as the colour type allows
    PngColor color;
    std::vector<std::uint16_t> samples; // the file's samples, row by row
    std::string palette;                // PLTE: R, G, B per entry
    std::string transparency;           // tRNS, as the file holds it
    bool interlaced = false;            // Adam7
};

// Samples of 1, 2, 4, 8 or 16 bits for each channel.
int channels_of(PngColor color);

// An image of that colour type and depth whose samples change from one to
// the next (at 16 bits values whose rounding to 8 bits differs from their
// high byte, and the ends): with a palette of every entry the depth can name;
// with transparency, tRNS for about half the entries, or naming the first
// pixel's value.
PngImage png_of_kind(PngColor color, int depth, std::uint32_t width, std::uint32_t height,
                     bool interlaced, bool transparency);

// The bytes of a PNG file of the image (no filter, one IDAT).
std::string png_file(const PngImage &image);

// The parts of a PNG file, to build spoilt ones.
std::string png_signature();
std::string png_chunk(const char *type, const std::string &body);
std::string png_ihdr(std::uint32_t width, std::uint32_t height, int depth, PngColor color,
                     bool interlaced = false);
// The image's scanlines, each after its filter byte 0, pass by pass when interlaced.
std::string png_scanlines(const PngImage &image);
std::string zlib_of(const std::string &bytes);

// The file of a PNG header that declares width x height, cut after IHDR.
std::string png_header_only(std::uint32_t width, std::uint32_t height);

// The 8-bit RGBA pixels the image stands for: 16-bit samples rounded to the
// nearest 8-bit value, low depths scaled up, grey expanded, palette and tRNS
// resolved.
Pixels expected_rgba(const PngImage &image);

// A decoded PNG: its size and 8-bit RGBA pixels; width 0 when it cannot be
// read. The decoder is stb_image's, not the one pixpng uses, so that the two
// check each other.
struct Decoded {
    int width = 0;
    int height = 0;
    Pixels rgba;
    int channels_in_file = 0;
    bool sixteen_bits = false;
};
Decoded decode_png_bytes(const std::string &bytes);
Decoded decode_png_file(const std::string &path);

// The number of distinct RGBA values.
std::size_t distinct_colors(const Pixels &rgba);

// A TGA of width x height pixels given as RGBA, top row first: uncompressed
// or in run-length packets (each row a repeated run of its first pixel when
// it is all one colour, else one raw packet), of 24 or 32 bits.
std::string tga_file(std::uint32_t width, std::uint32_t height, const Pixels &rgba, bool packets,
                     int bits);
// A TGA with a colour map of 24-bit entries (RGB) and 8-bit indexes,
// uncompressed or as raw packets.
std::string mapped_tga_file(std::uint32_t width, std::uint32_t height, const std::string &palette,
                            const std::vector<std::uint8_t> &indexes, bool packets);

// A BMP of width x height pixels given as RGBA, of 24 or 32 bits (the 32-bit
// one with alpha); top-down rows when top_down, else the usual bottom-up.
std::string bmp_file(std::uint32_t width, std::uint32_t height, const Pixels &rgba, int bits,
                     bool top_down);
// An 8-bit BMP with a colour map of the given entries (R, G, B each).
std::string mapped_bmp_file(std::uint32_t width, std::uint32_t height, const std::string &palette,
                            const std::vector<std::uint8_t> &indexes);
