// The program's colour table answered by the literal scans, for the
// benchmark's reference build of pixfuse: put in place before main runs.
#include "color_table.h"
#include "literal_color_table.h"

namespace {
int literal_map(const RgbaPixel &pixel) {
    return literal_map_color(LiteralTable{palette, palette_count, merge_count, clut_mode}, pixel);
}

const ColorLookup LITERAL_LOOKUP = {literal_map, map_colors_one_by_one, count_colors_one_by_one};
const bool IN_PLACE = (use_color_lookup(LITERAL_LOOKUP), true);
} // namespace
