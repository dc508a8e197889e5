#include "rgba_copy.h"

#include "processor_features.h"

#include <cstdint>

#ifdef PIXFUSE_X86_VECTORS
#include <immintrin.h>
#endif

namespace {
// The alpha of a pixel: the mean of its three alpha bytes, rounded down.
std::uint8_t mean_of_three(const unsigned char *grey) {
    return static_cast<std::uint8_t>((grey[0] + grey[1] + grey[2]) / 3);
}

// The plain definition, which every kernel must match.
void copy_plain(const unsigned char *rgb, const unsigned char *grey, unsigned char *out,
                std::size_t pixels) {
    for (std::size_t i = 0; i < pixels; ++i) {
        out[4 * i] = rgb[3 * i];
        out[4 * i + 1] = rgb[3 * i + 1];
        out[4 * i + 2] = rgb[3 * i + 2];
        out[4 * i + 3] = mean_of_three(grey + 3 * i);
    }
}

#ifdef PIXFUSE_X86_VECTORS
// Four pixels a lane: a 16-byte load holds their 12 bytes of each input. The
// colour bytes are spread into words with a zero top byte, the three alpha
// bytes of each pixel into three words whose sum is at most 765, and
// sum * 0xAAAB >> 17 is sum / 3 for every such sum. The multiply keeps the
// high 16 bits, so a shift by 23 puts the quotient in the top byte and the
// mask clears the bit below it.
alignas(16) const
    signed char SPREAD_COLORS[16] = {0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1};
alignas(16) const signed char GREY_BYTES[3][16] = {
    {0, -1, -1, -1, 3, -1, -1, -1, 6, -1, -1, -1, 9, -1, -1, -1},
    {1, -1, -1, -1, 4, -1, -1, -1, 7, -1, -1, -1, 10, -1, -1, -1},
    {2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1},
};
constexpr short THIRD = -0x5555;     // 0xAAAB
constexpr int TOP_BYTE = -0x1000000; // 0xFF000000

__m128i mask_of(const signed char (&bytes)[16]) {
    return _mm_load_si128(reinterpret_cast<const __m128i *>(bytes));
}

__attribute__((target("ssse3"))) void copy_ssse3(const unsigned char *rgb,
                                                 const unsigned char *grey, unsigned char *out,
                                                 std::size_t pixels) {
    const __m128i spread = mask_of(SPREAD_COLORS);
    const __m128i first = mask_of(GREY_BYTES[0]);
    const __m128i second = mask_of(GREY_BYTES[1]);
    const __m128i third = mask_of(GREY_BYTES[2]);
    std::size_t i = 0;
    for (; 3 * i + 16 <= 3 * pixels; i += 4) {
        const __m128i colors = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rgb + 3 * i));
        const __m128i greys = _mm_loadu_si128(reinterpret_cast<const __m128i *>(grey + 3 * i));
        const __m128i sum = _mm_add_epi32(
            _mm_add_epi32(_mm_shuffle_epi8(greys, first), _mm_shuffle_epi8(greys, second)),
            _mm_shuffle_epi8(greys, third));
        const __m128i quotient = _mm_slli_epi32(_mm_mulhi_epu16(sum, _mm_set1_epi16(THIRD)), 23);
        const __m128i alpha = _mm_and_si128(quotient, _mm_set1_epi32(TOP_BYTE));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4 * i),
                         _mm_or_si128(_mm_shuffle_epi8(colors, spread), alpha));
    }
    copy_plain(rgb + 3 * i, grey + 3 * i, out + 4 * i, pixels - i);
}
#endif

#ifdef PIXFUSE_WIDE_VECTORS
// The same on eight pixels, two lanes of four, each lane loaded on its own.
#define COPY_AVX2 __attribute__((target("avx2")))

COPY_AVX2 __m256i wide_mask_of(const signed char (&bytes)[16]) {
    return _mm256_broadcastsi128_si256(mask_of(bytes));
}

COPY_AVX2 __m256i load_two_lanes(const unsigned char *bytes) {
    return _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(bytes + 12),
                               reinterpret_cast<const __m128i *>(bytes));
}

COPY_AVX2 void copy_avx2(const unsigned char *rgb, const unsigned char *grey, unsigned char *out,
                         std::size_t pixels) {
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
#endif
} // namespace

const RgbaCopyKernel RGBA_COPY_KERNELS[RGBA_COPY_KERNEL_COUNT] = {
    {"plain", always_available, copy_plain},
#ifdef PIXFUSE_X86_VECTORS
    {"ssse3", processor_has_ssse3, copy_ssse3},
#else
    {"ssse3", never_available, nullptr},
#endif
#ifdef PIXFUSE_WIDE_VECTORS
    {"avx2", processor_has_avx2, copy_avx2},
#else
    {"avx2", never_available, nullptr},
#endif
};

const RgbaCopyKernel *rgba_copy_kernel = fastest_available(RGBA_COPY_KERNELS);
