// pixfuse with its colour table left out: every pixel still goes through the
// pixel loop's blocks and pieces, but each piece gets index 0 throughout, so
// this build's time is the part of pixfuse's time that the colour table
// cannot change. Put in place before main runs.
#include "color_table.h"

#include <cstring>

namespace {
// The table counts as full from the first pixel on, so that the RGBA mode
// stops calling, as it does once a real table is full.
int no_map(const RgbaPixel &) {
    palette_count = clut_mode;
    return 0;
}

std::size_t no_maps(const unsigned char *, std::size_t count, unsigned char *indexes) {
    palette_count = clut_mode;
    std::memset(indexes, 0, count);
    return count;
}

const ColorLookup NO_LOOKUP = {no_map, no_maps, count_colors_one_by_one};
const bool IN_PLACE = (use_color_lookup(NO_LOOKUP), true);
} // namespace
