// map_color: exact search, append, nearest entry with the lowest index on a
// tie, and the merge that rounds down.
#include "pixfuse_table_fixture.h"

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Distinct entries kept far from every pixel the cases map: alpha 128 to 255.
RgbaPixel filler(int k) {
    return px(0, 0, k / 128, 255 - k % 128);
}

struct Step {
    RgbaPixel pixel;
    int index;             // expected result
    RgbaPixel entry_after; // expected entry at that index afterwards
};

struct MapCase {
    std::string name;
    std::uint32_t mode;
    int filled;                                       // entries appended before the steps
    std::vector<std::pair<int, RgbaPixel>> overrides; // fillers replaced by these colours
    std::vector<Step> steps;
    std::uint32_t count_after;
    std::uint32_t merges_after;
};

// Names the case in failure messages instead of a byte dump.
void PrintTo(const MapCase &c, std::ostream *out) {
    *out << c.name;
}

std::vector<RgbaPixel> first_entries(const MapCase &c) {
    std::vector<RgbaPixel> entries;
    for (int k = 0; k < c.filled; ++k) {
        entries.push_back(filler(k));
    }
    for (const auto &[index, color] : c.overrides) {
        entries[index] = color;
    }
    return entries;
}

std::vector<Step> repeat(RgbaPixel pixel, int index, std::vector<RgbaPixel> entries_after) {
    std::vector<Step> steps;
    for (RgbaPixel entry : entries_after) {
        steps.push_back(Step{pixel, index, entry});
    }
    return steps;
}

const MapCase MAP_CASES[] = {
    {"first_pixel_is_entry_0", CLUT_MODE_8BIT, 0, {}, {{px(9, 8, 7, 6), 0, px(9, 8, 7, 6)}}, 1, 0},
    {"exact_hit_in_full_table_changes_nothing",
     CLUT_MODE_4BIT,
     16,
     {},
     {{filler(5), 5, filler(5)}, {filler(15), 15, filler(15)}},
     16,
     0},
    {"alpha_alone_makes_a_new_colour",
     CLUT_MODE_4BIT,
     0,
     {},
     {{px(1, 2, 3, 4), 0, px(1, 2, 3, 4)},
      {px(1, 2, 3, 5), 1, px(1, 2, 3, 5)},
      {px(1, 2, 3, 4), 0, px(1, 2, 3, 4)}},
     2,
     0},
    // Red 0, 10, ..., 150: the 17th colour, red 157, is nearest to entry 15.
    {"seventeenth_colour_in_4bit_mode_is_merged",
     CLUT_MODE_4BIT,
     16,
     {{0, px(0, 0, 0, 0)},
      {1, px(10, 0, 0, 0)},
      {2, px(20, 0, 0, 0)},
      {3, px(30, 0, 0, 0)},
      {4, px(40, 0, 0, 0)},
      {5, px(50, 0, 0, 0)},
      {6, px(60, 0, 0, 0)},
      {7, px(70, 0, 0, 0)},
      {8, px(80, 0, 0, 0)},
      {9, px(90, 0, 0, 0)},
      {10, px(100, 0, 0, 0)},
      {11, px(110, 0, 0, 0)},
      {12, px(120, 0, 0, 0)},
      {13, px(130, 0, 0, 0)},
      {14, px(140, 0, 0, 0)},
      {15, px(150, 0, 0, 0)}},
     {{px(157, 0, 0, 0), 15, px(153, 0, 0, 0)}},
     16,
     1},
    {"tie_between_3_and_9_goes_to_3",
     CLUT_MODE_4BIT,
     16,
     {{3, px(100, 0, 0, 0)}, {9, px(110, 0, 0, 0)}},
     {{px(105, 0, 0, 0), 3, px(102, 0, 0, 0)}, {px(110, 0, 0, 0), 9, px(110, 0, 0, 0)}},
     16,
     1},
    // Without alpha in the distance entry 3 would be an exact colour match.
    {"alpha_counts_in_the_distance",
     CLUT_MODE_4BIT,
     16,
     {{3, px(52, 0, 0, 10)}, {9, px(55, 0, 0, 2)}},
     {{px(52, 0, 0, 2), 9, px(53, 0, 0, 2)}},
     16,
     1},
    {"merge_rounds_down_in_every_channel",
     CLUT_MODE_4BIT,
     16,
     {{7, px(10, 0, 255, 100)}},
     {{px(13, 255, 254, 100), 7, px(11, 127, 254, 100)}},
     16,
     1},
    {"merge_from_below_stops_one_short",
     CLUT_MODE_4BIT,
     16,
     {{3, px(0, 0, 0, 0)}},
     repeat(px(3, 0, 0, 0), 3, {px(1, 0, 0, 0), px(2, 0, 0, 0), px(2, 0, 0, 0), px(2, 0, 0, 0)}),
     16,
     4},
    {"merge_from_above_reaches_the_colour",
     CLUT_MODE_4BIT,
     16,
     {{3, px(5, 0, 0, 0)}},
     repeat(px(3, 0, 0, 0), 3, {px(4, 0, 0, 0), px(3, 0, 0, 0), px(3, 0, 0, 0), px(3, 0, 0, 0)}),
     16,
     2},
    // Entry 255 is (0, 0, 1, 128): distance 9; entry 127, (0, 0, 0, 128), is 10 away.
    {"colour_258_in_rgba_mode_is_merged",
     CLUT_MODE_RGBA,
     257,
     {},
     {{px(9, 0, 1, 128), 255, px(4, 0, 1, 128)}},
     257,
     1},
    // Entry 133 is (0, 0, 1, 250): distance 2; entry 5, (0, 0, 0, 250), is 3 away.
    {"full_8bit_table_merges_instead_of_appending",
     CLUT_MODE_8BIT,
     256,
     {},
     {{px(0, 0, 3, 250), 133, px(0, 0, 2, 250)}},
     256,
     1},
    {"capacity_0_gives_minus_1", 0, 0, {}, {{px(1, 1, 1, 1), -1, {}}}, 0, 0},
};

class MapColorTest : public ColorTableTest<MapCase> {};

TEST_P(MapColorTest, ResultsTableAndCounters) {
    const MapCase &c = GetParam();
    clear_color_table(c.mode);
    const std::vector<RgbaPixel> entries = first_entries(c);
    for (std::size_t k = 0; k < entries.size(); ++k) {
        ASSERT_EQ(map_color(entries[k]), static_cast<int>(k)) << "appending entry " << k;
    }
    ASSERT_EQ(merge_count, 0u);
    for (std::size_t s = 0; s < c.steps.size(); ++s) {
        const Step &step = c.steps[s];
        EXPECT_EQ(map_color(step.pixel), step.index) << "step " << s;
        if (step.index >= 0) {
            EXPECT_EQ(palette[step.index], step.entry_after) << "step " << s;
        }
    }
    EXPECT_EQ(palette_count, c.count_after);
    EXPECT_EQ(merge_count, c.merges_after);
    // Entries beyond the count stay zero.
    for (std::uint32_t i = palette_count; i < PALETTE_SIZE; ++i) {
        ASSERT_EQ(palette[i], px(0, 0, 0, 0)) << "entry " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MapColorTest, ::testing::ValuesIn(MAP_CASES),
                         [](const auto &info) { return info.param.name; });

// The RGBA count while the table has room: every new colour is appended
// once, whatever the count has seen before the table was last cleared, and
// also where a colour's own bytes are those that mark an empty place in what
// the count remembers (colour 0, and colour 1 beside one that shares its
// place). CLEAR in a sequence empties the table for the RGBA mode, CLEAR_8BIT
// for the 8-bit mode, which counts too when asked to.
constexpr std::uint32_t CLEAR = 0x01020304;
constexpr std::uint32_t CLEAR_8BIT = 0x05060708;
// A colour whose hash is that of colour 0 (its product with the hash's
// multiplier is 1).
constexpr std::uint32_t HASHES_AS_ZERO = 0x0E8B2F51;

struct CountCase {
    std::string name;
    std::vector<std::uint32_t> colors; // as packed words
    std::vector<std::uint32_t> counts; // palette_count after each
};

void PrintTo(const CountCase &c, std::ostream *out) {
    *out << c.name;
}

const std::vector<CountCase> COUNT_CASES = {
    {"colour_0_first", {0, 0, 5, 0}, {1, 1, 2, 2}},
    {"colour_0_after_others", {7, 9, 0, 7, 0}, {1, 2, 3, 3, 3}},
    {"colours_of_the_empty_marks", {HASHES_AS_ZERO, 1, 0, 1, HASHES_AS_ZERO}, {1, 2, 3, 3, 3}},
    {"counted_again_after_clearing", {5, 6, CLEAR, 6, 5, 6}, {1, 2, 0, 1, 2, 2}},
    {"colour_0_after_clearing", {0, CLEAR, 3, 0}, {1, 0, 1, 2}},
    {"counted_in_another_mode", {5, 6, CLEAR_8BIT, 6, 5, 6, CLEAR, 5}, {1, 2, 0, 1, 2, 2, 0, 1}},
};

class CountColorsTest : public ColorTableTest<CountCase> {};

TEST_P(CountColorsTest, AppendsEachNewColourOnce) {
    const CountCase &c = GetParam();
    static_assert(HASHES_AS_ZERO * 0x9E3779B1u == 1u, "the colour hashes as colour 0 does");
    clear_color_table(CLUT_MODE_RGBA);
    for (std::size_t i = 0; i < c.colors.size(); ++i) {
        if (c.colors[i] == CLEAR) {
            clear_color_table(CLUT_MODE_RGBA);
        } else if (c.colors[i] == CLEAR_8BIT) {
            clear_color_table(CLUT_MODE_8BIT);
        } else {
            unsigned char bytes[4];
            std::memcpy(bytes, &c.colors[i], sizeof bytes);
            count_colors(bytes, 1);
        }
        ASSERT_EQ(palette_count, c.counts[i]) << "after colour " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CountColorsTest, ::testing::ValuesIn(COUNT_CASES),
                         [](const auto &info) { return info.param.name; });

} // namespace
