// The colour table's state for the benchmark's builds that put another
// map_color in place of the program's (literal_palette.cpp,
// io_floor_palette.cpp).
#include "color_table.h"

RgbaPixel palette[PALETTE_SIZE];
std::uint32_t palette_count = 0;
std::uint64_t merge_count = 0;
std::uint32_t clut_mode = CLUT_MODE_RGBA;
// Never asked: with color_cache_first false every pixel calls map_color.
CachedColor color_cache[COLOR_CACHE_SIZE];
bool color_cache_first = false;
// Never set, so lookup_color repeats no answer either.
LastAnswer last_answer = {0, -1};

namespace {
// The stand-in's own map_color for every pixel.
void map_each(const unsigned char *pixels, std::size_t count, unsigned char *indexes) {
    for (std::size_t k = 0; k < count; ++k) {
        RgbaPixel pixel;
        std::memcpy(&pixel, pixels + 4 * k, sizeof pixel);
        indexes[k] = static_cast<unsigned char>(map_color(pixel));
    }
}
} // namespace

void map_colors_into_small_table(const unsigned char *pixels, std::size_t count,
                                 unsigned char *indexes) {
    map_each(pixels, count, indexes);
}

void map_colors_into_large_table(const unsigned char *pixels, std::size_t count,
                                 unsigned char *indexes) {
    map_each(pixels, count, indexes);
}
