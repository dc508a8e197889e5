// What the x86 kernels share from one instruction set to the next: the
// weight that shifts a distance into its key, the 16-bit keys of the 4-bit
// table, and the byte masks of the RGBA copy.
#pragma once

#include "kernel.h"

#include <cstddef>
#include <cstdint>

#ifdef PIXFUSE_X86_VECTORS
#include <immintrin.h>

// The last step of the distance, the sum of each entry's two 16-bit halves,
// also shifts it into place: both halves are multiplied by 2^SCAN_INDEX_BITS.
constexpr short DISTANCE_WEIGHT = 1 << SCAN_INDEX_BITS;

// A full table of 16 entries takes keys of distance << 4 | index, which fit
// in 16 bits, so that one minpos finds the nearest.
constexpr std::uint32_t SMALL_INDEX_BITS = 4;

// A 16-bit key of the lowest word as a key of SCAN_INDEX_BITS.
inline std::uint32_t wide_key(__m128i small_key) {
    const std::uint32_t key = static_cast<std::uint32_t>(_mm_cvtsi128_si32(small_key)) & 0xFFFF;
    return (key >> SMALL_INDEX_BITS) << SCAN_INDEX_BITS | (key & (SMALL_TABLE - 1));
}

// The RGBA copy, four pixels a lane: a 16-byte load holds their 12 bytes of
// each input. The colour bytes are spread into words with a zero top byte,
// the three alpha bytes of each pixel into three words whose sum is at most
// 765, and sum * 0xAAAB >> 17 is sum / 3 for every such sum. The multiply
// keeps the high 16 bits, so a shift by 23 puts the quotient in the top byte
// and the mask clears the bit below it.
alignas(16) inline const
    signed char SPREAD_COLORS[16] = {0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1};
alignas(16) inline const signed char GREY_BYTES[3][16] = {
    {0, -1, -1, -1, 3, -1, -1, -1, 6, -1, -1, -1, 9, -1, -1, -1},
    {1, -1, -1, -1, 4, -1, -1, -1, 7, -1, -1, -1, 10, -1, -1, -1},
    {2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1},
};
constexpr short THIRD = -0x5555;     // 0xAAAB
constexpr int TOP_BYTE = -0x1000000; // 0xFF000000

inline __m128i mask_of(const signed char (&bytes)[16]) {
    return _mm_load_si128(reinterpret_cast<const __m128i *>(bytes));
}
#endif

#ifdef PIXFUSE_WIDE_VECTORS
// The AVX2 copy, which also makes the last pixels of the AVX-512 one.
PIXFUSE_TARGET_AVX2 void copy_avx2(const unsigned char *rgb, const unsigned char *grey,
                                   unsigned char *out, std::size_t pixels);

// The least of sixteen 16-bit keys, in the lowest word.
PIXFUSE_TARGET_AVX2 inline __m128i least_small_key(__m256i keys) {
    return _mm_minpos_epu16(
        _mm_min_epu16(_mm256_castsi256_si128(keys), _mm256_extracti128_si256(keys, 1)));
}
#endif
