// The plain definitions that the vector kernels fall back on: for the tail
// of a scan shorter than a vector, for the passes they make no faster, and
// as the runs made of their single steps.
#pragma once

#include "kernel.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

inline std::uint32_t channel_distance(std::uint8_t a, std::uint8_t b) {
    return a > b ? std::uint32_t{a} - b : std::uint32_t{b} - a;
}

// The plain definition of a key.
inline std::uint32_t entry_key(const RgbaPixel &entry, const RgbaPixel &pixel,
                               std::uint32_t index) {
    const std::uint32_t distance =
        channel_distance(entry.red, pixel.red) + channel_distance(entry.green, pixel.green) +
        channel_distance(entry.blue, pixel.blue) + channel_distance(entry.alpha, pixel.alpha);
    return distance << SCAN_INDEX_BITS | index;
}

// The two least keys seen so far.
struct NearestPair {
    std::uint32_t nearest;
    std::uint32_t runner_up;
};

inline void fold(NearestPair &pair, std::uint32_t key) {
    if (key < pair.nearest) {
        pair.runner_up = pair.nearest;
        pair.nearest = key;
    } else if (key < pair.runner_up) {
        pair.runner_up = key;
    }
}

// Entries first to count - 1, folded into the pair found so far.
inline std::uint32_t fold_plain(const RgbaPixel *entries, const std::uint32_t *indexes,
                                std::uint32_t first, std::uint32_t count, std::uint32_t color,
                                NearestPair pair, std::uint32_t &runner_up) {
    RgbaPixel pixel;
    std::memcpy(&pixel, &color, sizeof pixel);
    for (std::uint32_t i = first; i < count; ++i) {
        fold(pair, entry_key(entries[i], pixel, indexes[i]));
    }
    runner_up = pair.runner_up;
    return pair.nearest;
}

// merge_small_run for the kernels whose merge_small keeps the table in memory.
template <std::uint32_t (*MERGE_SMALL)(RgbaPixel *, std::uint32_t, std::uint32_t &)>
std::uint64_t merge_small_run_of(RgbaPixel *entries, const unsigned char *pixels, std::size_t count,
                                 unsigned char *indexes) {
    std::uint64_t merges = 0;
    for (std::size_t k = 0; k < count; ++k) {
        std::uint32_t color;
        std::memcpy(&color, pixels + 4 * k, sizeof color);
        std::uint32_t runner_up = NO_KEY;
        const std::uint32_t nearest = MERGE_SMALL(entries, color, runner_up);
        indexes[k] = static_cast<unsigned char>(nearest & SCAN_INDEX_MASK);
        merges += nearest >> SCAN_INDEX_BITS != 0;
    }
    return merges;
}

// merge_whole_run made of a kernel's scan of the whole table.
template <std::uint32_t (*NEAREST)(const RgbaPixel *, const std::uint32_t *, std::uint32_t,
                                   std::uint32_t, std::uint32_t &)>
std::uint64_t merge_whole_run_of(RgbaPixel *entries, std::uint32_t entry_count,
                                 const unsigned char *pixels, std::size_t count,
                                 unsigned char *indexes) {
    std::uint64_t merges = 0;
    for (std::size_t k = 0; k < count; ++k) {
        std::uint32_t color;
        std::memcpy(&color, pixels + 4 * k, sizeof color);
        std::uint32_t runner_up = NO_KEY;
        const std::uint32_t nearest =
            NEAREST(entries, ENTRY_INDEXES, entry_count, color, runner_up);
        const std::uint32_t index = nearest & SCAN_INDEX_MASK;
        merge_entry(entries[index], color);
        indexes[k] = static_cast<unsigned char>(index);
        merges += nearest >> SCAN_INDEX_BITS != 0;
    }
    return merges;
}

// A set of the nearest entry alone, which every other entry is at least the
// runner-up's distance from.
template <std::uint32_t (*NEAREST)(const RgbaPixel *, const std::uint32_t *, std::uint32_t,
                                   std::uint32_t, std::uint32_t &)>
std::uint32_t search_near_set_of(const RgbaPixel *entries, std::uint32_t count, std::uint32_t color,
                                 NearSet &set) {
    std::uint32_t runner_up = NO_KEY;
    const std::uint32_t nearest = NEAREST(entries, ENTRY_INDEXES, count, color, runner_up);
    set.indexes[0] = nearest & SCAN_INDEX_MASK;
    set.entries[0] = entries[set.indexes[0]];
    set.count = 1;
    set.others = runner_up >> SCAN_INDEX_BITS;
    set.last_lane = 0;
    set.runner_up = NO_DISTANCE; // no other entry of the set to come near
    return nearest;
}

// merge_near_set for a set of any size, which reads the entries from the
// table, so that it needs no copy kept current.
std::uint32_t merge_near_set_plain(RgbaPixel *entries, NearSet &set, std::uint32_t color,
                                   std::uint32_t limit);
// merge_near_set_run for the set of one entry that search_near_set_of makes.
std::size_t merge_near_set_run_plain(RgbaPixel *entries, NearSet &set, std::uint32_t searched,
                                     const unsigned char *pixels, std::size_t count,
                                     unsigned char *indexes, std::uint64_t &merges);

// The copy of the pixels that a vector copy leaves over.
void copy_plain(const unsigned char *rgb, const unsigned char *grey, unsigned char *out,
                std::size_t pixels);
