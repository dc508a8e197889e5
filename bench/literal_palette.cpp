// The program's colour table replaced by the literal scans, for the benchmark's
// reference build of pixfuse.
#include "literal_color_table.h"

int map_color(const RgbaPixel &pixel) {
    return literal_map_color(LiteralTable{palette, palette_count, merge_count, clut_mode}, pixel);
}
