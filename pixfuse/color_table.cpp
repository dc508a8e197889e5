#include "color_table.h"

#include "kernels/registry.h"

// Aligned so that no vector load of the 16-entry table straddles two cache lines.
alignas(64) RgbaPixel palette[PALETTE_SIZE];
std::uint32_t palette_count = 0;
std::uint64_t merge_count = 0;
std::uint32_t clut_mode = CLUT_MODE_RGBA;

// A colour seen before is answered from a cache of colour to entry, two
// slots to a set. A slot whose entry no longer holds its colour is ignored. A hit is
// what the exact search would return because entries stay distinct: a merge
// moves an entry strictly nearer to the pixel (or leaves it), so it cannot
// land on another entry, which would then have been nearer still. That holds
// while only map_color changes the table, or it is cleared with palette_count
// set back to 0.
CachedColor color_cache[COLOR_CACHE_SIZE];

// Whether map_color asks the cache before anything else: always while the
// table has room; once it is full, while the cache answered last, since
// repeated colours of an unmerged table are cache hits, the pixels of a merged
// one mostly bound hits, and a miss of either layer costs the other's time.
bool color_cache_first = true;

LastAnswer last_answer = {0, -1};

namespace {
// A colour new to its set goes first and moves the set's first slot to the
// second, whose colour is the one dropped.
void remember(std::uint32_t color, std::uint32_t index) {
    CachedColor *set = color_cache_set(color);
    if (set[0].color != color) {
        set[1] = set[0];
    }
    set[0] = CachedColor{color, index + 1};
}

// The entry that the cache holds for the colour, or -1.
int cached_entry(std::uint32_t color) {
    const CachedColor *set = color_cache_set(color);
    for (std::uint32_t way = 0; way < COLOR_CACHE_WAYS; ++way) {
        const std::uint32_t index = set[way].entry - 1u; // an empty slot wraps past any count
        if (set[way].color == color && index < palette_count &&
            packed_color(palette[index]) == color) {
            return static_cast<int>(index);
        }
    }
    return -1;
}

// While the table is full, a search also vouches for the pixels after it.
// Every entry but the nearest lies at least `others` from the searched pixel,
// so by the triangle inequality at least others - distance(pixel, searched)
// from a later pixel, as long as only the nearest entry is merged into.
// Whenever that entry is nearer than this bound it is the one the scans would
// find. Neighbouring pixels of a photo are alike, so most of them skip the
// search.
struct ScanBound {
    bool valid; // false from any append on, until a search of the full table
    std::uint32_t searched;
    std::uint32_t nearest;
    std::uint32_t others; // a distance
};

ScanBound bound = {false, 0, 0, 0};

// The full table of 256 or 257 entries widens the bound to a set of the
// entries nearest the searched pixel: the nearest of them to a later pixel
// is the one the scans would find while it is nearer than the set's others
// less that pixel's distance from the searched one. Merges go into the set
// alone, so the others stay where they were. Of the bound it takes valid and
// searched; nearest and others serve the 16-entry table, whose whole scan is
// as short as a set's.
NearSet near_set;

bool table_has_room() {
    return palette_count < clut_mode && palette_count < PALETTE_SIZE;
}

int append(const RgbaPixel &pixel) {
    const std::uint32_t index = palette_count;
    palette[index] = pixel;
    ++palette_count;
    remember(packed_color(pixel), index);
    bound.valid = false;
    color_cache_first = true;
    return static_cast<int>(index);
}

int merge(std::uint32_t index, std::uint32_t color) {
    merge_entry(palette[index], color);
    ++merge_count;
    return static_cast<int>(index);
}

int found(std::uint32_t color, std::uint32_t index) {
    remember(color, index);
    return static_cast<int>(index);
}

// The entry that the last search found nearest, when the bound proves it
// still is; -1 when a search is needed.
int bounded_nearest(std::uint32_t color) {
    if (!bound.valid) {
        return -1;
    }
    const std::uint32_t near = color_distance(color, packed_color(palette[bound.nearest]));
    if (near + color_distance(color, bound.searched) >= bound.others) {
        return -1;
    }
    return near == 0 ? found(color, bound.nearest) : merge(bound.nearest, color);
}

// The large table's bounded_nearest.
int nearest_in_set(std::uint32_t color) {
    if (!bound.valid) {
        return -1;
    }
    const std::uint32_t moved = color_distance(color, bound.searched);
    if (moved >= near_set.others) {
        return -1;
    }
    // The entry answered last, when the set's keyed colour proves it still
    // the nearest, costs three distances and no kernel.
    const std::uint32_t last = near_set.indexes[near_set.last_lane];
    const int near = static_cast<int>(color_distance(color, packed_color(palette[last])));
    if (near < static_cast<int>(near_set.runner_up) -
                   static_cast<int>(color_distance(color, near_set.keyed)) &&
        near < static_cast<int>(near_set.others - moved)) {
        return near == 0 ? found(color, last) : merge(last, color);
    }
    // A set of one entry has just been checked whole.
    if (near_set.count == 1) {
        return -1;
    }
    const std::uint32_t key =
        kernel_in_use().merge_near_set(palette, near_set, color, near_set.others - moved);
    if (key == NO_KEY) {
        return -1;
    }
    const std::uint32_t index = key & SCAN_INDEX_MASK;
    if (key >> SCAN_INDEX_BITS == 0) {
        return found(color, index);
    }
    ++merge_count;
    return static_cast<int>(index);
}

// A colour that no entry is known to equal, while the table has room: it is
// appended unless the scan finds it. Kept out of line, so that the common
// case in map_color stays short.
PIXFUSE_NOINLINE int map_new_color(const RgbaPixel &pixel, std::uint32_t color) {
    if (palette_count == 0) {
        return append(pixel);
    }
    std::uint32_t runner_up = NO_KEY;
    const std::uint32_t nearest =
        kernel_in_use().nearest(palette, ENTRY_INDEXES, palette_count, color, runner_up);
    return nearest >> SCAN_INDEX_BITS == 0 ? found(color, nearest & SCAN_INDEX_MASK)
                                           : append(pixel);
}

// The full table of 16 entries, scanned whole and merged into in one step.
int search_small_table(std::uint32_t color) {
    std::uint32_t runner_up = NO_KEY;
    const std::uint32_t nearest = kernel_in_use().merge_small(palette, color, runner_up);
    const std::uint32_t index = nearest & SCAN_INDEX_MASK;
    bound = ScanBound{true, color, index, runner_up >> SCAN_INDEX_BITS};
    if (nearest >> SCAN_INDEX_BITS == 0) {
        return found(color, index);
    }
    ++merge_count;
    return static_cast<int>(index);
}

// The full table of 256 or 257 entries.
int search_table(std::uint32_t color) {
    const std::uint32_t nearest =
        kernel_in_use().search_near_set(palette, palette_count, color, near_set);
    const std::uint32_t index = nearest & SCAN_INDEX_MASK;
    bound = ScanBound{near_set.count > 0, color, index, 0};
    return nearest >> SCAN_INDEX_BITS == 0 ? found(color, index) : merge(index, color);
}

// The table is full: an equal entry is a nearest one at distance 0, so one
// search serves both, and the merge comes with it; at distance 0 it changes
// nothing. The cache has been asked already when it goes first.
PIXFUSE_NOINLINE int map_into_full_table(std::uint32_t color) {
    if (palette_count == 0) {
        return -1;
    }
    const int bounded =
        palette_count == SMALL_TABLE ? bounded_nearest(color) : nearest_in_set(color);
    if (bounded >= 0) {
        color_cache_first = false;
        return bounded;
    }
    if (!color_cache_first) {
        const int known = cached_entry(color);
        if (known >= 0) {
            color_cache_first = true;
            return known;
        }
    }
    return palette_count == SMALL_TABLE ? search_small_table(color) : search_table(color);
}
} // namespace

// The layers that answer a pixel, and what each buys, measured as the time of
// map_color alone per pixel of 2048 x 2048 images on AMD EPYC with AVX-512
// (medians of three runs; they move by about a tenth between sessions), or,
// where it says so, as the whole program's time against cat at 4096 x 4096:
// - repeat: the colour of the pixel before gets its entry and its merge again
//   (lookup_color, in color_table.h); flat areas of a merged table, which
//   miss the cache, took the sprite in -8 from 3.5 to 2.2 x cat.
// - cache: a colour seen before, found again; without it the 256-colour
//   texture in -8 takes 65 ns in place of 5.5, 16 colours in -4 16 in place
//   of 2 to 4. The pixel loop's runs ask it inline (lookup_color and, in the
//   RGBA mode, color_known_while_room in color_table.h): a call per pixel
//   cost about as much as the hit, 16 colours in the RGBA mode took 3.8 x
//   cat with the call and 2.1 x without it (the whole program, 4096 x 4096).
//   Two slots to a set took the texture's -8 from 2.1 to 1.8 x cat, as
//   colours that share a set no longer send each other to a scan.
// - bound: the last search proves its entry still nearest; without it the
//   photo-like image in -8 takes 63 ns in place of 34, the noisy field 66 in
//   place of 32, the sprite 71 in place of 7.
// - near set: in the 256-entry table the bound covers the 32 entries nearest
//   the searched pixel (the AVX-512 kernel's set; the others keep a set of
//   the nearest alone), so that a pixel that the nearest entry alone cannot
//   answer is matched against those 32, and a search is needed about once
//   in 70 pixels of the photo-like image in place of once in 4. Inside the
//   set, the colour keyed last bounds the entry answered last in the same
//   way, so that three pixels in four cost three distances.
// - scan: one pass of a kernel finds the nearest entry and the
//   runner-up; the noisy field in -8 takes 311 ns with the plain loop, 106
//   with SSE2, 33 with AVX2, 32 with AVX-512.
// - merge: the 16-entry table is scanned, merged into and stored whole in one
//   step; merged by a narrow store, the 256-colour texture in -4 takes 28 ns
//   in place of 16.
// - whole pieces: where the 4-bit table merges colour after colour, the pixel
//   loop hands it pieces of 2048 pixels (map_colors_into_small_table), which
//   the AVX-512 kernel keeps in registers; the 256-colour texture in -4 went
//   from 7.3 to 3.9 x cat. After a piece whose pixels mostly chose as the one
//   before, the next takes the steady run, which merges before the choice is
//   known: the photo-like image in -4 from 3.8 to 2.6 x cat. The 8-bit
//   table takes such pieces too (map_colors_into_large_table), its near set
//   kept in registers: with the near set, the photo-like image in -8 went
//   from 8.2 to 4.8 x cat and the noisy field from 5.6 to 4.9; with the
//   AVX2 kernel, whose set is the nearest entry alone, from 8.9 to 6.3 and
//   from 5.0 to 4.2.
int map_color(const RgbaPixel &pixel) {
    const std::uint32_t color = packed_color(pixel);
    int index = -1;
    if (color_cache_first) {
        index = cached_entry(color);
    }
    if (index < 0) {
        index = table_has_room() ? map_new_color(pixel, color) : map_into_full_table(color);
    }
    last_answer = LastAnswer{color, index};
    return index;
}

namespace {
// Whether the last piece chose as the pixel before in more than three
// quarters of its pixels, so that the next one takes the steady run.
bool steady_pieces = false;

// After a piece, its last pixel is the colour answered last.
void answer_last_of(const unsigned char *pixels, std::size_t count, const unsigned char *indexes) {
    last_answer = LastAnswer{0, indexes[count - 1]};
    std::memcpy(&last_answer.color, pixels + 4 * (count - 1), sizeof last_answer.color);
}
} // namespace

void map_colors_into_small_table(const unsigned char *pixels, std::size_t count,
                                 unsigned char *indexes) {
    if (count == 0) {
        return;
    }
    const auto run =
        steady_pieces ? kernel_in_use().merge_small_steady_run : kernel_in_use().merge_small_run;
    merge_count += run(palette, pixels, count, indexes);
    std::size_t same_choices = 0;
    for (std::size_t k = 1; k < count; ++k) {
        same_choices += indexes[k] == indexes[k - 1];
    }
    steady_pieces = 4 * same_choices > 3 * count;
    // Entries other than the bound's nearest may have moved.
    bound.valid = false;
    answer_last_of(pixels, count, indexes);
}

void map_colors_into_large_table(const unsigned char *pixels, std::size_t count,
                                 unsigned char *indexes) {
    std::size_t k = 0;
    while (k < count) {
        if (bound.valid) {
            k += kernel_in_use().merge_near_set_run(palette, near_set, bound.searched,
                                                    pixels + 4 * k, count - k, indexes + k,
                                                    merge_count);
            color_cache_first = false;
            if (k == count) {
                break;
            }
        }
        // Beyond the set's reach: map_color searches and makes the next set.
        RgbaPixel pixel;
        std::memcpy(&pixel, pixels + 4 * k, sizeof pixel);
        indexes[k] = static_cast<unsigned char>(lookup_color(pixel));
        ++k;
    }
    if (count > 0) {
        answer_last_of(pixels, count, indexes);
    }
}
