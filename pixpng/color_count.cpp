#include "color_count.h"

#include "workers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

namespace {
// One bit for each value of 3 bytes: 2 MiB, from calloc, so that the pages
// of a small image's few values are all it touches.
class Seen {
  public:
    Seen() : words_(static_cast<std::uint64_t *>(std::calloc(WORDS, sizeof(std::uint64_t)))) {
        if (!words_) {
            throw std::bad_alloc();
        }
    }

    // Whether value was new.
    bool add(std::uint32_t value) {
        std::uint64_t &word = words_[value >> 6];
        const std::uint64_t bit = std::uint64_t{1} << (value & 63);
        const bool added = (word & bit) == 0;
        word |= bit;
        return added;
    }

    void clear(std::uint32_t value) {
        words_[value >> 6] = 0;
    }

    void clear_all() {
        std::memset(words_.get(), 0, WORDS * sizeof(std::uint64_t));
    }

  private:
    static constexpr std::size_t WORDS = (std::size_t{1} << 24) / 64;
    struct Free {
        void operator()(std::uint64_t *words) const {
            std::free(words);
        }
    };
    std::unique_ptr<std::uint64_t[], Free> words_;
};

// The bytes after the first of a 4-byte pixel, as one value.
std::uint32_t last_three(const std::uint8_t *pixel) {
    return pixel[1] | std::uint32_t{pixel[2]} << 8 | std::uint32_t{pixel[3]} << 16;
}

std::uint32_t value_of(const std::uint8_t *bytes, unsigned count) {
    std::uint32_t value = 0;
    for (unsigned i = 0; i < count; ++i) {
        value |= std::uint32_t{bytes[i]} << (8 * i);
    }
    return value;
}

struct Run {
    const std::uint8_t *pixels;
    std::size_t count;
};

// The distinct values of the last three bytes of the 4-byte pixels of some
// runs, which share their first byte; leaves the set empty.
std::uint64_t count_group(Seen &seen, const std::vector<Run> &runs) {
    std::uint64_t colors = 0;
    std::size_t pixels = 0;
    for (const Run &run : runs) {
        for (std::size_t i = 0; i < run.count; ++i) {
            colors += seen.add(last_three(run.pixels + 4 * i)) ? 1 : 0;
        }
        pixels += run.count;
    }
    // Clearing the words touched is cheaper than the whole set only for a
    // small group.
    if (pixels < (std::size_t{1} << 16)) {
        for (const Run &run : runs) {
            for (std::size_t i = 0; i < run.count; ++i) {
                seen.clear(last_three(run.pixels + 4 * i));
            }
        }
    } else {
        seen.clear_all();
    }
    return colors;
}

// The sum of the counts of the 256 groups of pixels, shared among threads
// that each have a bit set of their own when the pixels are many.
std::uint64_t count_groups(std::size_t pixels,
                           const std::function<std::vector<Run>(unsigned group)> &runs_of) {
    constexpr std::size_t FEW_PIXELS = std::size_t{1} << 20;
    const unsigned workers = pixels < FEW_PIXELS ? 1 : worker_count();
    std::vector<Seen> seen(workers);
    std::vector<std::uint64_t> colors(workers, 0);
    share_out(256, workers, [&](std::size_t group, unsigned worker) {
        colors[worker] += count_group(seen[worker], runs_of(static_cast<unsigned>(group)));
    });
    std::uint64_t total = 0;
    for (std::uint64_t part : colors) {
        total += part;
    }
    return total;
}

// Pixels of 4 bytes: put in order of their first byte, in place (each pixel
// moves straight to the next free place of its group), then each group's
// other three bytes counted in the bit set.
std::uint64_t count_four_byte_pixels(std::uint8_t *pixels, std::size_t count) {
    std::size_t start[257] = {};
    for (std::size_t i = 0; i < count; ++i) {
        ++start[pixels[4 * i] + 1];
    }
    for (unsigned group = 1; group < 257; ++group) {
        start[group] += start[group - 1];
    }
    std::size_t next[256];
    std::copy(start, start + 256, next);
    for (unsigned group = 0; group < 256; ++group) {
        while (next[group] < start[group + 1]) {
            std::uint8_t *place = pixels + 4 * next[group];
            std::uint8_t carried[4];
            std::memcpy(carried, place, 4);
            // The pixel goes to its group, the one it displaces onward, until
            // one that belongs here comes back.
            while (carried[0] != group) {
                std::uint8_t *target = pixels + 4 * next[carried[0]]++;
                std::uint8_t displaced[4];
                std::memcpy(displaced, target, 4);
                std::memcpy(target, carried, 4);
                std::memcpy(carried, displaced, 4);
            }
            std::memcpy(place, carried, 4);
            ++next[group];
        }
    }
    return count_groups(count, [&](unsigned group) {
        return std::vector<Run>{{pixels + 4 * start[group], start[group + 1] - start[group]}};
    });
}
} // namespace

std::uint64_t count_colors(DecodedImage &image) {
    const std::size_t count = image.pixel_count();
    std::uint8_t *pixels = image.pixels.get();
    if (image.channels == 4) {
        return count_four_byte_pixels(pixels, count);
    }
    Seen seen;
    std::uint64_t colors = 0;
    for (std::size_t i = 0; i < count; ++i) {
        colors += seen.add(value_of(pixels + image.channels * i, image.channels)) ? 1 : 0;
    }
    return colors;
}

ColorStore::ColorStore(std::size_t pixels) : blocks_(pixels / BLOCK_PIXELS + 1 + 256) {
    // Untouched until filled: the pages of blocks never used cost nothing.
    store_.reset(static_cast<std::uint8_t *>(std::malloc(blocks_ * BLOCK_PIXELS * 4)));
    if (!store_) {
        throw std::bad_alloc();
    }
    for (std::uint32_t &filled : filled_) {
        filled = BLOCK_PIXELS;
    }
}

ColorStore::~ColorStore() = default;

void ColorStore::add(const std::uint8_t *pixels, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, pixels += 4) {
        const unsigned group = pixels[0];
        if (filled_[group] == BLOCK_PIXELS) {
            if (free_block_ == blocks_) {
                throw std::length_error("more pixels than the colour store was made for");
            }
            groups_[group].push_back(static_cast<std::uint32_t>(free_block_));
            next_[group] = store_.get() + free_block_ * BLOCK_PIXELS * 4;
            ++free_block_;
            filled_[group] = 0;
        }
        std::memcpy(next_[group], pixels, 4);
        next_[group] += 4;
        ++filled_[group];
    }
}

std::uint64_t ColorStore::count() const {
    return count_groups(free_block_ * BLOCK_PIXELS, [&](unsigned group) {
        std::vector<Run> runs;
        for (std::size_t k = 0; k < groups_[group].size(); ++k) {
            const bool last = k + 1 == groups_[group].size();
            runs.push_back({store_.get() + std::size_t{groups_[group][k]} * BLOCK_PIXELS * 4,
                            last ? filled_[group] : BLOCK_PIXELS});
        }
        return runs;
    });
}
