// Every scan kernel, against a plain definition of its two results, the
// nearest entry and the runner-up, and of the merge into a table of 16: tables
// of every size from 1 to 257 entries, with full channel ranges, the extremes
// alone, and few values that give many ties. A kernel that this build or
// processor lacks is reported as skipped, by its name.
#include "color_scan.h"
#include "pixfuse_table_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

std::uint32_t key(const RgbaPixel &e, const RgbaPixel &p, std::uint32_t index) {
    const int distance = std::abs(e.red - p.red) + std::abs(e.green - p.green) +
                         std::abs(e.blue - p.blue) + std::abs(e.alpha - p.alpha);
    return static_cast<std::uint32_t>(distance) << SCAN_INDEX_BITS | index;
}

struct Keys {
    std::uint32_t nearest;
    std::uint32_t runner_up;
};

// The least key, and the least of all the others.
Keys expected_keys(const RgbaPixel *entries, const std::uint32_t *indexes, std::uint32_t count,
                   const RgbaPixel &p) {
    std::vector<std::uint32_t> keys;
    for (std::uint32_t i = 0; i < count; ++i) {
        keys.push_back(key(entries[i], p, indexes[i]));
    }
    std::sort(keys.begin(), keys.end());
    return Keys{keys[0], count > 1 ? keys[1] : NO_KEY};
}

struct Alphabet {
    std::string name;
    std::vector<int> values; // empty: every value 0 to 255
};

int pick(std::mt19937 &random, const Alphabet &alphabet) {
    if (alphabet.values.empty()) {
        return static_cast<int>(random() % 256);
    }
    return alphabet.values[random() % alphabet.values.size()];
}

RgbaPixel random_pixel(std::mt19937 &random, const Alphabet &alphabet) {
    return px(pick(random, alphabet), pick(random, alphabet), pick(random, alphabet),
              pick(random, alphabet));
}

const Alphabet ALPHABETS[] = {
    {"full_range", {}},
    {"extremes", {0, 255}},
    {"few_values", {10, 11, 12, 14}},
};

// The index words of a table: in the table's own order, or shuffled, as the
// kernels may be given any distinct ones.
void fill_indexes(std::mt19937 &random, bool shuffled, std::uint32_t (&indexes)[PALETTE_SIZE]) {
    std::copy(std::begin(ENTRY_INDEXES), std::end(ENTRY_INDEXES), indexes);
    if (shuffled) {
        std::shuffle(std::begin(indexes), std::end(indexes), random);
    }
}

class Kernel : public ::testing::TestWithParam<std::uint32_t> {
  protected:
    void SetUp() override {
        if (!kernel().available()) {
            GTEST_SKIP() << kernel().name << " is not offered by this build or processor";
        }
    }
    const ScanKernel &kernel() const {
        return SCAN_KERNELS[GetParam()];
    }
};

// Tables of every size from 1 to 257 entries, starting on any word of memory.
TEST_P(Kernel, NearestAgreesWithThePlainDefinition) {
    std::mt19937 random(GetParam() + 1);
    RgbaPixel memory[PALETTE_SIZE + 3];
    std::uint32_t indexes[PALETTE_SIZE];
    for (const Alphabet &alphabet : ALPHABETS) {
        for (std::uint32_t count = 1; count <= PALETTE_SIZE; ++count) {
            RgbaPixel *const entries = memory + count % 4;
            for (RgbaPixel &e : memory) {
                e = random_pixel(random, alphabet);
            }
            fill_indexes(random, count % 2 == 0, indexes);
            for (int k = 0; k < 40; ++k) {
                // Every fourth pixel is a copy of an entry, which must be found at distance 0.
                const RgbaPixel pixel =
                    k % 4 == 0 ? entries[random() % count] : random_pixel(random, alphabet);
                std::uint32_t runner_up = 0;
                const std::uint32_t nearest =
                    kernel().nearest(entries, indexes, count, packed_color(pixel), runner_up);
                const Keys expected = expected_keys(entries, indexes, count, pixel);
                ASSERT_EQ(nearest, expected.nearest)
                    << alphabet.name << ", " << count << " entries, pixel " << pixel;
                ASSERT_EQ(runner_up, expected.runner_up)
                    << alphabet.name << ", " << count << " entries, pixel " << pixel;
            }
        }
    }
}

// The nearest of the 16 entries, the lowest index among equals, moves halfway
// to the pixel; every other entry, also beyond the table, stays. Each table
// takes a run of pixels, so that every scan sees the merges before it.
TEST_P(Kernel, MergesIntoTheNearestOfSixteen) {
    std::mt19937 random(GetParam() + 7);
    alignas(64) RgbaPixel entries[PALETTE_SIZE];
    RgbaPixel expected[PALETTE_SIZE];
    for (const Alphabet &alphabet : ALPHABETS) {
        for (int table = 0; table < 50; ++table) {
            for (RgbaPixel &e : entries) {
                e = random_pixel(random, alphabet);
            }
            std::copy(std::begin(entries), std::end(entries), expected);
            for (int k = 0; k < 100; ++k) {
                const RgbaPixel pixel =
                    k % 4 == 0 ? entries[random() % SMALL_TABLE] : random_pixel(random, alphabet);
                const Keys keys = expected_keys(expected, ENTRY_INDEXES, SMALL_TABLE, pixel);
                RgbaPixel &e = expected[keys.nearest & SCAN_INDEX_MASK];
                e = px((e.red + pixel.red) / 2, (e.green + pixel.green) / 2,
                       (e.blue + pixel.blue) / 2, (e.alpha + pixel.alpha) / 2);
                std::uint32_t runner_up = 0;
                ASSERT_EQ(kernel().merge_small(entries, packed_color(pixel), runner_up),
                          keys.nearest)
                    << alphabet.name << ", table " << table << ", pixel " << pixel;
                ASSERT_EQ(runner_up, keys.runner_up)
                    << alphabet.name << ", table " << table << ", pixel " << pixel;
                ASSERT_TRUE(std::equal(std::begin(entries), std::end(entries), expected))
                    << alphabet.name << ", table " << table << ", pixel " << pixel;
            }
        }
    }
}

// A run of pixels gives each the index and the merge that merge_small gives it
// on its own, by both ways of making a run: runs of every length up to 60,
// with repeated pixels, copies of entries and pixels one short of an entry,
// so that merges change nothing, move the entry the pixel before chose, or
// tie, and stretches of pixels near one entry, which choose it pixel after
// pixel until another takes over.
TEST_P(Kernel, MergesARunAsPixelByPixel) {
    std::mt19937 random(GetParam() + 11);
    alignas(64) RgbaPixel start[PALETTE_SIZE];
    RgbaPixel expected[PALETTE_SIZE];
    for (const Alphabet &alphabet : ALPHABETS) {
        for (std::size_t length = 0; length <= 60; ++length) {
            for (RgbaPixel &e : start) {
                e = random_pixel(random, alphabet);
            }
            std::copy(std::begin(start), std::end(start), expected);
            std::vector<RgbaPixel> pixels;
            RgbaPixel anchor = start[0];
            for (std::size_t k = 0; k < length; ++k) {
                const unsigned kind = random() % 6;
                RgbaPixel pixel = random_pixel(random, alphabet);
                if (kind == 0 && k > 0) {
                    pixel = pixels.back();
                } else if (kind == 1) {
                    pixel = start[random() % SMALL_TABLE];
                    pixel.green = static_cast<std::uint8_t>(pixel.green + k % 2);
                } else if (kind >= 2 && kind <= 4) {
                    if (random() % 8 == 0) {
                        anchor = start[random() % SMALL_TABLE];
                    }
                    pixel = anchor;
                    pixel.red = static_cast<std::uint8_t>(pixel.red + random() % 3);
                    pixel.blue = static_cast<std::uint8_t>(pixel.blue - random() % 3);
                }
                pixels.push_back(pixel);
            }
            std::vector<unsigned char> want_indexes;
            std::uint64_t want_merges = 0;
            for (const RgbaPixel &pixel : pixels) {
                std::uint32_t runner_up = 0;
                const std::uint32_t nearest =
                    SCAN_KERNELS[0].merge_small(expected, packed_color(pixel), runner_up);
                want_indexes.push_back(static_cast<unsigned char>(nearest & SCAN_INDEX_MASK));
                want_merges += nearest >> SCAN_INDEX_BITS != 0;
            }
            std::vector<unsigned char> bytes(4 * length);
            for (std::size_t k = 0; k < length; ++k) {
                std::memcpy(&bytes[4 * k], &pixels[k], 4);
            }
            for (const auto run : {kernel().merge_small_run, kernel().merge_small_steady_run}) {
                const char *const way =
                    run == kernel().merge_small_run ? "merge_small_run" : "merge_small_steady_run";
                alignas(64) RgbaPixel entries[PALETTE_SIZE];
                std::copy(std::begin(start), std::end(start), entries);
                std::vector<unsigned char> indexes(length, 0xEE);
                const std::uint64_t merges = run(entries, bytes.data(), length, indexes.data());
                ASSERT_EQ(indexes, want_indexes)
                    << way << ", " << alphabet.name << ", " << length << " pixels";
                ASSERT_EQ(merges, want_merges)
                    << way << ", " << alphabet.name << ", " << length << " pixels";
                ASSERT_TRUE(std::equal(std::begin(entries), std::end(entries), expected))
                    << way << ", " << alphabet.name << ", " << length << " pixels";
            }
        }
    }
}

// Only the entries below the count take part, whatever lies beyond them.
TEST_P(Kernel, IgnoresEntriesBeyondTheCount) {
    RgbaPixel entries[PALETTE_SIZE];
    for (RgbaPixel &e : entries) {
        e = px(7, 7, 7, 7);
    }
    for (std::uint32_t count = 1; count < PALETTE_SIZE; ++count) {
        for (std::uint32_t i = 0; i < count; ++i) {
            entries[i] = px(200, 200, 200, 200);
        }
        std::uint32_t runner_up = 0;
        EXPECT_EQ(kernel().nearest(entries, ENTRY_INDEXES, count, packed_color(px(7, 7, 7, 7)),
                                   runner_up),
                  (4u * 193) << SCAN_INDEX_BITS)
            << count << " entries";
        EXPECT_EQ(runner_up, count > 1 ? (4u * 193) << SCAN_INDEX_BITS | 1 : NO_KEY)
            << count << " entries";
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, Kernel, ::testing::Range(0u, SCAN_KERNEL_COUNT),
                         [](const auto &info) {
                             return std::string(SCAN_KERNELS[info.param].name);
                         });

TEST(ColorDistance, SumsTheFourChannels) {
    const struct {
        RgbaPixel a, b;
        std::uint32_t distance;
    } table[] = {
        {px(0, 0, 0, 0), px(0, 0, 0, 0), 0},
        {px(255, 255, 255, 255), px(0, 0, 0, 0), 1020},
        {px(0, 0, 0, 0), px(255, 255, 255, 255), 1020},
        {px(10, 20, 30, 40), px(11, 18, 33, 36), 1 + 2 + 3 + 4},
        {px(0, 0, 0, 200), px(0, 0, 0, 0), 200},
        {px(7, 0, 0, 0), px(0, 9, 0, 0), 16},
    };
    for (const auto &row : table) {
        EXPECT_EQ(color_distance(packed_color(row.a), packed_color(row.b)), row.distance)
            << row.a << " to " << row.b;
    }
}

} // namespace
