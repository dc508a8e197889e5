// The colour table that every pixel of a run passes through.
#pragma once

#include "pixfuse_files.h"

#include <cstddef>
#include <cstdint>

// Table capacities, which double as the output modes.
constexpr std::uint32_t CLUT_MODE_4BIT = 16;
constexpr std::uint32_t CLUT_MODE_8BIT = 256;
constexpr std::uint32_t CLUT_MODE_RGBA = 257;

// One more entry than an 8-bit index reaches, so a count of 257 means "more than 256".
constexpr std::uint32_t PALETTE_SIZE = 257;

extern RgbaPixel palette[PALETTE_SIZE];
extern std::uint32_t palette_count;
extern std::uint64_t merge_count;
extern std::uint32_t clut_mode;

// Empties the table, forgets all that its search has learnt and sets its
// capacity: a run, a test or a fuzz input starts from here.
void clear_color_table(std::uint32_t mode);

// Index of the entry that now stands for the pixel's colour: found, appended,
// or merged into the nearest entry once the table is full. -1 when no entry
// can take it (a capacity of 0).
int map_color(const RgbaPixel &pixel);

// map_color for each of count pixels in turn, 4 bytes each in the order of
// RgbaPixel, the index of each into indexes: the pieces of the indexed modes.
// Returns how many got an index before the first that got none; count when
// all did.
std::size_t map_colors(const unsigned char *pixels, std::size_t count, unsigned char *indexes);

// map_colors for a piece of the full table once pieces go whole: the 4-bit
// table scanned and merged whole for each pixel by the kernel's runs, and the
// 8-bit one through the near set of its last search in registers, or, once a
// piece has searched more than once in 16 pixels, by the kernel's whole run.
// The table must be full; map_colors hands them a piece after one that merged
// and changed colour in more than a quarter of its pixels, or searched so.
void map_colors_into_small_table(const unsigned char *pixels, std::size_t count,
                                 unsigned char *indexes);
void map_colors_into_large_table(const unsigned char *pixels, std::size_t count,
                                 unsigned char *indexes);

// map_color for each of count pixels laid out as for map_colors, as far as it
// can change the table, which only counts them: the RGBA mode's pixels.
void count_colors(const unsigned char *pixels, std::size_t count);

// The three ways into the table as a table of functions, so that the
// benchmark's builds can put a stand-in for the table's own search in place.
// The stand-in works on the names above; clear_color_table still clears them.
struct ColorLookup {
    int (*map_color)(const RgbaPixel &pixel);
    std::size_t (*map_colors)(const unsigned char *pixels, std::size_t count,
                              unsigned char *indexes);
    void (*count_colors)(const unsigned char *pixels, std::size_t count);
};

// Makes lookup the one that map_color, map_colors and count_colors use.
void use_color_lookup(const ColorLookup &lookup);

// map_colors and count_colors made of a call of map_color a pixel, for a
// stand-in that has only its own map_color.
std::size_t map_colors_one_by_one(const unsigned char *pixels, std::size_t count,
                                  unsigned char *indexes);
void count_colors_one_by_one(const unsigned char *pixels, std::size_t count);
