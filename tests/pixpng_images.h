// Test images for pixpng: PNG files built here with zlib, so that every kind
// of PNG is at hand (16 bits, grey with alpha, palette with transparency),
// and the RGBA pixels that each stands for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Pixels = std::vector<std::uint8_t>; // R, G, B, A, row by row

// PNG colour types.
enum PngColour { GREY = 0, RGB = 2, PALETTE = 3, GREY_ALPHA = 4, RGBA = 6 };

struct PngImage {
    std::uint32_t width;
    std::uint32_t height;
    int depth; // bits a sample: 8 or 16 (palette: 8)
    PngColour colour;
    std::vector<std::uint16_t> samples; // the file's samples, row by row
    std::string palette;                // PLTE: R, G, B per entry
    std::string transparency;           // tRNS, as the file holds it
};

// The bytes of a PNG file of the image (no filter, one IDAT).
std::string png_file(const PngImage &image);

// The file of a PNG header that declares width x height, cut after IHDR.
std::string png_header_only(std::uint32_t width, std::uint32_t height);

// The 8-bit RGBA pixels the image stands for: 16-bit samples rounded to the
// nearest 8-bit value, grey expanded, palette and tRNS resolved.
Pixels expected_rgba(const PngImage &image);

// A decoded PNG: its size and 8-bit RGBA pixels; width 0 when it cannot be read.
struct Decoded {
    int width = 0;
    int height = 0;
    Pixels rgba;
    int channels_in_file = 0;
    bool sixteen_bits = false;
};
Decoded decode_png_file(const std::string &path);

// The number of distinct RGBA values.
std::size_t distinct_colours(const Pixels &rgba);
