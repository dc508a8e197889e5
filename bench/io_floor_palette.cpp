// pixfuse with its colour table left out: every pixel still goes through the
// pixel loop's blocks and a call per pixel in the indexed modes, so this build's
// time is the part of pixfuse's time that the colour table cannot change.
#include "color_table.h"

// The table counts as full from the first pixel on, so that the RGBA mode
// stops calling, as it does once a real table is full.
int map_color(const RgbaPixel &) {
    palette_count = clut_mode;
    return 0;
}
