// map_color written as the two plain linear scans, on a table passed in. It is
// the yardstick that the program's lookup is measured and tested against.
#pragma once

#include "color_table.h"

#include <cstdint>

// The table that literal_map_color works on, laid out like the program's.
struct LiteralTable {
    RgbaPixel (&entries)[PALETTE_SIZE];
    std::uint32_t &count;
    std::uint64_t &merges;
    std::uint32_t capacity;
};

// Exact search, append, or merge into the nearest entry (lowest index on a
// tie); the index that now stands for the pixel, or -1 without any entry.
int literal_map_color(const LiteralTable &table, const RgbaPixel &pixel);
