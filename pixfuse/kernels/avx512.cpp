// The AVX-512 kernel: the scans sixteen entries at a time, the 16-entry
// table in one register through whole runs, and the near set of the 8-bit
// table, made by counting and run in registers, and the copy sixteen pixels
// at a time.
#include "instruction_sets.h"
#include "plain.h"
#include "vector_parts.h"

#include <algorithm>

#ifdef PIXFUSE_WIDE_VECTORS

// GCC's own AVX-512 intrinsics start from a placeholder vector that its
// warnings take for an uninitialised one.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace {
// The distances come from a double-block sum of absolute differences, which takes
// a lane's first quadruplet against the colour one byte on and its second
// three bytes on: with the even entries rotated by one byte and the odd ones
// by three, the high word of every lane is that entry's distance, written
// above what the low word held. Merges work byte by byte, so the rotated
// entries merge as the plain ones do, with the colour rotated alike.
PIXFUSE_TARGET_AVX512 __m512i lane_rotations() {
    return _mm512_set_epi32(24, 8, 24, 8, 24, 8, 24, 8, 24, 8, 24, 8, 24, 8, 24, 8);
}

PIXFUSE_TARGET_AVX512 __m512i rotated_lanes(__m512i entries) {
    return _mm512_rorv_epi32(entries, lane_rotations());
}

PIXFUSE_TARGET_AVX512 __m512i plain_lanes(__m512i rotated) {
    return _mm512_rolv_epi32(rotated, lane_rotations());
}

// An entry as its lane holds it.
PIXFUSE_TARGET_AVX512 std::uint32_t rotated(std::uint32_t color, std::uint32_t index) {
    const unsigned bits = index % 2 == 0 ? 8 : 24;
    return color >> bits | color << (32 - bits);
}

// The distance of each of sixteen rotated entries above the low word of its
// lane in below.
PIXFUSE_TARGET_AVX512 __m512i distances_above(__m512i below, __m512i rotated, __m512i colors) {
    return _mm512_mask_dbsad_epu8(below, 0xAAAAAAAA, rotated, colors, 0);
}

// The distance of each of sixteen entries, shifted left by shift (at most
// 16), in its lane.
PIXFUSE_TARGET_AVX512 __m512i shifted_distances(__m512i entries, __m512i colors, int shift) {
    return _mm512_srli_epi32(
        distances_above(_mm512_setzero_si512(), rotated_lanes(entries), colors), 16 - shift);
}

// The lanes of the table's block of sixteen entries that lie below the count.
PIXFUSE_TARGET_AVX512 __mmask16 block_lanes(std::uint32_t count, std::uint32_t block) {
    const std::uint32_t left = count - 16 * block;
    return left >= 16 ? __mmask16{0xFFFF} : static_cast<__mmask16>((1u << left) - 1);
}

// The keys of the entries in the chosen lanes; NO_KEY in the others.
PIXFUSE_TARGET_AVX512 __m512i keys_avx512(const RgbaPixel *entries, const std::uint32_t *indexes,
                                          __mmask16 lanes, __m512i color) {
    const __m512i distance =
        shifted_distances(_mm512_maskz_loadu_epi32(lanes, entries), color, SCAN_INDEX_BITS);
    return _mm512_mask_or_epi32(_mm512_set1_epi32(-1), lanes, distance,
                                _mm512_maskz_loadu_epi32(lanes, indexes));
}

// Sixteen lanes; the last, partial step reads only the entries in use, so
// there is no plain tail.
PIXFUSE_TARGET_AVX512 std::uint32_t nearest_avx512(const RgbaPixel *entries,
                                                   const std::uint32_t *indexes,
                                                   std::uint32_t count, std::uint32_t color,
                                                   std::uint32_t &runner_up) {
    const __m512i colors = _mm512_set1_epi32(static_cast<int>(color));
    __m512i best = _mm512_set1_epi32(-1);
    __m512i next = best;
    for (std::uint32_t i = 0; i < count; i += 16) {
        const __m512i key =
            keys_avx512(entries + i, indexes + i, block_lanes(count, i / 16), colors);
        next = _mm512_min_epu32(next, _mm512_max_epu32(best, key));
        best = _mm512_min_epu32(best, key);
    }
    const std::uint32_t nearest = _mm512_reduce_min_epu32(best);
    const __mmask16 nearest_lane =
        _mm512_cmpeq_epi32_mask(best, _mm512_set1_epi32(static_cast<int>(nearest)));
    const __m512i others = _mm512_mask_mov_epi32(best, nearest_lane, _mm512_set1_epi32(-1));
    runner_up = _mm512_reduce_min_epu32(_mm512_min_epu32(next, others));
    return nearest;
}

// Sixteen keys of distance << 4 | index in 16-bit words, one per rotated
// entry of the table in one register: the index sits at bit 12 of the low
// word, so that a shift by 12 joins it to the distance.
PIXFUSE_TARGET_AVX512 __m256i small_keys_avx512(__m512i rotated, __m512i colors) {
    constexpr int SHIFT = 16 - SMALL_INDEX_BITS;
    const __m512i indexes = _mm512_slli_epi32(_mm512_loadu_si512(ENTRY_INDEXES), SHIFT);
    return _mm512_cvtepi32_epi16(
        _mm512_srli_epi32(distances_above(indexes, rotated, colors), SHIFT));
}

// Every entry halfway to the colour, as in merge_entry.
// The byte average rounds up, so the odd sums lose the one it added: the
// lowest bit of a ^ b, taken by one three-input logic step (0x28 is
// (a ^ b) & c for the ones in c).
PIXFUSE_TARGET_AVX512 __m512i merged_avx512(__m512i entries, __m512i colors) {
    const __m512i odd = _mm512_ternarylogic_epi32(entries, colors, _mm512_set1_epi8(1), 0x28);
    return _mm512_sub_epi8(_mm512_avg_epu8(entries, colors), odd);
}

// The 16-entry table in one register, the merge stored whole, as in
// merge_small_avx2.
PIXFUSE_TARGET_AVX512 std::uint32_t merge_small_avx512(RgbaPixel *entries, std::uint32_t color,
                                                       std::uint32_t &runner_up) {
    const __m512i colors = _mm512_set1_epi32(static_cast<int>(color));
    const __m512i entry = _mm512_loadu_si512(entries);
    const __m256i keys = small_keys_avx512(rotated_lanes(entry), colors);
    const __m128i least = least_small_key(keys);
    const __mmask16 chosen = _mm256_cmpeq_epi16_mask(keys, _mm256_broadcastw_epi16(least));
    _mm512_storeu_si512(entries,
                        _mm512_mask_mov_epi32(entry, chosen, merged_avx512(entry, colors)));
    const __m256i others = _mm256_mask_mov_epi16(keys, chosen, _mm256_set1_epi16(-1));
    runner_up = wide_key(least_small_key(others));
    return wide_key(least);
}

// A run of pixels, the table kept in a register. Pixel n sees the table of
// two pixels before with the merges of the choices of pixels n-2 and n-1 in
// it, so each of its entries is one of four forms of that table's entry:
// as it was, merged with pixel n-2, merged with pixel n-1, or with both. The
// keys of all four forms are taken, and the two choices only pick among them:
// choice n-2 by one blend, choice n-1 by one more. So from one pixel to the
// next only that last blend and the choice wait on the one before; the table
// itself has to be ready three pixels later.
//
// The table is kept complemented: for bytes, (a + b) / 2 rounded down is the
// complement of the rounded-up average of the complements, one instruction,
// and with the pixels complemented too the distances stay what they are.
PIXFUSE_TARGET_AVX512 std::uint64_t merge_small_run_avx512(RgbaPixel *entries,
                                                           const unsigned char *pixels,
                                                           std::size_t count,
                                                           unsigned char *indexes) {
    const __m512i ones = _mm512_set1_epi32(-1);
    // The table of two pixels before, and every entry of it merged with
    // pixel n-2; the complement of pixel n-1, rotated as the entries are.
    __m512i table = _mm512_xor_si512(rotated_lanes(_mm512_loadu_si512(entries)), ones);
    __m512i merged = table;
    __m512i before = _mm512_setzero_si512();
    // Choice n-2 as a mask of entries, and choice n-1 by halves of eight, as
    // masks and as words of all ones: none of them yet.
    __mmask16 second_last = 0;
    __mmask8 last_low = 0;
    __mmask8 last_high = 0;
    __m128i last_low_words = _mm_setzero_si128();
    __m128i last_high_words = _mm_setzero_si128();
    std::uint64_t merges = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const __m512i colors =
            _mm512_xor_si512(_mm512_broadcastd_epi32(_mm_loadu_si32(pixels + 4 * k)), ones);
        const __m512i with_last = _mm512_avg_epu8(table, before);
        const __m512i with_both = _mm512_avg_epu8(merged, before);
        __m256i as_was = small_keys_avx512(table, colors);
        __m256i with_second_last = small_keys_avx512(merged, colors);
        __m256i with_last_only = small_keys_avx512(with_last, colors);
        __m256i with_both_merges = small_keys_avx512(with_both, colors);
        // Keeps the compiler from folding the blends below into masked
        // narrowings, which sit longer between one choice and the next.
        __asm__(""
                : "+v"(as_was), "+v"(with_second_last), "+v"(with_last_only),
                  "+v"(with_both_merges));
        const __m256i unmoved = _mm256_mask_blend_epi16(second_last, as_was, with_second_last);
        const __m256i moved =
            _mm256_mask_blend_epi16(second_last, with_last_only, with_both_merges);
        // 0xCA picks the second operand where the first is all ones.
        const __m128i low = _mm_ternarylogic_epi32(last_low_words, _mm256_castsi256_si128(moved),
                                                   _mm256_castsi256_si128(unmoved), 0xCA);
        const __m128i high =
            _mm_ternarylogic_epi32(last_high_words, _mm256_extracti128_si256(moved, 1),
                                   _mm256_extracti128_si256(unmoved, 1), 0xCA);
        const __m128i least = _mm_minpos_epu16(_mm_min_epu16(low, high));
        const __m128i leasts = _mm_broadcastw_epi16(least);
        table = _mm512_mask_mov_epi32(table, second_last, merged);
        merged = _mm512_mask_blend_epi32(second_last, with_last, with_both);
        before = rotated_lanes(colors);
        second_last = _mm512_kunpackb(last_high, last_low);
        last_low = _mm_cmpeq_epi16_mask(low, leasts);
        last_high = _mm_cmpeq_epi16_mask(high, leasts);
        last_low_words = _mm_cmpeq_epi16(low, leasts);
        last_high_words = _mm_cmpeq_epi16(high, leasts);
        const std::uint32_t key = static_cast<std::uint32_t>(_mm_cvtsi128_si32(least)) & 0xFFFF;
        indexes[k] = static_cast<unsigned char>(key & (SMALL_TABLE - 1));
        merges += key >> SMALL_INDEX_BITS != 0;
    }
    // The two merges still to come.
    table = _mm512_mask_mov_epi32(table, second_last, merged);
    table = _mm512_mask_mov_epi32(table, _mm512_kunpackb(last_high, last_low),
                                  _mm512_avg_epu8(table, before));
    _mm512_storeu_si512(entries, plain_lanes(_mm512_xor_si512(table, ones)));
    return merges;
}

// A run in which most pixels choose the entry that the pixel before chose, as
// the smooth areas of a photo do: each merge goes into that entry, the mask of
// which is at hand, behind a branch that the processor takes for not taken, so
// that from one pixel to the next only the merge waits on the one before, not
// the scan. A pixel that chooses another entry costs the branch's miss.
PIXFUSE_TARGET_AVX512 std::uint64_t merge_small_steady_run_avx512(RgbaPixel *entries,
                                                                  const unsigned char *pixels,
                                                                  std::size_t count,
                                                                  unsigned char *indexes) {
    __m512i table = rotated_lanes(_mm512_loadu_si512(entries));
    std::uint32_t chosen = 0;
    __mmask16 lane = 1;
    std::uint64_t merges = 0;
    for (std::size_t k = 0; k < count; ++k) {
        std::uint32_t color;
        std::memcpy(&color, pixels + 4 * k, sizeof color);
        const __m512i colors = _mm512_set1_epi32(static_cast<int>(color));
        const __m128i least = least_small_key(small_keys_avx512(table, colors));
        const std::uint32_t key = static_cast<std::uint32_t>(_mm_cvtsi128_si32(least)) & 0xFFFF;
        const std::uint32_t index = key & (SMALL_TABLE - 1);
        if (__builtin_expect(index != chosen, 0)) {
            chosen = index;
            lane = static_cast<__mmask16>(1u << index);
            // Keeps the compiler from making the branch a conditional move,
            // which would make every merge wait on the scan again.
            __asm__ volatile("" : "+r"(chosen));
        }
        table = _mm512_mask_mov_epi32(table, lane, merged_avx512(table, rotated_lanes(colors)));
        indexes[k] = static_cast<unsigned char>(index);
        merges += key >> SMALL_INDEX_BITS != 0;
    }
    _mm512_storeu_si512(entries, plain_lanes(table));
    return merges;
}

constexpr std::uint32_t NEAR_LANE_BITS = 5;
static_assert(NEAR_SET_SIZE == 1u << NEAR_LANE_BITS, "a lane number fills the low bits of a key");

// The least of 32 keys.
PIXFUSE_TARGET_AVX512 std::uint32_t least_near_key(__m512i keys) {
    const __m128i least = least_small_key(
        _mm256_min_epu16(_mm512_castsi512_si256(keys), _mm512_extracti64x4_epi64(keys, 1)));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(least)) & 0xFFFF;
}

// How many of the distances, packed in words, are at most each of three
// limits: one pass counts them together, since each pass waits on the one
// before it. Each mask's bits are counted on their own and the counts added
// in general registers, which takes less time than adding them up in the
// words' lanes and then across the vector.
struct WithinCounts {
    std::uint32_t n[3];
};

PIXFUSE_TARGET_AVX512 WithinCounts entries_within(const __m512i *words, std::uint32_t vectors,
                                                  const std::uint32_t (&limits)[3]) {
    WithinCounts within = {{0, 0, 0}};
    for (std::uint32_t i = 0; i < 3; ++i) {
        const __m512i bound = _mm512_set1_epi16(static_cast<short>(limits[i]));
        for (std::uint32_t v = 0; v < vectors; ++v) {
            within.n[i] += static_cast<std::uint32_t>(
                __builtin_popcount(_mm512_cmple_epu16_mask(words[v], bound)));
        }
    }
    return within;
}

// Which lane of the set each word of two vectors packed into one holds: the
// pack takes four words from each vector in turn.
alignas(64) constexpr std::uint16_t PACKED_LANES[NEAR_SET_SIZE] = {
    0, 1, 2,  3,  16, 17, 18, 19, 4,  5,  6,  7,  20, 21, 22, 23,
    8, 9, 10, 11, 24, 25, 26, 27, 12, 13, 14, 15, 28, 29, 30, 31};

// The entries within a distance of the colour that is chosen so that at most
// NEAR_SET_SIZE of them are, as far as it can go: found by cutting the range
// of distances at three points a pass and counting the entries within each.
// The entry just beyond it gives others.
PIXFUSE_TARGET_AVX512 std::uint32_t search_near_set_avx512(const RgbaPixel *entries,
                                                           std::uint32_t count, std::uint32_t color,
                                                           NearSet &set) {
    constexpr std::uint32_t BLOCKS = (MAX_ENTRIES + 15) / 16;
    constexpr int FAR = 0xFFFF; // the distance of a lane beyond the count
    const std::uint32_t blocks = (count + 15) / 16;
    const __m512i colors = _mm512_set1_epi32(static_cast<int>(color));
    __m512i distances[BLOCKS];
    __m512i best = _mm512_set1_epi32(-1);
    for (std::uint32_t b = 0; b < blocks; ++b) {
        const __mmask16 lanes = block_lanes(count, b);
        const __m512i entry = _mm512_maskz_loadu_epi32(lanes, entries + 16 * b);
        distances[b] = _mm512_mask_mov_epi32(_mm512_set1_epi32(FAR), lanes,
                                             shifted_distances(entry, colors, 0));
        const __m512i key =
            _mm512_or_si512(_mm512_slli_epi32(distances[b], SCAN_INDEX_BITS),
                            _mm512_maskz_loadu_epi32(lanes, ENTRY_INDEXES + 16 * b));
        best = _mm512_min_epu32(best, key);
    }
    const std::uint32_t nearest = _mm512_reduce_min_epu32(best);
    // The counts take the distances two vectors to one, in any order.
    __m512i words[(BLOCKS + 1) / 2];
    const std::uint32_t vectors = (blocks + 1) / 2;
    for (std::uint32_t v = 0; v < vectors; ++v) {
        const __m512i second = 2 * v + 1 < blocks ? distances[2 * v + 1] : _mm512_set1_epi32(FAR);
        words[v] = _mm512_packus_epi32(distances[2 * v], second);
    }
    // Each pass cuts the range at three points and keeps one quarter. The
    // first one counts the entries that tie for the nearest, and those within
    // 16 and 64 of it: in the 8-bit tables of photographs the set's distance
    // lies some 20 to 60 beyond the nearest, where it leaves three passes of
    // the six that quarters of the whole range took.
    constexpr std::uint32_t FARTHEST = 4 * 255;
    std::uint32_t low = nearest >> SCAN_INDEX_BITS; // at least one entry within it
    std::uint32_t high = FARTHEST + 1;              // more than the set's size within it
    bool first = true;
    do {
        const std::uint32_t span = high - low;
        const std::uint32_t limits[3] = {
            first ? low : low + std::max(1u, span / 4),
            first ? std::min(low + 16, FARTHEST) : low + std::max(1u, span / 2),
            first ? std::min(low + 64, FARTHEST) : low + std::max(1u, 3 * span / 4)};
        const WithinCounts within = entries_within(words, vectors, limits);
        if (first && within.n[0] > NEAR_SET_SIZE) {
            set.count = 0; // too many entries tie for the nearest
            return nearest;
        }
        first = false;
        std::uint32_t i = 3;
        while (i > 0 && within.n[i - 1] > NEAR_SET_SIZE) {
            --i;
        }
        if (i > 0) {
            low = limits[i - 1];
        }
        if (i < 3) {
            high = limits[i];
        }
    } while (high - low > 1);
    // An entry lies at high unless all of them are within the farthest distance.
    if (high > FARTHEST) {
        high = NO_DISTANCE;
    }
    const std::uint32_t nearest_index = nearest & SCAN_INDEX_MASK;
    const __m512i bound = _mm512_set1_epi32(static_cast<int>(low));
    std::uint32_t n = 0;
    for (std::uint32_t b = 0; b < blocks; ++b) {
        const __mmask16 lanes = block_lanes(count, b);
        const __mmask16 chosen = _mm512_cmple_epu32_mask(distances[b], bound);
        if (nearest_index / 16 == b) {
            const std::uint32_t below = chosen & ((1u << nearest_index % 16) - 1);
            set.last_lane = n + static_cast<std::uint32_t>(__builtin_popcount(below));
        }
        const __m512i block = _mm512_maskz_loadu_epi32(lanes, entries + 16 * b);
        const __m512i indexes = _mm512_maskz_loadu_epi32(lanes, ENTRY_INDEXES + 16 * b);
        _mm512_storeu_si512(set.entries + n, _mm512_maskz_compress_epi32(chosen, block));
        _mm512_storeu_si512(set.indexes + n, _mm512_maskz_compress_epi32(chosen, indexes));
        n += static_cast<std::uint32_t>(__builtin_popcount(chosen));
    }
    set.count = n;
    set.others = high;
    set.runner_up = n == 1 ? NO_DISTANCE : 0;
    const __m512i lanes = _mm512_load_si512(PACKED_LANES);
    _mm512_store_si512(set.lane_keys,
                       _mm512_mask_mov_epi16(
                           _mm512_set1_epi16(-1),
                           _mm512_cmplt_epu16_mask(lanes, _mm512_set1_epi16(static_cast<short>(n))),
                           lanes));
    return nearest;
}

// The keys of the set's 32 entries, rotated as their lanes hold them, as
// distance << NEAR_LANE_BITS | lane in words; those of the lanes beyond its
// count are all ones.
PIXFUSE_TARGET_AVX512 __m512i near_keys_avx512(__m512i low, __m512i high, __m512i colors,
                                               __m512i lane_keys) {
    constexpr int SHIFT = 16 - NEAR_LANE_BITS;
    const __m512i distances = _mm512_packus_epi32(
        _mm512_srli_epi32(distances_above(_mm512_setzero_si512(), low, colors), SHIFT),
        _mm512_srli_epi32(distances_above(_mm512_setzero_si512(), high, colors), SHIFT));
    return _mm512_or_si512(distances, lane_keys);
}

// The set's copies are kept as the table holds them, so that a pixel reads
// only them, except the last lane's, into which the table alone merges a
// repeated colour: that one is read again when it differs.
PIXFUSE_TARGET_AVX512 void refresh_last_lane(const RgbaPixel *entries, NearSet &set) {
    RgbaPixel &copy = set.entries[set.last_lane];
    const RgbaPixel &entry = entries[set.indexes[set.last_lane]];
    if (packed_color(copy) != packed_color(entry)) {
        copy = entry;
    }
}

// The least key of the set and the least of the others.
struct NearKeys {
    std::uint32_t nearest;
    std::uint32_t runner_up;
};

PIXFUSE_TARGET_AVX512 NearKeys least_two_near_keys(__m512i keys) {
    const std::uint32_t nearest = least_near_key(keys);
    const __mmask32 chosen =
        _mm512_cmpeq_epi16_mask(keys, _mm512_set1_epi16(static_cast<short>(nearest)));
    return NearKeys{nearest,
                    least_near_key(_mm512_mask_mov_epi16(keys, chosen, _mm512_set1_epi16(-1)))};
}

// The copies are merged into and stored whole, since a narrow store into
// them would hold up the next pixel's wide load until it completed; the
// table's entry is merged on the side.
PIXFUSE_TARGET_AVX512 std::uint32_t
merge_near_set_avx512(RgbaPixel *entries, NearSet &set, std::uint32_t color, std::uint32_t limit) {
    refresh_last_lane(entries, set);
    __m512i *const copies = reinterpret_cast<__m512i *>(set.entries);
    const __m512i low = _mm512_load_si512(copies);
    const __m512i high = _mm512_load_si512(copies + 1);
    const __m512i colors = _mm512_set1_epi32(static_cast<int>(color));
    const NearKeys keys = least_two_near_keys(near_keys_avx512(
        rotated_lanes(low), rotated_lanes(high), colors, _mm512_load_si512(set.lane_keys)));
    const std::uint32_t distance = keys.nearest >> NEAR_LANE_BITS;
    if (distance >= limit) {
        set.runner_up = set.count == 1 ? NO_DISTANCE : 0;
        return NO_KEY;
    }
    set.keyed = color;
    set.runner_up = keys.runner_up >> NEAR_LANE_BITS;
    const std::uint32_t lane = keys.nearest & (NEAR_SET_SIZE - 1);
    const std::uint32_t chosen = 1u << lane;
    _mm512_store_si512(copies, _mm512_mask_mov_epi32(low, static_cast<__mmask16>(chosen & 0xFFFF),
                                                     merged_avx512(low, colors)));
    _mm512_store_si512(copies + 1, _mm512_mask_mov_epi32(high, static_cast<__mmask16>(chosen >> 16),
                                                         merged_avx512(high, colors)));
    const std::uint32_t index = set.indexes[lane];
    merge_entry(entries[index], color);
    set.last_lane = lane;
    return distance << SCAN_INDEX_BITS | index;
}

// merge_entry for a colour in the lowest word of a vector, the other words
// left 0.
PIXFUSE_TARGET_AVX512 __m128i merged_word(__m128i entry, __m128i color) {
    const __m128i odd = _mm_ternarylogic_epi32(entry, color, _mm_set1_epi8(1), 0x28);
    return _mm_sub_epi8(_mm_avg_epu8(entry, color), odd);
}

// The run keeps the copies in registers, rotated once for its pixels' keys,
// and writes them back to the table at its end, and bounds once more inside
// the set: after a pixel whose keys it took, the entry it chose stays the
// nearest of the set as long as it is nearer than the runner-up was, less the
// distance from that pixel, as only it is merged into. Such pixels cost three
// distances. The chosen entry is kept apart in a vector register and merged
// there, so that from one pixel to the next only its merge and its distance
// wait on the one before, and where the bound fails, which the processor
// cannot foresee, it learns so soon; the registers and the set's copies in
// memory hold every other lane as it is. So a pixel whose keys are taken
// takes them of the other lanes, which do not wait on that merge, and meets
// the chosen entry's own distance, already taken for the bound, only in the
// choice between them. Where it stays the nearest, the nearest of the others
// is the runner-up; only a pixel that moves to another lane looks for the
// runner-up among them and reads its entry from memory.
PIXFUSE_TARGET_AVX512 std::size_t
merge_near_set_run_avx512(RgbaPixel *entries, NearSet &set, std::uint32_t searched,
                          const unsigned char *pixels, std::size_t count, unsigned char *indexes,
                          std::uint64_t &merges) {
    refresh_last_lane(entries, set);
    __m512i *const copies = reinterpret_cast<__m512i *>(set.entries);
    __m512i low = rotated_lanes(_mm512_load_si512(copies));
    __m512i high = rotated_lanes(_mm512_load_si512(copies + 1));
    const __m512i lane_keys = _mm512_load_si512(set.lane_keys);
    const __m512i none = _mm512_set1_epi16(-1);
    const int others = static_cast<int>(set.others);
    const __m128i searched_color = _mm_cvtsi32_si128(static_cast<int>(searched));
    std::uint32_t last = set.last_lane;
    __mmask32 last_key =
        _mm512_cmpeq_epi16_mask(lane_keys, _mm512_set1_epi16(static_cast<short>(last)));
    __m128i entry = _mm_loadu_si32(&set.entries[last]);
    std::uint32_t index = set.indexes[last];
    __m128i keyed = _mm_cvtsi32_si128(static_cast<int>(set.keyed));
    int runner_up = static_cast<int>(set.runner_up);
    std::uint64_t merged = 0;
    std::size_t k = 0;
    for (; k < count; ++k) {
        const __m128i color = _mm_loadu_si32(pixels + 4 * k);
        const int moved = _mm_cvtsi128_si32(_mm_sad_epu8(color, searched_color));
        const int from_keyed = _mm_cvtsi128_si32(_mm_sad_epu8(color, keyed));
        int distance = _mm_cvtsi128_si32(_mm_sad_epu8(color, entry));
        if (distance >= std::min(runner_up - from_keyed, others - moved)) {
            const __m512i keys = _mm512_mask_mov_epi16(
                near_keys_avx512(low, high, _mm512_broadcastd_epi32(color), lane_keys), last_key,
                none);
            const std::uint32_t other = least_near_key(keys);
            const std::uint32_t own = static_cast<std::uint32_t>(distance) << NEAR_LANE_BITS | last;
            if (own < other) {
                if (distance + moved >= others) {
                    break;
                }
                runner_up = static_cast<int>(other >> NEAR_LANE_BITS);
            } else {
                distance = static_cast<int>(other >> NEAR_LANE_BITS);
                if (distance + moved >= others) {
                    break;
                }
                const __mmask32 nearest =
                    _mm512_cmpeq_epi16_mask(keys, _mm512_set1_epi16(static_cast<short>(other)));
                const std::uint32_t beyond =
                    least_near_key(_mm512_mask_mov_epi16(keys, nearest, none));
                runner_up = static_cast<int>(std::min(own, beyond) >> NEAR_LANE_BITS);
                // The last lane's entry goes into the registers and the
                // copies, which then hold every lane but the one chosen now.
                const __m512i current = rotated_lanes(_mm512_broadcastd_epi32(entry));
                _mm_storeu_si32(&set.entries[last], entry);
                const std::uint32_t was = 1u << last;
                low = _mm512_mask_mov_epi32(low, static_cast<__mmask16>(was & 0xFFFF), current);
                high = _mm512_mask_mov_epi32(high, static_cast<__mmask16>(was >> 16), current);
                last = other & (NEAR_SET_SIZE - 1);
                last_key =
                    _mm512_cmpeq_epi16_mask(lane_keys, _mm512_set1_epi16(static_cast<short>(last)));
                entry = _mm_loadu_si32(&set.entries[last]);
                index = set.indexes[last];
            }
            keyed = color;
        }
        entry = merged_word(entry, color);
        indexes[k] = static_cast<unsigned char>(index);
        merged += distance != 0;
    }
    const std::uint32_t chosen = 1u << last;
    const __m512i current = rotated_lanes(_mm512_broadcastd_epi32(entry));
    _mm512_store_si512(copies, plain_lanes(_mm512_mask_mov_epi32(
                                   low, static_cast<__mmask16>(chosen & 0xFFFF), current)));
    _mm512_store_si512(copies + 1, plain_lanes(_mm512_mask_mov_epi32(
                                       high, static_cast<__mmask16>(chosen >> 16), current)));
    for (std::uint32_t lane = 0; lane < set.count; ++lane) {
        entries[set.indexes[lane]] = set.entries[lane];
    }
    set.last_lane = last;
    set.keyed = static_cast<std::uint32_t>(_mm_cvtsi128_si32(keyed));
    set.runner_up = static_cast<std::uint32_t>(runner_up);
    merges += merged;
    return k;
}

// The whole 8-bit table a pixel, sixteen rotated entries a step, each key
// the entry's distance above its index in the low word, so that the least
// key is the nearest entry with the lowest index.
constexpr std::uint32_t WHOLE_TABLE = 256;
constexpr std::uint32_t WHOLE_BLOCKS = WHOLE_TABLE / 16;
constexpr std::uint32_t WHOLE_INDEX_BITS = 16;
constexpr std::uint32_t WHOLE_INDEX_MASK = (1u << WHOLE_INDEX_BITS) - 1;

struct WholeTable {
    __m512i blocks[WHOLE_BLOCKS];  // the entries, rotated
    __m512i indexes[WHOLE_BLOCKS]; // the index of every lane
};

PIXFUSE_TARGET_AVX512 void load_whole_table(const RgbaPixel *entries, WholeTable &table) {
    for (std::uint32_t b = 0; b < WHOLE_BLOCKS; ++b) {
        table.blocks[b] = rotated_lanes(_mm512_loadu_si512(entries + 16 * b));
        table.indexes[b] = _mm512_loadu_si512(ENTRY_INDEXES + 16 * b);
    }
}

// Four chains of minima, so that each waits on the one before it only every
// fourth block.
PIXFUSE_TARGET_AVX512 std::uint32_t least_whole_key(const WholeTable &table, __m512i colors) {
    __m512i least[4];
    for (std::uint32_t b = 0; b < WHOLE_BLOCKS; ++b) {
        const __m512i keys = distances_above(table.indexes[b], table.blocks[b], colors);
        least[b % 4] = b < 4 ? keys : _mm512_min_epu32(least[b % 4], keys);
    }
    return _mm512_reduce_min_epu32(_mm512_min_epu32(_mm512_min_epu32(least[0], least[1]),
                                                    _mm512_min_epu32(least[2], least[3])));
}

// An entry of the 8-bit table put into its lane of the registers. One
// broadcast, kept from the compiler, which would fold it into each of the
// sixteen masked moves and make each a move from a general register.
PIXFUSE_TARGET_AVX512 void put_entry(WholeTable &table, std::uint32_t index, std::uint32_t color) {
    const __m512i lane = _mm512_set1_epi32(static_cast<int>(index));
    __m512i entry = _mm512_set1_epi32(static_cast<int>(rotated(color, index)));
    __asm__("" : "+v"(entry));
    for (std::uint32_t b = 0; b < WHOLE_BLOCKS; ++b) {
        table.blocks[b] = _mm512_mask_mov_epi32(
            table.blocks[b], _mm512_cmpeq_epi32_mask(table.indexes[b], lane), entry);
    }
}

// An entry that a pixel merged into, as it is now.
struct MovedEntry {
    std::uint32_t index;
    std::uint32_t color;
};

// Its key for a colour, as the table's scan makes keys.
std::uint32_t key_of(const MovedEntry &entry, std::uint32_t color) {
    return color_distance(entry.color, color) << WHOLE_INDEX_BITS | entry.index;
}

// The whole run's two ways share its pixels' ends: the merge, its count and
// the index.
struct WholePixels {
    const unsigned char *pixels;
    unsigned char *indexes;
    std::uint64_t merges;
};

// Each pixel's scan reads the table as it was before the merges of the two
// pixels before it, so that no scan waits on any pixel before it: the two
// entries merged since are keyed on their own. Where the scan's least is the
// old key of one of them and both new keys lie beyond it, the table is
// brought up to date and scanned again. That grows common where pixels keep
// choosing the same few entries, and there two entries from before their
// merges send more pixels to it than one does: so it stops, returning how
// many pixels it did, once more than one pixel in REPEATED_SCANS had one.
constexpr std::size_t REPEATED_SCANS = 16;
constexpr std::size_t FIRST_PIXELS = 64; // before the count of them is heeded

PIXFUSE_TARGET_AVX512 std::size_t whole_run_two_back(RgbaPixel *entries, WholeTable &table,
                                                     WholePixels &run, std::size_t count,
                                                     MovedEntry &last, MovedEntry &before) {
    std::size_t repeated = 0;
    std::size_t k = 0;
    for (; k < count && (k < FIRST_PIXELS || REPEATED_SCANS * repeated <= k); ++k) {
        std::uint32_t color;
        std::memcpy(&color, run.pixels + 4 * k, sizeof color);
        const __m512i colors = _mm512_set1_epi32(static_cast<int>(color));
        std::uint32_t key = least_whole_key(table, colors);
        put_entry(table, before.index, before.color);
        const std::uint32_t moved_key = before.index == last.index
                                            ? key_of(last, color)
                                            : std::min(key_of(last, color), key_of(before, color));
        const std::uint32_t scanned = key & WHOLE_INDEX_MASK;
        if (__builtin_expect((scanned == last.index || scanned == before.index) && moved_key > key,
                             0)) {
            put_entry(table, last.index, last.color);
            key = least_whole_key(table, colors);
            ++repeated;
        } else {
            key = std::min(key, moved_key);
        }
        const std::uint32_t index = key & WHOLE_INDEX_MASK;
        merge_entry(entries[index], color);
        before = last;
        last = MovedEntry{index, packed_color(entries[index])};
        run.indexes[k] = static_cast<unsigned char>(index);
        run.merges += key >> WHOLE_INDEX_BITS != 0;
    }
    return k;
}

// Each pixel's scan reads the table as it was before the merge of the pixel
// just before, so that from one pixel to the next only the choice between
// the scan's least key and the key of the entry that merge moved waits on
// the one before, not the scan. The moved entry's new key wins where it is
// below the scan's least; where the scan's least is that entry's old key and
// the new one lies beyond it, the table is scanned again.
PIXFUSE_TARGET_AVX512 void whole_run_one_back(RgbaPixel *entries, WholeTable &table,
                                              WholePixels &run, std::size_t first,
                                              std::size_t count, MovedEntry moved) {
    for (std::size_t k = first; k < count; ++k) {
        std::uint32_t color;
        std::memcpy(&color, run.pixels + 4 * k, sizeof color);
        const __m512i colors = _mm512_set1_epi32(static_cast<int>(color));
        std::uint32_t key = least_whole_key(table, colors);
        put_entry(table, moved.index, moved.color);
        const std::uint32_t moved_key = key_of(moved, color);
        std::uint32_t nearest_color;
        if (__builtin_expect((key & WHOLE_INDEX_MASK) == moved.index && moved_key > key, 0)) {
            key = least_whole_key(table, colors);
            nearest_color = packed_color(entries[key & WHOLE_INDEX_MASK]);
        } else {
            nearest_color =
                key < moved_key ? packed_color(entries[key & WHOLE_INDEX_MASK]) : moved.color;
            key = std::min(key, moved_key);
        }
        RgbaPixel nearest;
        std::memcpy(&nearest, &nearest_color, sizeof nearest);
        merge_entry(nearest, color);
        moved = MovedEntry{key & WHOLE_INDEX_MASK, packed_color(nearest)};
        entries[moved.index] = nearest;
        run.indexes[k] = static_cast<unsigned char>(moved.index);
        run.merges += key >> WHOLE_INDEX_BITS != 0;
    }
}

// The first pixels go two back, and the rest, if that stopped, one back; both
// start from the entries as they stand, entry 0 taking the place of the
// entries merged before the first pixel.
PIXFUSE_TARGET_AVX512 std::uint64_t
merge_whole_run_avx512(RgbaPixel *entries, std::uint32_t entry_count, const unsigned char *pixels,
                       std::size_t count, unsigned char *indexes) {
    if (entry_count != WHOLE_TABLE) {
        return merge_whole_run_of<nearest_avx512>(entries, entry_count, pixels, count, indexes);
    }
    WholeTable table;
    load_whole_table(entries, table);
    WholePixels run = {pixels, indexes, 0};
    MovedEntry last = {0, packed_color(entries[0])};
    MovedEntry before = last;
    const std::size_t done = whole_run_two_back(entries, table, run, count, last, before);
    if (done < count) {
        put_entry(table, before.index, before.color);
        whole_run_one_back(entries, table, run, done, count, last);
    }
    return run.merges;
}

// Sixteen pixels' 48 bytes of an input, each lane's twelve at its start as
// the AVX2 copy's loads leave them: one permutation of 32-bit words.
PIXFUSE_TARGET_AVX512 __m512i load_four_lanes(const unsigned char *bytes) {
    const __m512i groups = _mm512_set_epi32(12, 11, 10, 9, 9, 8, 7, 6, 6, 5, 4, 3, 3, 2, 1, 0);
    return _mm512_permutexvar_epi32(groups, _mm512_maskz_loadu_epi32(0x0FFF, bytes));
}

PIXFUSE_TARGET_AVX512 __m512i lanes_mask_of(const signed char (&bytes)[16]) {
    return _mm512_broadcast_i32x4(mask_of(bytes));
}

// The AVX2 copy's steps on four lanes; the last pixels go to it.
PIXFUSE_TARGET_AVX512 void copy_avx512(const unsigned char *rgb, const unsigned char *grey,
                                       unsigned char *out, std::size_t pixels) {
    const __m512i spread = lanes_mask_of(SPREAD_COLORS);
    const __m512i first = lanes_mask_of(GREY_BYTES[0]);
    const __m512i second = lanes_mask_of(GREY_BYTES[1]);
    const __m512i third = lanes_mask_of(GREY_BYTES[2]);
    std::size_t i = 0;
    for (; i + 16 <= pixels; i += 16) {
        const __m512i colors = load_four_lanes(rgb + 3 * i);
        const __m512i greys = load_four_lanes(grey + 3 * i);
        const __m512i sum = _mm512_add_epi32(
            _mm512_add_epi32(_mm512_shuffle_epi8(greys, first), _mm512_shuffle_epi8(greys, second)),
            _mm512_shuffle_epi8(greys, third));
        const __m512i quotient =
            _mm512_slli_epi32(_mm512_mulhi_epu16(sum, _mm512_set1_epi16(THIRD)), 23);
        const __m512i alpha = _mm512_and_si512(quotient, _mm512_set1_epi32(TOP_BYTE));
        _mm512_storeu_si512(out + 4 * i,
                            _mm512_or_si512(_mm512_shuffle_epi8(colors, spread), alpha));
    }
    copy_avx2(rgb + 3 * i, grey + 3 * i, out + 4 * i, pixels - i);
}
} // namespace

const Kernel AVX512_KERNEL = {
    processor_has_avx512,
    nearest_avx512,
    merge_small_avx512,
    merge_small_run_avx512,
    merge_small_steady_run_avx512,
    search_near_set_avx512,
    merge_near_set_avx512,
    merge_near_set_run_avx512,
    merge_whole_run_avx512,
    copy_avx512,
    processor_has_avx512,
};

#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#endif
