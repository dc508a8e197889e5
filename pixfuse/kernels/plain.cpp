// The plain kernel: the definition that every other kernel must match, and
// the one that every build holds.
#include "plain.h"
#include "instruction_sets.h"

// Scans colour entries and handles pixels one at a time, reducing each entry to a key of distance
// and index and keeping the two least. The merging functions then move the winning entry towards
// the colour, so every pixel sees the table as the pixels before it left it. The near set
// functions reach the table through the set's indexes and leave their state in the set for the
// next call. PLAIN_KERNEL gathers the functions for callers.
const std::uint32_t ENTRY_INDEXES[MAX_ENTRIES] = {
#define SCAN_INDEXES_8(n) n, n + 1, n + 2, n + 3, n + 4, n + 5, n + 6, n + 7
#define SCAN_INDEXES_64(n)                                                                         \
    SCAN_INDEXES_8(n), SCAN_INDEXES_8(n + 8), SCAN_INDEXES_8(n + 16), SCAN_INDEXES_8(n + 24),      \
        SCAN_INDEXES_8(n + 32), SCAN_INDEXES_8(n + 40), SCAN_INDEXES_8(n + 48),                    \
        SCAN_INDEXES_8(n + 56)
    SCAN_INDEXES_64(0u), SCAN_INDEXES_64(64u), SCAN_INDEXES_64(128u), SCAN_INDEXES_64(192u), 256u,
#undef SCAN_INDEXES_64
#undef SCAN_INDEXES_8
};

#ifndef PIXFUSE_X86_VECTORS
std::uint32_t color_distance(std::uint32_t a, std::uint32_t b) {
    RgbaPixel x;
    RgbaPixel y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    // With index 0 the low bits of the key are empty, and the shift leaves the distance alone.
    return entry_key(x, y, 0) >> SCAN_INDEX_BITS;
}
#endif

std::uint32_t merge_near_set_plain(RgbaPixel *entries, NearSet &set, std::uint32_t color,
                                   std::uint32_t limit) {
    NearestPair pair = {NO_KEY, NO_KEY};
    std::uint32_t best_lane = 0;
    for (std::uint32_t lane = 0; lane < set.count; ++lane) {
        const std::uint32_t index = set.indexes[lane];
        // Distance 5 at index 3 gives 5 * 16384 + 3 = 81923, which beats the same distance at
        // index 4 (81924) but loses to distance 4 at index 15 (65551).
        const std::uint32_t key =
            color_distance(packed_color(entries[index]), color) << SCAN_INDEX_BITS | index;
        // Must come before fold, which takes the key into the pair this compares with.
        if (key < pair.nearest) {
            best_lane = lane;
        }
        fold(pair, key);
    }
    const std::uint32_t best = pair.nearest;
    // An empty set leaves NO_KEY here, whose distance part is NO_DISTANCE, so it ends here too.
    if (best >> SCAN_INDEX_BITS >= limit) {
        set.runner_up = set.count == 1 ? NO_DISTANCE : 0;
        return NO_KEY;
    }
    set.keyed = color;
    set.runner_up = pair.runner_up >> SCAN_INDEX_BITS;
    merge_entry(entries[best & SCAN_INDEX_MASK], color);
    set.last_lane = best_lane;
    return best;
}

// The entry kept in a register for the run and stored once at its end.
std::size_t merge_near_set_run_plain(RgbaPixel *entries, NearSet &set, std::uint32_t searched,
                                     const unsigned char *pixels, std::size_t count,
                                     unsigned char *indexes, std::uint64_t &merges) {
    // Only lane 0 is read, so the set must hold exactly one entry, with an index that fits a byte.
    const std::uint32_t index = set.indexes[0];
    const std::uint32_t others = set.others;
    RgbaPixel entry = entries[index];
    std::uint64_t merged = 0;
    std::size_t k = 0;
    for (; k < count; ++k) {
        std::uint32_t color;
        std::memcpy(&color, pixels + 4 * k, sizeof color);
        const std::uint32_t near = color_distance(color, packed_color(entry));
        // With others at 40 and a colour 15 from the searched one, any other entry is at least 25
        // away: a near of 24 goes on, 25 stops, since a tie might belong to a lower index. Adding
        // avoids the unsigned wrap of others less a larger distance.
        if (near + color_distance(color, searched) >= others) {
            break;
        }
        merge_entry(entry, color);
        indexes[k] = static_cast<unsigned char>(index);
        merged += near != 0;
    }
    entries[index] = entry;
    // With no pixel done there is no last colour to read, and keyed stays as it was.
    if (k > 0) {
        std::memcpy(&set.keyed, pixels + 4 * (k - 1), sizeof set.keyed);
    }
    merges += merged;
    return k;
}

namespace {
// The alpha of a pixel: the mean of its three alpha bytes, rounded down.
std::uint8_t mean_of_three(const unsigned char *grey) {
    // The bytes add up as int, so 255 + 255 + 254 = 764 does not wrap and gives 254.
    return static_cast<std::uint8_t>((grey[0] + grey[1] + grey[2]) / 3);
}

std::uint32_t nearest_plain(const RgbaPixel *entries, const std::uint32_t *indexes,
                            std::uint32_t count, std::uint32_t color, std::uint32_t &runner_up) {
    return fold_plain(entries, indexes, 0, count, color, NearestPair{NO_KEY, NO_KEY}, runner_up);
}

std::uint32_t merge_small_plain(RgbaPixel *entries, std::uint32_t color, std::uint32_t &runner_up) {
    const std::uint32_t nearest =
        nearest_plain(entries, ENTRY_INDEXES, SMALL_TABLE, color, runner_up);
    // The key was made before this merge, so the distance returned is the one before the entry
    // moved.
    merge_entry(entries[nearest & SCAN_INDEX_MASK], color);
    return nearest;
}
} // namespace

void copy_plain(const unsigned char *rgb, const unsigned char *grey, unsigned char *out,
                std::size_t pixels) {
    for (std::size_t i = 0; i < pixels; ++i) {
        out[4 * i] = rgb[3 * i];
        out[4 * i + 1] = rgb[3 * i + 1];
        out[4 * i + 2] = rgb[3 * i + 2];
        out[4 * i + 3] = mean_of_three(grey + 3 * i);
    }
}

// The order must follow Kernel's fields; both small runs share one function.
const Kernel PLAIN_KERNEL = {
    always_available,
    nearest_plain,
    merge_small_plain,
    merge_small_run_of<merge_small_plain>,
    merge_small_run_of<merge_small_plain>,
    search_near_set_of<nearest_plain>,
    merge_near_set_plain,
    merge_near_set_run_plain,
    nullptr, // a search is no dearer than a pixel of a whole run
    copy_plain,
    always_available,
};
