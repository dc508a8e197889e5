#include "color_table.h"

RgbaPixel palette[PALETTE_SIZE];
std::uint32_t palette_count = 0;
std::uint32_t merge_count = 0;
std::uint32_t clut_mode = CLUT_MODE_RGBA;

namespace {
// Above the largest possible distance (4 * 255), so any entry beats it.
constexpr std::uint32_t NO_DISTANCE = 1024;

bool same_color(const RgbaPixel &a, const RgbaPixel &b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

std::uint32_t channel_distance(std::uint8_t a, std::uint8_t b) {
    return a > b ? std::uint32_t{a} - b : std::uint32_t{b} - a;
}

std::uint32_t color_distance(const RgbaPixel &a, const RgbaPixel &b) {
    return channel_distance(a.red, b.red) + channel_distance(a.green, b.green) +
           channel_distance(a.blue, b.blue) + channel_distance(a.alpha, b.alpha);
}

// The mean rounded down: an entry approaching from below stops one short.
std::uint8_t halfway(std::uint8_t old_value, std::uint8_t new_value) {
    return static_cast<std::uint8_t>((std::uint32_t{old_value} + new_value) / 2);
}

bool table_has_room() {
    return palette_count < clut_mode && palette_count < PALETTE_SIZE;
}
} // namespace

int map_color(const RgbaPixel &pixel) {
    for (std::uint32_t i = 0; i < palette_count; ++i) {
        if (same_color(palette[i], pixel)) {
            return static_cast<int>(i);
        }
    }
    if (table_has_room()) {
        palette[palette_count] = pixel;
        ++palette_count;
        return static_cast<int>(palette_count - 1);
    }
    // Strictly less, so the lowest index wins a tie.
    std::uint32_t best_distance = NO_DISTANCE;
    std::uint32_t best = 0;
    for (std::uint32_t i = 0; i < palette_count; ++i) {
        std::uint32_t distance = color_distance(palette[i], pixel);
        if (distance < best_distance) {
            best_distance = distance;
            best = i;
        }
    }
    if (best_distance == NO_DISTANCE) {
        return -1;
    }
    RgbaPixel &entry = palette[best];
    entry.red = halfway(entry.red, pixel.red);
    entry.green = halfway(entry.green, pixel.green);
    entry.blue = halfway(entry.blue, pixel.blue);
    entry.alpha = halfway(entry.alpha, pixel.alpha);
    ++merge_count;
    return static_cast<int>(best);
}
