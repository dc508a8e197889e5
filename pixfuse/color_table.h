// The colour table that every pixel of a run passes through.
#pragma once

#include "kernels/kernel.h"
#include "pixfuse_files.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// Table capacities, which double as the output modes.
constexpr std::uint32_t CLUT_MODE_4BIT = 16;
constexpr std::uint32_t CLUT_MODE_8BIT = 256;
constexpr std::uint32_t CLUT_MODE_RGBA = 257;

// One more entry than an 8-bit index reaches, so a count of 257 means "more than 256".
constexpr std::uint32_t PALETTE_SIZE = 257;

extern RgbaPixel palette[PALETTE_SIZE];
extern std::uint32_t palette_count;
extern std::uint64_t merge_count;
extern std::uint32_t clut_mode;

// map_color's first layer, a cache of colour to entry, lives here so that the
// pixel loop can ask it without a call (see map_color). Each colour hashes to
// a set of two slots, so that two colours of one image that share a set do
// not keep pushing each other out.
// clear_color_table empties it, so a slot that matches a colour was filled
// since, and the cache needs no count of its own. The benchmark's builds
// with another table define both and never set color_cache_first, so they
// always call their own map_color.
struct CachedColor {
    std::uint32_t color;
    std::uint32_t entry; // the entry's index + 1
};

constexpr std::uint32_t COLOR_CACHE_WAYS = 2;
constexpr std::uint32_t COLOR_CACHE_SET_BITS = 13;
constexpr std::uint32_t COLOR_CACHE_SIZE = COLOR_CACHE_WAYS << COLOR_CACHE_SET_BITS;
static_assert(COLOR_CACHE_WAYS == 2, "the cache's fill and its RGBA test are written for two ways");

extern CachedColor color_cache[COLOR_CACHE_SIZE];
extern bool color_cache_first;

// The colour that map_color answered last, and the entry that answered it;
// index -1 when there is none. lookup_color's cache hits since then leave it,
// as they change nothing in the table. The benchmark's builds with another
// table never set it.
struct LastAnswer {
    std::uint32_t color;
    int index;
};

extern LastAnswer last_answer;

// The set's first slot: the most recently filled one.
inline CachedColor *color_cache_set(std::uint32_t color) {
    return color_cache + COLOR_CACHE_WAYS * ((color * 0x9E3779B1u) >> (32 - COLOR_CACHE_SET_BITS));
}

// Empties the table and sets its capacity: a run, a test or a fuzz input
// starts from here. Inline, so that the benchmark's builds with another
// table in place of color_table.cpp clear it the same way.
inline void clear_color_table(std::uint32_t mode) {
    for (RgbaPixel &entry : palette) {
        entry = RgbaPixel{0, 0, 0, 0};
    }
    // An empty slot holds a colour that hashes to another set, so that no
    // pixel's colour matches it: colour 0 hashes to set 0, colour 1 elsewhere.
    for (CachedColor &slot : color_cache) {
        slot = CachedColor{0, 0};
    }
    for (std::uint32_t way = 0; way < COLOR_CACHE_WAYS; ++way) {
        color_cache[way] = CachedColor{1, 0};
    }
    last_answer = LastAnswer{0, -1};
    palette_count = 0;
    merge_count = 0;
    clut_mode = mode;
}

// Index of the entry that now stands for the pixel's colour: found, appended,
// or merged into the nearest entry once the table is full. -1 when no entry
// can take it (a capacity of 0).
int map_color(const RgbaPixel &pixel);

// map_color for each of count pixels in turn (4 bytes each, as packed_color
// reads them) into the full table of the 4-bit mode, the index of each into
// indexes. It takes none of map_color's shortcuts, which pay only where
// colours repeat, and keeps the table in the processor's registers between
// pixels; a table that merges colour after colour takes it at half the time.
// After a piece whose pixels mostly chose the entry the pixel before chose,
// the next one takes the kernel's steady run.
void map_colors_into_small_table(const unsigned char *pixels, std::size_t count,
                                 unsigned char *indexes);

// The same for the full table of the 8-bit mode: the pixels that the near
// set of the last search answers go through the kernel's run, which keeps the
// set in registers, and each one beyond it goes to lookup_color.
void map_colors_into_large_table(const unsigned char *pixels, std::size_t count,
                                 unsigned char *indexes);

// What map_color returns for the colour that it answered last, with
// last_answer.index, when only cache hits came since: the same entry, and the
// same merge. If that answer
// appended or found the colour, the entry holds it. If it merged into the
// entry, the entry came no farther from the colour and no other entry moved,
// so it is still the nearest, and the lowest-indexed among equals, since on a
// tie it was already; a merge that changes nothing (one short from below)
// leaves the whole table as it was. Flat areas cost a compare a pixel.
inline int repeat_last_answer(std::uint32_t color) {
    RgbaPixel &entry = palette[last_answer.index];
    if (packed_color(entry) != color) {
        ++merge_count;
        // Once the entry merges into itself it is not stored again, so that
        // the next pixel's load need not wait for this one's store.
        RgbaPixel merged = entry;
        merge_entry(merged, color);
        if (packed_color(merged) != packed_color(entry)) {
            entry = merged;
        }
    }
    return last_answer.index;
}

// What map_color returns, with a cache hit answered inline: the call and its
// return cost about as much as the hit itself. A slot whose entry has since
// been merged into, so that it no longer holds the colour, is a miss; before
// the first merge every slot's entry still holds its colour.
inline int lookup_color(const RgbaPixel &pixel) {
    const std::uint32_t color = packed_color(pixel);
    if (color_cache_first) {
        const CachedColor *set = color_cache_set(color);
        for (std::uint32_t way = 0; way < COLOR_CACHE_WAYS; ++way) {
            const std::uint32_t index = set[way].entry - 1;
            if (set[way].color == color &&
                (merge_count == 0 || packed_color(palette[index]) == color)) {
                return static_cast<int>(index);
            }
        }
    }
    if (color == last_answer.color && last_answer.index >= 0) {
        return repeat_last_answer(color);
    }
    return map_color(pixel);
}

// Whether the colour is in the table, while it has room in a run started by
// clear_color_table: no entry has been merged into since the cache was
// emptied, so every slot in use still names an entry that holds its colour.
inline bool color_known_while_room(const RgbaPixel &pixel) {
    const std::uint32_t color = packed_color(pixel);
    const CachedColor *set = color_cache_set(color);
    return set[0].color == color || set[1].color == color;
}
