// What a kernel is: the passes over colour entries that the colour table
// makes when no shortcut answers a pixel (the nearest entry, which at
// distance 0 is the equal one, and how near the next one comes), the merges
// into a full table that go with them, and the RGBA copy of the pixel loop.
// Each instruction set's file fills one Kernel; registry.h chooses among them.
#pragma once

#include "pixfuse_files.h"
#include "portability.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#ifdef PIXFUSE_X86_VECTORS
#include <emmintrin.h>
#endif

// The most entries a table hands a kernel: the RGBA mode's 257.
constexpr std::uint32_t MAX_ENTRIES = 257;

// The table of the 4-bit mode, which the kernels also scan and merge whole.
constexpr std::uint32_t SMALL_TABLE = 16;

// The four channels as one word, in the byte order of the table in memory:
// the form in which the kernels compare and scan them.
inline std::uint32_t packed_color(const RgbaPixel &pixel) {
    std::uint32_t word;
    std::memcpy(&word, &pixel, sizeof word);
    return word;
}

// Moves an entry halfway to the colour in every channel, rounded down, as one
// word, as the next scan reads it back.
inline void merge_entry(RgbaPixel &entry, std::uint32_t color) {
    // Per byte (a + b) / 2 is (a & b) + (a ^ b) / 2; the mask keeps each
    // byte's lowest bit from moving into the byte below. An entry approaching
    // from below stops one short.
    const std::uint32_t old_color = packed_color(entry);
    const std::uint32_t merged = (old_color & color) + (((old_color ^ color) & 0xFEFEFEFEu) >> 1);
    std::memcpy(&entry, &merged, sizeof merged);
}

// A key holds an entry's index in its low bits and its distance above them,
// so the smallest key is the nearest entry with the lowest index.
constexpr std::uint32_t SCAN_INDEX_BITS = 14;
constexpr std::uint32_t SCAN_INDEX_MASK = (1u << SCAN_INDEX_BITS) - 1;
constexpr std::uint32_t NO_KEY = ~0u;

// The distance between two colours in packed form: the sum of the four
// channel differences.
#ifdef PIXFUSE_X86_VECTORS
inline std::uint32_t color_distance(std::uint32_t a, std::uint32_t b) {
    const __m128i sums = _mm_sad_epu8(_mm_cvtsi32_si128(static_cast<int>(a)),
                                      _mm_cvtsi32_si128(static_cast<int>(b)));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(sums));
}
#else
std::uint32_t color_distance(std::uint32_t a, std::uint32_t b);
#endif

// Every index from 0 to MAX_ENTRIES - 1, for scans of the table in its own
// order. The kernels read no index word at or beyond the count, so the table
// needs no padding for the width of their vectors.
extern const std::uint32_t ENTRY_INDEXES[MAX_ENTRIES];

// The entries of the full table that lay nearest a searched colour, copied,
// so that the pixels after it can be matched against them alone: every other
// entry lay at least `others` from it, and only these are merged into until
// the next search.
constexpr std::uint32_t NEAR_SET_SIZE = 32;
constexpr std::uint32_t NO_DISTANCE = NO_KEY >> SCAN_INDEX_BITS; // beyond any distance

struct NearSet {
    // Room for one vector beyond the set, which the kernels store whole.
    alignas(64) RgbaPixel entries[NEAR_SET_SIZE + 16];
    std::uint32_t indexes[NEAR_SET_SIZE + 16]; // ascending
    // For the vector kernels: the lane numbers in the order in which their
    // keys come, all ones for the lanes beyond the count.
    alignas(64) std::uint16_t lane_keys[NEAR_SET_SIZE];
    std::uint32_t count;  // 0: no set could be made
    std::uint32_t others; // a distance, or NO_DISTANCE
    // The lane answered last, whose entry the table may have moved since
    // (a repeated colour merges into it), so that its copy is read again.
    std::uint32_t last_lane;
    // The colour whose distances to every entry of the set a kernel took
    // last, and how near the runner-up among them came to it: NO_DISTANCE
    // for a set of one entry, and 0 when no colour is keyed (after a search,
    // or a colour that went beyond the set). Since then only the last
    // lane's entry has moved, so that entry is still the nearest of the set
    // to a colour nearer it than runner_up less that colour's distance from
    // keyed.
    std::uint32_t keyed;
    std::uint32_t runner_up;
};

// One instruction set's way of making the passes and the copy.
struct Kernel {
    // Whether this processor can run it.
    bool (*available)();
    // The least key among the first count entries (at least 1) for the
    // colour, the key of entry i made of indexes[i]; runner_up receives the
    // least key of all the other entries, NO_KEY when there is none. The
    // indexes must differ from each other.
    std::uint32_t (*nearest)(const RgbaPixel *entries, const std::uint32_t *indexes,
                             std::uint32_t count, std::uint32_t color, std::uint32_t &runner_up);
    // The same over a table of SMALL_TABLE entries indexed from 0, and then
    // the nearest one merged with the colour.
    std::uint32_t (*merge_small)(RgbaPixel *entries, std::uint32_t color, std::uint32_t &runner_up);
    // merge_small for each of count pixels in turn, 4 bytes each as
    // packed_color reads them: the index of each one's nearest entry into
    // indexes; returns how many of them were merged at a distance above 0.
    std::uint64_t (*merge_small_run)(RgbaPixel *entries, const unsigned char *pixels,
                                     std::size_t count, unsigned char *indexes);
    // The same, made for runs in which most pixels choose the entry that the
    // pixel before chose, and slower than merge_small_run where few do.
    std::uint64_t (*merge_small_steady_run)(RgbaPixel *entries, const unsigned char *pixels,
                                            std::size_t count, unsigned char *indexes);
    // nearest over the first count entries indexed from 0, and a near set
    // for the colour made of them that holds the nearest one, which is its
    // last lane. How many entries a kernel puts in it is its own choice.
    std::uint32_t (*search_near_set)(const RgbaPixel *entries, std::uint32_t count,
                                     std::uint32_t color, NearSet &set);
    // The least key of the set's entries as the table holds them now, when
    // its distance is below limit: that entry merged with the colour and
    // made the last lane, and the colour the set's keyed one. NO_KEY,
    // nothing merged and no colour keyed, otherwise.
    std::uint32_t (*merge_near_set)(RgbaPixel *entries, NearSet &set, std::uint32_t color,
                                    std::uint32_t limit);
    // merge_near_set for each of count pixels in turn, 4 bytes each as
    // packed_color reads them, the limit of each the set's others less its
    // distance from the searched colour, up to the first one whose nearest
    // entry of the set is not below it: the index of each one done into
    // indexes, and merges counting those at a distance above 0. Returns how
    // many were done. The set is one that this kernel's search_near_set made.
    std::size_t (*merge_near_set_run)(RgbaPixel *entries, NearSet &set, std::uint32_t searched,
                                      const unsigned char *pixels, std::size_t count,
                                      unsigned char *indexes, std::uint64_t &merges);
    // merge_small_run for a table of entry_count entries indexed from 0, each
    // pixel's nearest one found by a scan of them all: a cost a pixel that no
    // image can raise, for the pixels that no shortcut answers. nullptr in a
    // kernel whose search of the 8-bit table is a scan of it as well, so that
    // a search costs no more than a pixel of such a run.
    std::uint64_t (*merge_whole_run)(RgbaPixel *entries, std::uint32_t entry_count,
                                     const unsigned char *pixels, std::size_t count,
                                     unsigned char *indexes);
    // The RGBA mode's pixels, when nothing but the bytes is left to make:
    // writes 4 * pixels bytes to out, red, green and blue as read from rgb
    // and the mean of the three bytes of grey, rounded down; it reads no
    // byte beyond the 3 * pixels of each input.
    void (*copy)(const unsigned char *rgb, const unsigned char *grey, unsigned char *out,
                 std::size_t pixels);
    // Whether this processor can run copy, which may need more than the
    // scans: where it cannot, the registry gives the plain copy.
    bool (*copy_available)();
};

inline bool always_available() {
    return true;
}
