// The one pass over the colour table that map_color makes when it cannot
// answer otherwise: the nearest entry, which at distance 0 is the equal one,
// and how near the next one comes.
#pragma once

#include "color_table.h"

#include <cstdint>
#include <cstring>

// A key holds an entry's index in its low bits and its distance above them,
// so the smallest key is the nearest entry with the lowest index.
constexpr std::uint32_t SCAN_INDEX_BITS = 14;
constexpr std::uint32_t SCAN_INDEX_MASK = (1u << SCAN_INDEX_BITS) - 1;
constexpr std::uint32_t NO_KEY = ~0u;

// The four channels as one word, in the byte order of the table in memory.
inline std::uint32_t packed_color(const RgbaPixel &pixel) {
    std::uint32_t word;
    std::memcpy(&word, &pixel, sizeof word);
    return word;
}

// SSE2 is always there on x86-64.
#if defined(__GNUC__) && defined(__x86_64__)
#define SCAN_WITH_SSE2 1
#endif

// The distance between two colours in packed form.
#ifdef SCAN_WITH_SSE2
#include <emmintrin.h>
inline std::uint32_t color_distance(std::uint32_t a, std::uint32_t b) {
    const __m128i sums = _mm_sad_epu8(_mm_cvtsi32_si128(static_cast<int>(a)),
                                      _mm_cvtsi32_si128(static_cast<int>(b)));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(sums));
}
#else
std::uint32_t color_distance(std::uint32_t a, std::uint32_t b);
#endif

// The least key among the first count entries (at least 1) for the pixel.
// runner_up receives the least key of all the other entries, NO_KEY when
// there is none; it goes through memory, so that a caller who needs the
// nearest entry first does not wait for it.
std::uint32_t scan_nearest(const RgbaPixel *entries, std::uint32_t count, const RgbaPixel &pixel,
                           std::uint32_t &runner_up);

// Moves an entry halfway to the colour in every channel, rounded down, as one
// word, as the next scan reads it back.
void merge_entry(RgbaPixel *entries, std::uint32_t index, std::uint32_t color);

// scan_nearest, and then the nearest entry moved halfway to the pixel in
// every channel, rounded down; an equal entry stays as it is.
std::uint32_t scan_and_merge(RgbaPixel *entries, std::uint32_t count, const RgbaPixel &pixel,
                             std::uint32_t &runner_up);

// The ways of scanning, each on its own, so that tests can hold every way
// that this build and processor offer against a plain definition.
constexpr unsigned SCAN_PLAIN = 0;
constexpr unsigned SCAN_SSE2 = 1;
constexpr unsigned SCAN_AVX2 = 2;

bool scan_way_available(unsigned way);

// scan_nearest by the given way, which must be available.
std::uint32_t scan_nearest_by(unsigned way, const RgbaPixel *entries, std::uint32_t count,
                              const RgbaPixel &pixel, std::uint32_t &runner_up);

// scan_and_merge by the given way, which must be available.
std::uint32_t scan_and_merge_by(unsigned way, RgbaPixel *entries, std::uint32_t count,
                                const RgbaPixel &pixel, std::uint32_t &runner_up);
