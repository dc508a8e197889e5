/*
 * Maps a pixel to a table index in up to three steps: an exact scan, an append while there is
 * room, then a merge into the nearest entry; appends and merges change the caller's table, so
 * results depend on the order of calls.
 */
#include "literal_color_table.h"

namespace {
// Four channels differ by at most 4 * 255 = 1020, so the first entry scanned beats this, and it
// survives only when count is 0.
constexpr std::uint32_t BEST_AT_START = 1024;

std::uint32_t channel_distance(std::uint8_t a, std::uint8_t b) {
    return a > b ? std::uint32_t{a} - b : std::uint32_t{b} - a;
}
} // namespace

int literal_map_color(const LiteralTable &table, const RgbaPixel &pixel) {
    for (std::uint32_t i = 0; i < table.count; ++i) {
        const RgbaPixel &entry = table.entries[i];
        if (entry.red == pixel.red && entry.green == pixel.green && entry.blue == pixel.blue &&
            entry.alpha == pixel.alpha) {
            return static_cast<int>(i);
        }
    }
    if (table.count < table.capacity) {
        table.entries[table.count] = pixel;
        ++table.count;
        return static_cast<int>(table.count - 1);
    }
    std::uint32_t best_distance = BEST_AT_START;
    std::uint32_t best = 0;
    for (std::uint32_t i = 0; i < table.count; ++i) {
        const RgbaPixel &entry = table.entries[i];
        const std::uint32_t distance =
            channel_distance(entry.red, pixel.red) + channel_distance(entry.green, pixel.green) +
            channel_distance(entry.blue, pixel.blue) + channel_distance(entry.alpha, pixel.alpha);
        if (distance < best_distance) {
            best_distance = distance;
            best = i;
        }
    }
    if (best_distance == BEST_AT_START) {
        return -1;
    }
    RgbaPixel &entry = table.entries[best];
    // Averages round down: 10 and 13 give 11, so the same pixel need not match exactly next time.
    entry.red = static_cast<std::uint8_t>((entry.red + pixel.red) / 2);
    entry.green = static_cast<std::uint8_t>((entry.green + pixel.green) / 2);
    entry.blue = static_cast<std::uint8_t>((entry.blue + pixel.blue) / 2);
    entry.alpha = static_cast<std::uint8_t>((entry.alpha + pixel.alpha) / 2);
    ++table.merges;
    return static_cast<int>(best);
}
