// The colour table that every pixel of a run passes through.
#pragma once

#include <cstdint>

struct RgbaPixel {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
    std::uint8_t alpha;
};

// Table capacities, which double as the output modes.
constexpr std::uint32_t CLUT_MODE_4BIT = 16;
constexpr std::uint32_t CLUT_MODE_8BIT = 256;
constexpr std::uint32_t CLUT_MODE_RGBA = 257;

// One more entry than an 8-bit index reaches, so a count of 257 means "more than 256".
constexpr std::uint32_t PALETTE_SIZE = 257;

extern RgbaPixel palette[PALETTE_SIZE];
extern std::uint32_t palette_count;
extern std::uint64_t merge_count;
extern std::uint32_t clut_mode;

// Empties the table and sets its capacity: a run, a test or a fuzz input
// starts from here. Inline, so that the benchmark's builds with another
// table in place of color_table.cpp clear it the same way.
inline void clear_color_table(std::uint32_t mode) {
    for (RgbaPixel &entry : palette) {
        entry = RgbaPixel{0, 0, 0, 0};
    }
    palette_count = 0;
    merge_count = 0;
    clut_mode = mode;
}

// Index of the entry that now stands for the pixel's colour: found, appended,
// or merged into the nearest entry once the table is full. -1 when no entry
// can take it (a capacity of 0).
int map_color(const RgbaPixel &pixel);
