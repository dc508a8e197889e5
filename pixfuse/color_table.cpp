#include "color_table.h"

#include "kernels/registry.h"

#include <algorithm>
#include <cstring>

// Aligned so that no vector load of the 16-entry table straddles two cache lines.
alignas(64) RgbaPixel palette[PALETTE_SIZE];
std::uint32_t palette_count = 0;
std::uint64_t merge_count = 0;
std::uint32_t clut_mode = CLUT_MODE_RGBA;

static_assert(PALETTE_SIZE <= MAX_ENTRIES, "the kernels scan every entry of the table");

namespace {
// A colour seen before is answered from a cache of colour to entry. Each
// colour hashes to a set of two slots, so that two colours of one image that
// share a set do not keep pushing each other out. A slot whose entry no
// longer holds its colour is ignored. A hit is what the exact search would
// return because entries stay distinct: a merge moves an entry strictly
// nearer to the pixel (or leaves it), so it cannot land on another entry,
// which would then have been nearer still.
struct CachedColor {
    std::uint32_t color;
    std::uint32_t entry; // the entry's index + 1
};

constexpr std::uint32_t COLOR_CACHE_WAYS = 2;
constexpr std::uint32_t COLOR_CACHE_SET_BITS = 13;
constexpr std::uint32_t COLOR_CACHE_SIZE = COLOR_CACHE_WAYS << COLOR_CACHE_SET_BITS;
static_assert(COLOR_CACHE_WAYS == 2, "the cache's fill and its RGBA test are written for two ways");

// The RGBA count's slots of known colours, one colour a slot: enough that
// two of an image's 257 colours seldom share one.
constexpr std::uint32_t KNOWN_SLOT_BITS = 16;

struct LastAnswer {
    std::uint32_t color;
    int index;
};

// While the table is full, a search also vouches for the pixels after it.
// Every entry but the nearest lies at least `others` from the searched pixel,
// so by the triangle inequality at least others - distance(pixel, searched)
// from a later pixel, as long as only the nearest entry is merged into.
// Whenever that entry is nearer than this bound it is the one the scans would
// find. Neighbouring pixels of a photo are alike, so most of them skip the
// search.
struct ScanBound {
    bool valid; // made by a search of the full table, dropped by table_changed
    std::uint32_t searched;
    std::uint32_t nearest;
    std::uint32_t others; // a distance
};

// Everything the table's search has learnt about the entries, and nothing
// that the table's own names hold. Each part only spares a pixel some work,
// never changes its answer; only the functions of this file reach it, and
// clear_color_table forgets it all at once. The words that every pixel reads
// come first, on a line of their own, and the cache's 128 KiB and the RGBA
// count's 256 KiB last: placed after the cache they slowed the flat areas of
// the 4-bit mode.
struct alignas(64) SearchState {
    // Whether map_color asks the cache before anything else: always while
    // the table has room; once it is full, while the cache answered last,
    // since repeated colours of an unmerged table are cache hits, the pixels
    // of a merged one mostly bound hits, and a miss of either layer costs
    // the other's time.
    bool cache_first;
    // The colour answered last, and the entry that answered it; index -1
    // when there is none. Cache hits leave it, as they change nothing.
    LastAnswer last_answer;
    ScanBound bound;
    // The full table of 256 or 257 entries widens the bound to a set of the
    // entries nearest the searched pixel: the nearest of them to a later
    // pixel is the one the scans would find while it is nearer than the
    // set's others less that pixel's distance from the searched one. Merges
    // go into the set alone, so the others stay where they were. Of the
    // bound it takes valid and searched; nearest and others serve the
    // 16-entry table, whose whole scan is as short as a set's.
    NearSet near_set;
    // Whether the next piece goes to the full table whole: when the last
    // piece merged and changed colour in more than a quarter of its pixels.
    // Where colours repeat or are found, map_color's shortcuts are faster.
    bool pieces_go_whole;
    // Whether the last piece chose as the pixel before in more than three
    // quarters of its pixels, so that the next one takes the steady run.
    bool steady_pieces;
    // The full searches of the 8-bit table so far, each of which costs the
    // time of some twenty pixels of the whole run.
    std::uint64_t searches;
    // Whether pieces of the full 8-bit table go to the whole run, whose cost
    // a pixel no image can raise: once a piece has spent its budget of
    // searches. For whole_left pieces more they do so without asking; each
    // piece that spends its budget again doubles that, up to
    // MOST_WHOLE_PIECES, so that an image whose pixels follow each other
    // only now and then costs at most one piece in that many.
    bool whole_pieces;
    std::uint32_t whole_left;
    std::uint32_t whole_backoff;
    // Whether the count's slots were emptied since the table was cleared:
    // the first count empties them, so that a table that never counts, as
    // in the modes other than RGBA, pays nothing for their 256 KiB.
    bool known_emptied;
    CachedColor cache[COLOR_CACHE_SIZE];
    // While the table has room no entry moves, so a colour once known stays
    // known until the table is cleared: the RGBA count asks these slots of
    // known colours first, one load and one compare a pixel, which costs
    // less than the cache's two ways.
    std::uint32_t known[1u << KNOWN_SLOT_BITS];
};

SearchState state;

// A colour's place among 2^bits: the top bits of its product with an odd
// constant, into which every byte of the colour is mixed.
std::uint32_t hashed(std::uint32_t color, std::uint32_t bits) {
    return (color * 0x9E3779B1u) >> (32 - bits);
}

// The set's first slot: the most recently filled one.
CachedColor *cache_set(std::uint32_t color) {
    return state.cache + COLOR_CACHE_WAYS * hashed(color, COLOR_CACHE_SET_BITS);
}

// An empty slot holds a colour that hashes to another set, so that no pixel's
// colour matches it: colour 0 hashes to set 0, colour 1 elsewhere. A slot
// that matches a colour was therefore filled since, and the cache needs no
// count of its own.
void empty_cache() {
    for (CachedColor &slot : state.cache) {
        slot = CachedColor{0, 0};
    }
    for (std::uint32_t way = 0; way < COLOR_CACHE_WAYS; ++way) {
        state.cache[way] = CachedColor{1, 0};
    }
}

std::uint32_t &known_slot(std::uint32_t color) {
    return state.known[hashed(color, KNOWN_SLOT_BITS)];
}

// As in the cache, an empty slot holds a colour that hashes to another slot.
void empty_known_slots() {
    for (std::uint32_t &slot : state.known) {
        slot = 0;
    }
    state.known[0] = 1;
}

// A colour new to its set goes first and moves the set's first slot to the
// second, whose colour is the one dropped.
void remember(std::uint32_t color, std::uint32_t index) {
    CachedColor *set = cache_set(color);
    if (set[0].color != color) {
        set[1] = set[0];
    }
    set[0] = CachedColor{color, index + 1};
}

// The entry that the cache holds for the colour, or -1.
int cached_entry(std::uint32_t color) {
    const CachedColor *set = cache_set(color);
    for (std::uint32_t way = 0; way < COLOR_CACHE_WAYS; ++way) {
        const std::uint32_t index = set[way].entry - 1u; // an empty slot wraps past any count
        if (set[way].color == color && index < palette_count &&
            packed_color(palette[index]) == color) {
            return static_cast<int>(index);
        }
    }
    return -1;
}

// cached_entry for the pixels of a piece, asked before any call: before the
// first merge every slot's entry still holds its colour.
inline int cache_hit(std::uint32_t color) {
    const CachedColor *set = cache_set(color);
    for (std::uint32_t way = 0; way < COLOR_CACHE_WAYS; ++way) {
        const std::uint32_t index = set[way].entry - 1;
        if (set[way].color == color &&
            (merge_count == 0 || packed_color(palette[index]) == color)) {
            return static_cast<int>(index);
        }
    }
    return -1;
}

// Whether the colour is in the table, while it has room: no entry has been
// merged into since the cache was emptied, so every slot in use still names
// an entry that holds its colour.
inline bool known_while_room(std::uint32_t color) {
    const CachedColor *set = cache_set(color);
    return set[0].color == color || set[1].color == color;
}

// The one entry that this file may merge into while the bound holds: in the
// 16-entry table the bound's nearest, in the larger ones the near set's last
// lane, whose copy the kernel reads again; it keeps the other copies current
// as it merges into them itself.
std::uint32_t entry_the_bound_allows() {
    return palette_count == SMALL_TABLE ? state.bound.nearest
                                        : state.near_set.indexes[state.near_set.last_lane];
}

// What a change of the table moved.
enum Moved {
    ONE_ENTRY,   // the entry named, appended or merged into by this file
    SET_ENTRIES, // entries of the near set, merged into by the kernel that keeps its copies
    ANY_ENTRIES, // any entries, merged into by a kernel
};

// Every change of the table is told here as soon as it is made, so that no
// answer outlives the entries it was made of: the last answer is dropped, to
// be made anew by the change's own answer, and the bound is dropped unless
// what moved is what it allows. A cache slot checks its entry whenever it is
// read, so it needs nothing here.
void table_changed(Moved moved, std::uint32_t index) {
    state.last_answer.index = -1;
    if (!state.bound.valid) {
        return;
    }
    const bool allowed = (moved == ONE_ENTRY && index == entry_the_bound_allows()) ||
                         (moved == SET_ENTRIES && palette_count != SMALL_TABLE);
    if (!allowed) {
        state.bound.valid = false;
    }
}

void answered(std::uint32_t color, int index) {
    state.last_answer = LastAnswer{color, index};
}

bool table_has_room() {
    return palette_count < clut_mode && palette_count < PALETTE_SIZE;
}

int append(std::uint32_t color) {
    const std::uint32_t index = palette_count;
    std::memcpy(&palette[index], &color, sizeof color);
    ++palette_count;
    table_changed(ONE_ENTRY, index);
    remember(color, index);
    state.cache_first = true;
    return static_cast<int>(index);
}

int merge(std::uint32_t index, std::uint32_t color) {
    merge_entry(palette[index], color);
    ++merge_count;
    table_changed(ONE_ENTRY, index);
    return static_cast<int>(index);
}

int found(std::uint32_t color, std::uint32_t index) {
    remember(color, index);
    return static_cast<int>(index);
}

// What map_color returns for the colour that it answered last, while that
// answer stands: the same entry, and the same merge. If that answer appended
// or found the colour, the entry holds it. If it merged into the entry, the
// entry came no farther from the colour and no other entry moved, so it is
// still the nearest, and the lowest-indexed among equals, since on a tie it
// was already; a merge that changes nothing (one short from below) leaves the
// whole table as it was. Flat areas cost a compare a pixel.
int repeat_last_answer(std::uint32_t color) {
    const int index = state.last_answer.index;
    RgbaPixel &entry = palette[index];
    if (packed_color(entry) != color) {
        ++merge_count;
        // Once the entry merges into itself it is not stored again, so that
        // the next pixel's load need not wait for this one's store.
        RgbaPixel merged = entry;
        merge_entry(merged, color);
        if (packed_color(merged) != packed_color(entry)) {
            entry = merged;
            table_changed(ONE_ENTRY, static_cast<std::uint32_t>(index));
            answered(color, index);
        }
    }
    return index;
}

// The entry that the last search found nearest, when the bound proves it
// still is; -1 when a search is needed.
int bounded_nearest(std::uint32_t color) {
    const ScanBound &bound = state.bound;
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
    NearSet &near_set = state.near_set;
    if (!state.bound.valid) {
        return -1;
    }
    const std::uint32_t moved = color_distance(color, state.bound.searched);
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
    table_changed(SET_ENTRIES, index);
    return static_cast<int>(index);
}

// A colour that no entry is known to equal, while the table has room: it is
// appended unless the scan finds it. Kept out of line, so that the common
// case in map_color stays short.
PIXFUSE_NOINLINE int map_new_color(std::uint32_t color) {
    if (palette_count == 0) {
        return append(color);
    }
    std::uint32_t runner_up = NO_KEY;
    const std::uint32_t nearest =
        kernel_in_use().nearest(palette, ENTRY_INDEXES, palette_count, color, runner_up);
    return nearest >> SCAN_INDEX_BITS == 0 ? found(color, nearest & SCAN_INDEX_MASK)
                                           : append(color);
}

// The full table of 16 entries, scanned whole and merged into in one step.
int search_small_table(std::uint32_t color) {
    std::uint32_t runner_up = NO_KEY;
    const std::uint32_t nearest = kernel_in_use().merge_small(palette, color, runner_up);
    const std::uint32_t index = nearest & SCAN_INDEX_MASK;
    table_changed(ONE_ENTRY, index);
    state.bound = ScanBound{true, color, index, runner_up >> SCAN_INDEX_BITS};
    if (nearest >> SCAN_INDEX_BITS == 0) {
        return found(color, index);
    }
    ++merge_count;
    return static_cast<int>(index);
}

// The full table of 256 or 257 entries.
int search_table(std::uint32_t color) {
    ++state.searches;
    const std::uint32_t nearest =
        kernel_in_use().search_near_set(palette, palette_count, color, state.near_set);
    const std::uint32_t index = nearest & SCAN_INDEX_MASK;
    state.bound = ScanBound{state.near_set.count > 0, color, index, 0};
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
        state.cache_first = false;
        return bounded;
    }
    if (!state.cache_first) {
        const int known = cached_entry(color);
        if (known >= 0) {
            state.cache_first = true;
            return known;
        }
    }
    return palette_count == SMALL_TABLE ? search_small_table(color) : search_table(color);
}

// The layers that answer a pixel, each sparing the work of those after it
// (what each buys is measured in bench/README.md):
// - repeat: the colour answered last gets its entry and its merge again;
//   flat areas of a merged table miss the cache.
// - cache: a colour seen before is found again; a piece asks it before any
//   call, since a call costs about as much as the hit.
// - bound and near set: the last search proves its entry, or the nearest of
//   the entries nearest the searched pixel, still the nearest.
// - scan: one pass of the kernel finds the nearest entry and the runner-up,
//   and makes the next bound.
// - whole pieces: where the full table merges colour after colour, a piece
//   goes to the kernel's runs, which keep the 16 entries or the near set in
//   registers.
// - whole run: where the pixels of the 8-bit table follow each other too
//   little for the near set, once a piece has searched more than its budget,
//   every pixel is matched against all 256 entries at a cost that no image
//   can raise.
PIXFUSE_NOINLINE int search_for(std::uint32_t color) {
    int index = -1;
    if (state.cache_first) {
        index = cached_entry(color);
    }
    if (index < 0) {
        index = table_has_room() ? map_new_color(color) : map_into_full_table(color);
    }
    answered(color, index);
    return index;
}

// search_for, with the layers that need no call asked first: a cache hit,
// and the colour answered last.
inline int lookup(std::uint32_t color) {
    if (state.cache_first) {
        const int index = cache_hit(color);
        if (index >= 0) {
            return index;
        }
    }
    if (color == state.last_answer.color && state.last_answer.index >= 0) {
        return repeat_last_answer(color);
    }
    return search_for(color);
}

std::uint32_t color_at(const unsigned char *pixels, std::size_t k) {
    std::uint32_t color;
    std::memcpy(&color, pixels + 4 * k, sizeof color);
    return color;
}

// After a piece, its last pixel is the colour answered last.
void answer_last_of(const unsigned char *pixels, std::size_t count, const unsigned char *indexes) {
    answered(color_at(pixels, count - 1), indexes[count - 1]);
}

// Estimated from every eighth pixel against the one before it, which is
// enough to tell the stretches of one colour from those of many.
std::size_t color_changes(const unsigned char *pixels, std::size_t count) {
    std::size_t changes = 0;
    for (std::size_t i = 8; i < count; i += 8) {
        changes += std::memcmp(pixels + 4 * i, pixels + 4 * (i - 1), 4) != 0;
    }
    return 8 * changes;
}

// How many pixels of a piece chose the entry that the pixel before chose.
std::size_t kept_choices(const unsigned char *indexes, std::size_t count) {
    std::size_t kept = 0;
    for (std::size_t k = 1; k < count; ++k) {
        kept += indexes[k] == indexes[k - 1];
    }
    return kept;
}

// Whether a piece of count pixels searched the 8-bit table beyond its budget
// with spent searches: once in SEARCH_BUDGET pixels, where the kernel has a
// whole run that is faster; without one, its searches are scans as bounded.
constexpr std::size_t SEARCH_BUDGET = 16;

bool beyond_budget(std::uint64_t spent, std::size_t count) {
    return kernel_in_use().merge_whole_run != nullptr && spent * SEARCH_BUDGET > count;
}
} // namespace

// The shortcuts pay only where colours repeat; the kernel keeps the table in
// the processor's registers between pixels.
void map_colors_into_small_table(const unsigned char *pixels, std::size_t count,
                                 unsigned char *indexes) {
    if (count == 0) {
        return;
    }
    const Kernel &kernel = kernel_in_use();
    const auto run = state.steady_pieces ? kernel.merge_small_steady_run : kernel.merge_small_run;
    merge_count += run(palette, pixels, count, indexes);
    table_changed(ANY_ENTRIES, 0);
    state.steady_pieces = 4 * kept_choices(indexes, count) > 3 * count;
    answer_last_of(pixels, count, indexes);
}

namespace {
constexpr std::uint32_t MOST_WHOLE_PIECES = 64;

// The whole run for a piece or its rest.
void map_colors_whole(const unsigned char *pixels, std::size_t count, unsigned char *indexes) {
    merge_count += kernel_in_use().merge_whole_run(palette, palette_count, pixels, count, indexes);
    table_changed(ANY_ENTRIES, 0);
    answer_last_of(pixels, count, indexes);
}

// A piece's budget is spent: this piece's rest and the next pieces go whole.
void spent_budget() {
    state.whole_pieces = true;
    state.whole_left = state.whole_backoff;
    state.whole_backoff = std::min(2 * state.whole_backoff, MOST_WHOLE_PIECES);
}

// After a whole piece, the searches are tried again once the backoff is
// over and the piece chose as the pixel before in a quarter of its pixels:
// in an image whose pixels follow each other nowhere, nearly none does.
void after_whole_piece(const unsigned char *indexes, std::size_t count) {
    if (state.whole_left > 0) {
        --state.whole_left;
        return;
    }
    const std::size_t changes = count - 1 - kept_choices(indexes, count);
    state.whole_pieces = 4 * changes >= 3 * count;
}
} // namespace

// Each pixel beyond the near set's reach goes to lookup and makes the next
// set, as long as the piece's budget of searches lasts.
void map_colors_into_large_table(const unsigned char *pixels, std::size_t count,
                                 unsigned char *indexes) {
    if (state.whole_pieces) {
        if (count > 0) {
            map_colors_whole(pixels, count, indexes);
            after_whole_piece(indexes, count);
        }
        return;
    }
    const std::uint64_t searches_before = state.searches;
    std::size_t k = 0;
    while (k < count) {
        if (beyond_budget(state.searches - searches_before, count)) {
            spent_budget();
            map_colors_whole(pixels + 4 * k, count - k, indexes + k);
            return;
        }
        if (state.bound.valid) {
            const std::size_t done = kernel_in_use().merge_near_set_run(
                palette, state.near_set, state.bound.searched, pixels + 4 * k, count - k,
                indexes + k, merge_count);
            if (done > 0) {
                table_changed(SET_ENTRIES, 0);
            }
            k += done;
            state.cache_first = false;
            if (k == count) {
                break;
            }
        }
        indexes[k] = static_cast<unsigned char>(lookup(color_at(pixels, k)));
        ++k;
    }
    if (count > 0) {
        answer_last_of(pixels, count, indexes);
    }
    state.whole_backoff = 1;
}

namespace {
// The program's own lookup: map_color by its layers, a piece by the cache
// hit and the colour answered last before any call, or whole once the
// pieces before merged and changed colour, and the RGBA count by the cache.
int own_map_color(const RgbaPixel &pixel) {
    return search_for(packed_color(pixel));
}

std::size_t own_map_colors(const unsigned char *pixels, std::size_t count, unsigned char *indexes) {
    const std::uint64_t merges_before = merge_count;
    const std::uint64_t searches_before = state.searches;
    const bool table_full = palette_count == clut_mode && palette_count > 0;
    if (table_full && state.pieces_go_whole) {
        if (palette_count == CLUT_MODE_4BIT) {
            map_colors_into_small_table(pixels, count, indexes);
        } else {
            map_colors_into_large_table(pixels, count, indexes);
        }
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            const int index = lookup(color_at(pixels, i));
            if (index < 0) {
                return i;
            }
            indexes[i] = static_cast<unsigned char>(index);
        }
    }
    // A piece that searched beyond its budget one pixel at a time goes whole
    // too, for the budget to bound it.
    state.pieces_go_whole =
        table_full &&
        (((merge_count - merges_before) * 4 > count && color_changes(pixels, count) * 4 > count) ||
         beyond_budget(state.searches - searches_before, count));
    return count;
}

// Only a colour new to the cache can fill the table, so the count is looked
// at only after those.
void own_count_colors(const unsigned char *pixels, std::size_t count) {
    if (palette_count >= clut_mode) {
        return;
    }
    if (!state.known_emptied) {
        empty_known_slots();
        state.known_emptied = true;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t color = color_at(pixels, i);
        std::uint32_t &slot = known_slot(color);
        if (slot == color) {
            continue;
        }
        if (!known_while_room(color)) {
            search_for(color);
            if (palette_count >= clut_mode) {
                return;
            }
        }
        slot = color;
    }
}

const ColorLookup OWN_LOOKUP = {own_map_color, own_map_colors, own_count_colors};
const ColorLookup *lookup_in_use = &OWN_LOOKUP;
} // namespace

void clear_color_table(std::uint32_t mode) {
    for (RgbaPixel &entry : palette) {
        entry = RgbaPixel{0, 0, 0, 0};
    }
    palette_count = 0;
    merge_count = 0;
    clut_mode = mode;
    empty_cache();
    state.known_emptied = false;
    state.cache_first = true;
    state.last_answer = LastAnswer{0, -1};
    state.bound = ScanBound{false, 0, 0, 0};
    state.near_set = NearSet{};
    state.pieces_go_whole = false;
    state.steady_pieces = false;
    state.searches = 0;
    state.whole_pieces = false;
    state.whole_left = 0;
    state.whole_backoff = 1;
}

int map_color(const RgbaPixel &pixel) {
    return lookup_in_use->map_color(pixel);
}

std::size_t map_colors(const unsigned char *pixels, std::size_t count, unsigned char *indexes) {
    return lookup_in_use->map_colors(pixels, count, indexes);
}

void count_colors(const unsigned char *pixels, std::size_t count) {
    lookup_in_use->count_colors(pixels, count);
}

void use_color_lookup(const ColorLookup &lookup) {
    lookup_in_use = &lookup;
}

std::size_t map_colors_one_by_one(const unsigned char *pixels, std::size_t count,
                                  unsigned char *indexes) {
    for (std::size_t i = 0; i < count; ++i) {
        RgbaPixel pixel;
        std::memcpy(&pixel, pixels + 4 * i, sizeof pixel);
        const int index = map_color(pixel);
        if (index < 0) {
            return i;
        }
        indexes[i] = static_cast<unsigned char>(index);
    }
    return count;
}

void count_colors_one_by_one(const unsigned char *pixels, std::size_t count) {
    for (std::size_t i = 0; i < count && palette_count < clut_mode; ++i) {
        RgbaPixel pixel;
        std::memcpy(&pixel, pixels + 4 * i, sizeof pixel);
        map_color(pixel);
    }
}
