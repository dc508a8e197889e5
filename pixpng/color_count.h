// The number of distinct colours of an image, counted without a second copy
// of its pixels.
#pragma once

#include "decode.h"

#include <cstdint>
#include <memory>
#include <vector>

// The number of distinct RGBA values among the pixels. Reorders the pixels
// in place: a colour is its bytes, and the expansion to RGBA gives distinct
// bytes distinct colours.
std::uint64_t count_colors(DecodedImage &image);

// Pixels of 4 bytes given as they are decoded, grouped by their first byte
// into blocks of one allocation of their size (and a block for each group),
// then counted as count_colours counts.
class ColorStore {
  public:
    explicit ColorStore(std::size_t pixels);
    ~ColorStore();
    ColorStore(const ColorStore &) = delete;
    ColorStore &operator=(const ColorStore &) = delete;

    void add(const std::uint8_t *pixels, std::size_t count);
    std::uint64_t count() const;

  private:
    static constexpr std::uint32_t BLOCK_PIXELS = 4096;
    PixelBytes store_;
    std::size_t free_block_ = 0;
    std::size_t blocks_ = 0;
    // Each group's blocks, the last one filling.
    std::vector<std::uint32_t> groups_[256];
    std::uint32_t filled_[256];
    std::uint8_t *next_[256] = {};
};
