// The program's colour table replaced by the literal scans, for the benchmark's
// reference build of pixfuse.
#include "literal_color_table.h"

RgbaPixel palette[PALETTE_SIZE];
std::uint32_t palette_count = 0;
std::uint64_t merge_count = 0;
std::uint32_t clut_mode = CLUT_MODE_RGBA;
// Never asked: every pixel calls map_color below.
CachedColor color_cache[COLOR_CACHE_SIZE];
bool color_cache_first = false;

int map_color(const RgbaPixel &pixel) {
    return literal_map_color(LiteralTable{palette, palette_count, merge_count, clut_mode}, pixel);
}
