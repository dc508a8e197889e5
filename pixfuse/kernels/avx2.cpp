// The AVX2 kernel: the scans eight entries at a time, the 16-entry table in
// two vectors, and the copy eight pixels at a time.
#include "instruction_sets.h"
#include "plain.h"
#include "vector_parts.h"

#ifdef PIXFUSE_WIDE_VECTORS

namespace {
// Every byte's distance |a - b|.
PIXFUSE_TARGET_AVX2 __m256i byte_distances_avx2(__m256i a, __m256i b) {
    return _mm256_or_si256(_mm256_subs_epu8(a, b), _mm256_subs_epu8(b, a));
}

// The keys of eight entries.
PIXFUSE_TARGET_AVX2 __m256i keys_avx2(const RgbaPixel *entries, const std::uint32_t *indexes,
                                      __m256i color) {
    const __m256i entry = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(entries));
    const __m256i pairs =
        _mm256_maddubs_epi16(byte_distances_avx2(entry, color), _mm256_set1_epi8(1));
    const __m256i distance = _mm256_madd_epi16(pairs, _mm256_set1_epi16(DISTANCE_WEIGHT));
    return _mm256_or_si256(distance,
                           _mm256_loadu_si256(reinterpret_cast<const __m256i *>(indexes)));
}

PIXFUSE_TARGET_AVX2 std::uint32_t least_lane(__m256i keys) {
    __m128i half = _mm_min_epu32(_mm256_castsi256_si128(keys), _mm256_extracti128_si256(keys, 1));
    half = _mm_min_epu32(half, _mm_shuffle_epi32(half, 0x4E));
    half = _mm_min_epu32(half, _mm_shuffle_epi32(half, 0xB1));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(half));
}

// Each lane keeps its least key and the next one. The runner-up of all the
// entries is the least of all the next ones and of the other lanes' least.
PIXFUSE_TARGET_AVX2 std::uint32_t nearest_avx2(const RgbaPixel *entries,
                                               const std::uint32_t *indexes, std::uint32_t count,
                                               std::uint32_t color, std::uint32_t &runner_up) {
    const __m256i colors = _mm256_set1_epi32(static_cast<int>(color));
    __m256i best = _mm256_set1_epi32(-1);
    __m256i next = best;
    std::uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i key = keys_avx2(entries + i, indexes + i, colors);
        next = _mm256_min_epu32(next, _mm256_max_epu32(best, key));
        best = _mm256_min_epu32(best, key);
    }
    const std::uint32_t nearest = least_lane(best);
    const __m256i nearest_lane =
        _mm256_cmpeq_epi32(best, _mm256_set1_epi32(static_cast<int>(nearest)));
    const __m256i others = _mm256_or_si256(best, nearest_lane);
    const NearestPair pair = {nearest, least_lane(_mm256_min_epu32(next, others))};
    return fold_plain(entries, indexes, i, count, color, pair, runner_up);
}

// A full table of 16 entries fills two vectors, and merging into it is one
// chain from each pixel to the next: one minpos finds the nearest, and the
// merge is blended into both vectors and stored whole, because a narrow store
// under the next scan's wide load would hold that load up until the store
// completes.
// Every channel halfway to the colour, rounded down, as in merge_entry.
PIXFUSE_TARGET_AVX2 __m256i merge_lane_avx2(__m256i entry, __m256i color, __m256i lane) {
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
PIXFUSE_TARGET_AVX2 __m256i small_keys_avx2(__m256i low, __m256i high, __m256i color) {
    const __m256i weight = _mm256_set1_epi8(1 << SMALL_INDEX_BITS);
    const __m256i sums =
        _mm256_hadd_epi16(_mm256_maddubs_epi16(byte_distances_avx2(low, color), weight),
                          _mm256_maddubs_epi16(byte_distances_avx2(high, color), weight));
    return _mm256_or_si256(sums,
                           _mm256_load_si256(reinterpret_cast<const __m256i *>(SMALL_INDEXES)));
}

PIXFUSE_TARGET_AVX2 std::uint32_t merge_small_avx2(RgbaPixel *entries, std::uint32_t color,
                                                   std::uint32_t &runner_up) {
    __m256i *const place = reinterpret_cast<__m256i *>(entries);
    const __m256i colors = _mm256_set1_epi32(static_cast<int>(color));
    const __m256i low = _mm256_loadu_si256(place);
    const __m256i high = _mm256_loadu_si256(place + 1);
    const __m256i keys = small_keys_avx2(low, high, colors);
    const __m128i least = least_small_key(keys);
    const __m256i chosen = _mm256_cmpeq_epi16(keys, _mm256_broadcastw_epi16(least));
    _mm256_storeu_si256(place, merge_lane_avx2(low, colors, _mm256_unpacklo_epi16(chosen, chosen)));
    _mm256_storeu_si256(place + 1,
                        merge_lane_avx2(high, colors, _mm256_unpackhi_epi16(chosen, chosen)));
    runner_up = wide_key(least_small_key(_mm256_or_si256(keys, chosen)));
    return wide_key(least);
}

// The copy that vector_parts.h describes, on eight pixels: two lanes of
// four, each lane loaded on its own.
PIXFUSE_TARGET_AVX2 __m256i wide_mask_of(const signed char (&bytes)[16]) {
    return _mm256_broadcastsi128_si256(mask_of(bytes));
}

PIXFUSE_TARGET_AVX2 __m256i load_two_lanes(const unsigned char *bytes) {
    return _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(bytes + 12),
                               reinterpret_cast<const __m128i *>(bytes));
}
} // namespace

PIXFUSE_TARGET_AVX2 void copy_avx2(const unsigned char *rgb, const unsigned char *grey,
                                   unsigned char *out, std::size_t pixels) {
    const __m256i spread = wide_mask_of(SPREAD_COLORS);
    const __m256i first = wide_mask_of(GREY_BYTES[0]);
    const __m256i second = wide_mask_of(GREY_BYTES[1]);
    const __m256i third = wide_mask_of(GREY_BYTES[2]);
    std::size_t i = 0;
    // The second lane's load ends 12 + 16 bytes into the pixels.
    for (; 3 * i + 28 <= 3 * pixels; i += 8) {
        const __m256i colors = load_two_lanes(rgb + 3 * i);
        const __m256i greys = load_two_lanes(grey + 3 * i);
        const __m256i sum = _mm256_add_epi32(
            _mm256_add_epi32(_mm256_shuffle_epi8(greys, first), _mm256_shuffle_epi8(greys, second)),
            _mm256_shuffle_epi8(greys, third));
        const __m256i quotient =
            _mm256_slli_epi32(_mm256_mulhi_epu16(sum, _mm256_set1_epi16(THIRD)), 23);
        const __m256i alpha = _mm256_and_si256(quotient, _mm256_set1_epi32(TOP_BYTE));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 4 * i),
                            _mm256_or_si256(_mm256_shuffle_epi8(colors, spread), alpha));
    }
    copy_plain(rgb + 3 * i, grey + 3 * i, out + 4 * i, pixels - i);
}

const Kernel AVX2_KERNEL = {
    processor_has_avx2,
    nearest_avx2,
    merge_small_avx2,
    merge_small_run_of<merge_small_avx2>,
    merge_small_run_of<merge_small_avx2>,
    search_near_set_of<nearest_avx2>,
    merge_near_set_plain,
    merge_near_set_run_plain,
    nullptr, // a search is no dearer than a pixel of a whole run
    copy_avx2,
    processor_has_avx2,
};

#endif
