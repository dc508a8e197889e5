// The only processor-specific code: SSE2, always there on x86-64, and AVX2
// where the processor has it; other targets take the plain loop.
#include "color_scan.h"

#ifdef SCAN_WITH_SSE2
#include <immintrin.h>
// GCC cannot keep 32-byte vectors aligned on the Windows stack.
#if !defined(_WIN32)
#define SCAN_WITH_AVX2 1
#endif
#endif

namespace {
std::uint32_t channel_distance(std::uint8_t a, std::uint8_t b) {
    return a > b ? std::uint32_t{a} - b : std::uint32_t{b} - a;
}

std::uint32_t entry_key(const RgbaPixel &entry, const RgbaPixel &pixel, std::uint32_t index) {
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

void fold(NearestPair &pair, std::uint32_t key) {
    if (key < pair.nearest) {
        pair.runner_up = pair.nearest;
        pair.nearest = key;
    } else if (key < pair.runner_up) {
        pair.runner_up = key;
    }
}

// Entries first to count - 1, folded into the pair found so far.
std::uint32_t scan_plain(const RgbaPixel *entries, std::uint32_t first, std::uint32_t count,
                         const RgbaPixel &pixel, NearestPair pair, std::uint32_t &runner_up) {
    for (std::uint32_t i = first; i < count; ++i) {
        fold(pair, entry_key(entries[i], pixel, i));
    }
    runner_up = pair.runner_up;
    return pair.nearest;
}

#ifdef SCAN_WITH_SSE2
// Every index as a word, read beside the entries to complete their keys.
struct EntryIndexes {
    std::uint32_t of[PALETTE_SIZE + 7];
};

constexpr EntryIndexes make_entry_indexes() {
    EntryIndexes indexes{};
    for (std::uint32_t i = 0; i < PALETTE_SIZE + 7; ++i) {
        indexes.of[i] = i;
    }
    return indexes;
}

alignas(32) constexpr EntryIndexes ENTRY_INDEXES = make_entry_indexes();

// The last step of the distance, the sum of each entry's two 16-bit halves,
// also shifts it into place: both halves are multiplied by 2^SCAN_INDEX_BITS.
constexpr short DISTANCE_WEIGHT = 1 << SCAN_INDEX_BITS;

// The keys of four entries. They stay below 2^31, so the signed compares of
// SSE2 order them.
__m128i keys_sse2(const RgbaPixel *entries, std::uint32_t i, __m128i color) {
    const __m128i low_bytes = _mm_set1_epi16(0x00FF);
    const __m128i entry = _mm_loadu_si128(reinterpret_cast<const __m128i *>(entries + i));
    const __m128i difference =
        _mm_or_si128(_mm_subs_epu8(entry, color), _mm_subs_epu8(color, entry));
    const __m128i pairs =
        _mm_add_epi16(_mm_and_si128(difference, low_bytes), _mm_srli_epi16(difference, 8));
    const __m128i distance = _mm_madd_epi16(pairs, _mm_set1_epi16(DISTANCE_WEIGHT));
    const __m128i index = _mm_load_si128(reinterpret_cast<const __m128i *>(ENTRY_INDEXES.of + i));
    return _mm_or_si128(distance, index);
}

__m128i select_sse2(__m128i take_a, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(take_a, a), _mm_andnot_si128(take_a, b));
}

// Each lane keeps its least key and the next one.
std::uint32_t scan_sse2(const RgbaPixel *entries, std::uint32_t count, const RgbaPixel &pixel,
                        std::uint32_t &runner_up) {
    const __m128i color = _mm_set1_epi32(static_cast<int>(packed_color(pixel)));
    __m128i best = _mm_set1_epi32(0x7FFFFFFF);
    __m128i next = best;
    std::uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i key = keys_sse2(entries, i, color);
        const __m128i less = _mm_cmplt_epi32(key, best);
        next = select_sse2(less, best, select_sse2(_mm_cmplt_epi32(key, next), key, next));
        best = select_sse2(less, key, best);
    }
    std::uint32_t best_lanes[4];
    std::uint32_t next_lanes[4];
    _mm_storeu_si128(reinterpret_cast<__m128i *>(best_lanes), best);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(next_lanes), next);
    NearestPair pair = {NO_KEY, NO_KEY};
    for (unsigned lane = 0; lane < 4 && i > 0; ++lane) {
        fold(pair, best_lanes[lane]);
        fold(pair, next_lanes[lane]);
    }
    return scan_plain(entries, i, count, pixel, pair, runner_up);
}
#endif

#ifdef SCAN_WITH_AVX2
// Every byte's distance |a - b|.
__attribute__((target("avx2"))) __m256i byte_distances_avx2(__m256i a, __m256i b) {
    return _mm256_or_si256(_mm256_subs_epu8(a, b), _mm256_subs_epu8(b, a));
}

// The keys of eight entries from i on.
__attribute__((target("avx2"))) __m256i keys_avx2(const RgbaPixel *entries, std::uint32_t i,
                                                  __m256i color) {
    const __m256i entry = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(entries + i));
    const __m256i pairs =
        _mm256_maddubs_epi16(byte_distances_avx2(entry, color), _mm256_set1_epi8(1));
    const __m256i distance = _mm256_madd_epi16(pairs, _mm256_set1_epi16(DISTANCE_WEIGHT));
    const __m256i index =
        _mm256_load_si256(reinterpret_cast<const __m256i *>(ENTRY_INDEXES.of + i));
    return _mm256_or_si256(distance, index);
}

__attribute__((target("avx2"))) std::uint32_t least_lane(__m256i keys) {
    __m128i half = _mm_min_epu32(_mm256_castsi256_si128(keys), _mm256_extracti128_si256(keys, 1));
    half = _mm_min_epu32(half, _mm_shuffle_epi32(half, 0x4E));
    half = _mm_min_epu32(half, _mm_shuffle_epi32(half, 0xB1));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(half));
}

// Each lane keeps its least key and the next one. The runner-up of the whole
// table is the least of all the next ones and of the other lanes' least.
__attribute__((target("avx2"))) std::uint32_t scan_avx2(const RgbaPixel *entries,
                                                        std::uint32_t count, const RgbaPixel &pixel,
                                                        std::uint32_t &runner_up) {
    const __m256i color = _mm256_set1_epi32(static_cast<int>(packed_color(pixel)));
    __m256i best = _mm256_set1_epi32(-1);
    __m256i next = best;
    std::uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i key = keys_avx2(entries, i, color);
        next = _mm256_min_epu32(next, _mm256_max_epu32(best, key));
        best = _mm256_min_epu32(best, key);
    }
    const std::uint32_t nearest = least_lane(best);
    const __m256i nearest_lane =
        _mm256_cmpeq_epi32(best, _mm256_set1_epi32(static_cast<int>(nearest)));
    const __m256i others = _mm256_or_si256(best, nearest_lane);
    const NearestPair pair = {nearest, least_lane(_mm256_min_epu32(next, others))};
    return scan_plain(entries, i, count, pixel, pair, runner_up);
}

// A full table of 16 entries fills two vectors, and merging into it is one
// chain from each pixel to the next: keys of distance << 4 | index fit in 16
// bits, so that one minpos finds the nearest, and the merge is blended into
// both vectors and stored whole, because a narrow store under the next scan's
// wide load would hold that load up until the store completes.
constexpr std::uint32_t SMALL_INDEX_BITS = 4;
constexpr std::uint32_t SMALL_TABLE = 1u << SMALL_INDEX_BITS;

// The least of sixteen 16-bit keys, in the lowest word.
__attribute__((target("avx2"))) __m128i least_small_key(__m256i keys) {
    return _mm_minpos_epu16(
        _mm_min_epu16(_mm256_castsi256_si128(keys), _mm256_extracti128_si256(keys, 1)));
}

std::uint32_t wide_key(__m128i small_key) {
    const std::uint32_t key = static_cast<std::uint32_t>(_mm_cvtsi128_si32(small_key)) & 0xFFFF;
    return (key >> SMALL_INDEX_BITS) << SCAN_INDEX_BITS | (key & (SMALL_TABLE - 1));
}

// Every channel halfway to the colour, rounded down, in the chosen lanes: per
// byte (a + b) / 2 is (a & b) + (a ^ b) / 2.
__attribute__((target("avx2"))) __m256i merge_lane_avx2(__m256i entry, __m256i color,
                                                        __m256i lane) {
    const __m256i halves = _mm256_and_si256(_mm256_srli_epi16(_mm256_xor_si256(entry, color), 1),
                                            _mm256_set1_epi8(0x7F));
    const __m256i mean = _mm256_add_epi8(_mm256_and_si256(entry, color), halves);
    return _mm256_blendv_epi8(entry, mean, lane);
}

// Per 128-bit half, the keys of the low vector's four entries and then the
// high vector's four, as the horizontal add leaves them.
alignas(32) constexpr std::uint16_t SMALL_INDEXES[SMALL_TABLE] = {0, 1, 2, 3, 8,  9,  10, 11,
                                                                  4, 5, 6, 7, 12, 13, 14, 15};

// Sixteen keys of distance << 4 | index in 16-bit words: the channel
// differences are weighted by 16 in the first multiply-add already, and the
// horizontal add sums each entry's two halves.
__attribute__((target("avx2"))) __m256i small_keys_avx2(__m256i low, __m256i high, __m256i color) {
    const __m256i weight = _mm256_set1_epi8(1 << SMALL_INDEX_BITS);
    const __m256i sums =
        _mm256_hadd_epi16(_mm256_maddubs_epi16(byte_distances_avx2(low, color), weight),
                          _mm256_maddubs_epi16(byte_distances_avx2(high, color), weight));
    return _mm256_or_si256(sums,
                           _mm256_load_si256(reinterpret_cast<const __m256i *>(SMALL_INDEXES)));
}

__attribute__((target("avx2"))) std::uint32_t
scan_merge_small_avx2(RgbaPixel *entries, const RgbaPixel &pixel, std::uint32_t &runner_up) {
    __m256i *const place = reinterpret_cast<__m256i *>(entries);
    const __m256i color = _mm256_set1_epi32(static_cast<int>(packed_color(pixel)));
    const __m256i low = _mm256_loadu_si256(place);
    const __m256i high = _mm256_loadu_si256(place + 1);
    const __m256i keys = small_keys_avx2(low, high, color);
    const __m128i least = least_small_key(keys);
    const __m256i chosen = _mm256_cmpeq_epi16(keys, _mm256_broadcastw_epi16(least));
    _mm256_storeu_si256(place, merge_lane_avx2(low, color, _mm256_unpacklo_epi16(chosen, chosen)));
    _mm256_storeu_si256(place + 1,
                        merge_lane_avx2(high, color, _mm256_unpackhi_epi16(chosen, chosen)));
    runner_up = wide_key(least_small_key(_mm256_or_si256(keys, chosen)));
    return wide_key(least);
}

bool processor_has_avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}
#endif
} // namespace

// The mean of every channel, rounded down, in one step: per byte (a + b) / 2
// is (a & b) + (a ^ b) / 2, and the mask keeps each byte's lowest bit from
// moving into the byte below. An entry approaching from below stops one short.
void merge_entry(RgbaPixel *entries, std::uint32_t index, std::uint32_t color) {
    const std::uint32_t old_color = packed_color(entries[index]);
    const std::uint32_t merged = (old_color & color) + (((old_color ^ color) & 0xFEFEFEFEu) >> 1);
    std::memcpy(&entries[index], &merged, sizeof merged);
}

#ifndef SCAN_WITH_SSE2
std::uint32_t color_distance(std::uint32_t a, std::uint32_t b) {
    RgbaPixel x;
    RgbaPixel y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return entry_key(x, y, 0) >> SCAN_INDEX_BITS;
}
#endif

bool scan_way_available(unsigned way) {
    switch (way) {
    case SCAN_PLAIN:
        return true;
#ifdef SCAN_WITH_SSE2
    case SCAN_SSE2:
        return true;
#endif
#ifdef SCAN_WITH_AVX2
    case SCAN_AVX2:
        return processor_has_avx2();
#endif
    default:
        return false;
    }
}

std::uint32_t scan_nearest_by(unsigned way, const RgbaPixel *entries, std::uint32_t count,
                              const RgbaPixel &pixel, std::uint32_t &runner_up) {
#ifdef SCAN_WITH_AVX2
    if (way == SCAN_AVX2) {
        return scan_avx2(entries, count, pixel, runner_up);
    }
#endif
#ifdef SCAN_WITH_SSE2
    if (way == SCAN_SSE2) {
        return scan_sse2(entries, count, pixel, runner_up);
    }
#endif
    static_cast<void>(way); // a target without vector scans offers only the plain way
    return scan_plain(entries, 0, count, pixel, NearestPair{NO_KEY, NO_KEY}, runner_up);
}

namespace {
// Out of line, so that the small table's path is a plain jump.
__attribute__((noinline)) std::uint32_t scan_then_merge(unsigned way, RgbaPixel *entries,
                                                        std::uint32_t count, const RgbaPixel &pixel,
                                                        std::uint32_t &runner_up) {
    const std::uint32_t nearest = scan_nearest_by(way, entries, count, pixel, runner_up);
    merge_entry(entries, nearest & SCAN_INDEX_MASK, packed_color(pixel));
    return nearest;
}
} // namespace

std::uint32_t scan_and_merge_by(unsigned way, RgbaPixel *entries, std::uint32_t count,
                                const RgbaPixel &pixel, std::uint32_t &runner_up) {
#ifdef SCAN_WITH_AVX2
    if (way == SCAN_AVX2 && count == SMALL_TABLE) {
        return scan_merge_small_avx2(entries, pixel, runner_up);
    }
#endif
    return scan_then_merge(way, entries, count, pixel, runner_up);
}

namespace {
// The fastest way this processor offers, chosen once before main.
const unsigned best_way = scan_way_available(SCAN_AVX2)   ? SCAN_AVX2
                          : scan_way_available(SCAN_SSE2) ? SCAN_SSE2
                                                          : SCAN_PLAIN;

unsigned best_scan_way() {
    return best_way;
}
} // namespace

std::uint32_t scan_nearest(const RgbaPixel *entries, std::uint32_t count, const RgbaPixel &pixel,
                           std::uint32_t &runner_up) {
    return scan_nearest_by(best_scan_way(), entries, count, pixel, runner_up);
}

std::uint32_t scan_and_merge(RgbaPixel *entries, std::uint32_t count, const RgbaPixel &pixel,
                             std::uint32_t &runner_up) {
    return scan_and_merge_by(best_scan_way(), entries, count, pixel, runner_up);
}
