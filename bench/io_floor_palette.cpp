// pixfuse with its colour table left out: every pixel still goes through the
// pixel loop's blocks and a call per pixel in the indexed modes, so this build's
// time is the part of pixfuse's time that the colour table cannot change.
#include "color_table.h"

RgbaPixel palette[PALETTE_SIZE];
std::uint32_t palette_count = 0;
std::uint64_t merge_count = 0;
std::uint32_t clut_mode = CLUT_MODE_RGBA;
// Never asked: every pixel calls map_color below.
CachedColor color_cache[COLOR_CACHE_SIZE];
bool color_cache_first = false;

// The table counts as full from the first pixel on, so that the RGBA mode
// stops calling, as it does once a real table is full.
int map_color(const RgbaPixel &) {
    palette_count = clut_mode;
    return 0;
}
