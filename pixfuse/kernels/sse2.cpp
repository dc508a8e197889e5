// The SSE2 kernel, which every x86-64 processor runs: the scans four entries
// at a time, and the copy, which needs SSSE3's byte shuffle as well.
#include "instruction_sets.h"
#include "plain.h"
#include "vector_parts.h"

#ifdef PIXFUSE_X86_VECTORS

namespace {
// The keys of four entries. They stay below 2^31, so the signed compares of
// SSE2 order them.
__m128i keys_sse2(const RgbaPixel *entries, const std::uint32_t *indexes, __m128i color) {
    const __m128i low_bytes = _mm_set1_epi16(0x00FF);
    const __m128i entry = _mm_loadu_si128(reinterpret_cast<const __m128i *>(entries));
    // Saturating subtraction leaves zero in whichever direction would go negative, so the OR of
    // the two is the absolute difference of each byte.
    const __m128i difference =
        _mm_or_si128(_mm_subs_epu8(entry, color), _mm_subs_epu8(color, entry));
    // Neighbouring byte differences are added in 16 bits, where their sum of at most 510 fits.
    // Differences 1, 2, 3, 4 give halves 3 and 7, and the next step makes them 10 <<
    // SCAN_INDEX_BITS, whose clear low bits take the index.
    const __m128i pairs =
        _mm_add_epi16(_mm_and_si128(difference, low_bytes), _mm_srli_epi16(difference, 8));
    const __m128i distance = _mm_madd_epi16(pairs, _mm_set1_epi16(DISTANCE_WEIGHT));
    return _mm_or_si128(distance, _mm_loadu_si128(reinterpret_cast<const __m128i *>(indexes)));
}

// Each lane of take_a must be all ones or all zeros, as the compares give it, since the choice is
// made bit by bit.
__m128i select_sse2(__m128i take_a, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(take_a, a), _mm_andnot_si128(take_a, b));
}

// Each lane keeps its least key and the next one.
std::uint32_t nearest_sse2(const RgbaPixel *entries, const std::uint32_t *indexes,
                           std::uint32_t count, std::uint32_t color, std::uint32_t &runner_up) {
    const __m128i colors = _mm_set1_epi32(static_cast<int>(color));
    __m128i best = _mm_set1_epi32(0x7FFFFFFF);
    __m128i next = best;
    std::uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i key = keys_sse2(entries + i, indexes + i, colors);
        const __m128i less = _mm_cmplt_epi32(key, best);
        // This comes before best changes, because a key that beats best moves the old best into
        // next. With best 5 and next 9, key 3 leaves 3 and 5, while key 7 leaves 5 and 7.
        next = select_sse2(less, best, select_sse2(_mm_cmplt_epi32(key, next), key, next));
        best = select_sse2(less, key, best);
    }
    std::uint32_t best_lanes[4];
    std::uint32_t next_lanes[4];
    _mm_storeu_si128(reinterpret_cast<__m128i *>(best_lanes), best);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(next_lanes), next);
    NearestPair pair = {NO_KEY, NO_KEY};
    // With fewer than four entries no vector step ran, and the lanes hold only their start value,
    // which is no key and must stay out of the pair.
    for (unsigned lane = 0; lane < 4 && i > 0; ++lane) {
        fold(pair, best_lanes[lane]);
        fold(pair, next_lanes[lane]);
    }
    return fold_plain(entries, indexes, i, count, color, pair, runner_up);
}

// Reads SMALL_TABLE entries whatever the table's fill. Both keys describe the table as it was
// before the merge.
std::uint32_t merge_small_sse2(RgbaPixel *entries, std::uint32_t color, std::uint32_t &runner_up) {
    const std::uint32_t nearest =
        nearest_sse2(entries, ENTRY_INDEXES, SMALL_TABLE, color, runner_up);
    merge_entry(entries[nearest & SCAN_INDEX_MASK], color);
    return nearest;
}

PIXFUSE_TARGET_SSSE3 void copy_ssse3(const unsigned char *rgb, const unsigned char *grey,
                                     unsigned char *out, std::size_t pixels) {
    const __m128i spread = mask_of(SPREAD_COLORS);
    const __m128i first = mask_of(GREY_BYTES[0]);
    const __m128i second = mask_of(GREY_BYTES[1]);
    const __m128i third = mask_of(GREY_BYTES[2]);
    std::size_t i = 0;
    // Each load reads 16 bytes but uses 12, so the bound is on the bytes read. Six pixels are 18
    // bytes: one step makes four, and copy_plain makes the last two.
    for (; 3 * i + 16 <= 3 * pixels; i += 4) {
        const __m128i colors = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rgb + 3 * i));
        const __m128i greys = _mm_loadu_si128(reinterpret_cast<const __m128i *>(grey + 3 * i));
        const __m128i sum = _mm_add_epi32(
            _mm_add_epi32(_mm_shuffle_epi8(greys, first), _mm_shuffle_epi8(greys, second)),
            _mm_shuffle_epi8(greys, third));
        // Sum 5 gives a high half of 3; shifted by 23 it is 1 in the top byte plus a stray bit 23,
        // which the mask clears, leaving 5 / 3 = 1.
        const __m128i quotient = _mm_slli_epi32(_mm_mulhi_epu16(sum, _mm_set1_epi16(THIRD)), 23);
        const __m128i alpha = _mm_and_si128(quotient, _mm_set1_epi32(TOP_BYTE));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4 * i),
                         _mm_or_si128(_mm_shuffle_epi8(colors, spread), alpha));
    }
    copy_plain(rgb + 3 * i, grey + 3 * i, out + 4 * i, pixels - i);
}
} // namespace

// The near-set entries belong together: the plain run relies on the one-entry set that this search
// makes. The copy has its own processor test, so the scans stay usable without SSSE3.
const Kernel SSE2_KERNEL = {
    always_available,
    nearest_sse2,
    merge_small_sse2,
    merge_small_run_of<merge_small_sse2>,
    merge_small_run_of<merge_small_sse2>,
    search_near_set_of<nearest_sse2>,
    merge_near_set_plain,
    merge_near_set_run_plain,
    nullptr, // a search is no dearer than a pixel of a whole run
    copy_ssse3,
    processor_has_ssse3,
};

#endif
