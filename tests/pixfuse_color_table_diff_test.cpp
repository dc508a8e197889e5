// map_color against the literal two linear scans: the same pixel sequences go
// to both, in every capacity and with every scan kernel that the processor
// has, and every result, the counters and the final table must agree.
#include "literal_color_table.h"
#include "pixfuse_table_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct Sequence {
    std::string name;
    std::uint32_t length;
    // The pixel at position i; random is the sequence's own generator.
    RgbaPixel (*pixel)(std::mt19937 &random, std::uint32_t i);
    bool fills_every_capacity; // more distinct colours than 257, so merges happen in each
};

// Names the sequence in failure messages instead of a byte dump.
void PrintTo(const Sequence &sequence, std::ostream *out) {
    *out << sequence.name;
}

int below(std::mt19937 &random, int limit) {
    return static_cast<int>(random() % static_cast<unsigned>(limit));
}

// Twenty colours: the 4-bit table fills and merges, the larger ones only find.
RgbaPixel few_colors(std::mt19937 &random, std::uint32_t) {
    const int k = below(random, 20);
    return px(k * 13, 255 - k * 11, k * k, k < 10 ? 255 : 128);
}

RgbaPixel many_colors(std::mt19937 &random, std::uint32_t) {
    return px(below(random, 256), below(random, 256), below(random, 256), below(random, 256));
}

// Even values only: pixels halfway between entries tie, and merges give odd ones.
RgbaPixel ties(std::mt19937 &random, std::uint32_t) {
    return px(2 * below(random, 5), 2 * below(random, 5), 2 * below(random, 5),
              2 * below(random, 5));
}

// Neighbouring values: merges keep landing next to other entries.
RgbaPixel close_colors(std::mt19937 &random, std::uint32_t) {
    return px(100 + below(random, 5), 100 + below(random, 5), 100 + below(random, 5),
              100 + below(random, 5));
}

// Gradients with noise, as in a photo: nearly every pixel is merged once full.
RgbaPixel gradient(std::mt19937 &random, std::uint32_t i) {
    const int x = static_cast<int>(i % 300);
    const int y = static_cast<int>(i / 300);
    return px((x + below(random, 9)) % 256, (y * 3 + below(random, 9)) % 256,
              (x + y + below(random, 5)) % 256, 255 - below(random, 3));
}

// Runs of one colour, which walk a merged entry towards it step by step.
RgbaPixel runs(std::mt19937 &random, std::uint32_t i) {
    static RgbaPixel current;
    if (i % 6 == 0 || below(random, 3) == 0) {
        current = px(below(random, 8) * 30, below(random, 8) * 30, below(random, 8) * 30,
                     255 - below(random, 8) * 30);
    }
    return current;
}

// A fixed set of random RGBA colours, drawn at the start of the sequence,
// which every pixel picks from at random.
template <int COLORS> RgbaPixel random_palette(std::mt19937 &random, std::uint32_t i) {
    static RgbaPixel colors[COLORS];
    if (i == 0) {
        for (RgbaPixel &color : colors) {
            color = many_colors(random, i);
        }
    }
    return colors[below(random, COLORS)];
}

// Pixels of the two images below, row by row.
constexpr int IMAGE_SIDE = 160;
constexpr std::uint32_t IMAGE_PIXELS = IMAGE_SIDE * IMAGE_SIDE;

// Flat colour bands under a round alpha mask with a soft edge, so that nearly
// all the colours lie in the thin edge.
RgbaPixel sprite(std::mt19937 &random, std::uint32_t i) {
    constexpr int BANDS = 40;
    static RgbaPixel bands[BANDS];
    if (i == 0) {
        for (RgbaPixel &band : bands) {
            band = px(below(random, 256), below(random, 256), below(random, 256), 0);
        }
    }
    const int x = static_cast<int>(i % IMAGE_SIDE) - IMAGE_SIDE / 2;
    const int y = static_cast<int>(i / IMAGE_SIDE) - IMAGE_SIDE / 2;
    const double edge = (IMAGE_SIDE * 0.45 - std::sqrt(static_cast<double>(x * x + y * y))) / 6;
    const RgbaPixel band = bands[(y + IMAGE_SIDE / 2) * BANDS / IMAGE_SIDE];
    return px(band.red, band.green, band.blue,
              static_cast<int>(255 * std::fmin(1.0, std::fmax(0.0, edge))));
}

// A smooth field with noise of 0 to 7 on every channel, opaque.
RgbaPixel noisy_field(std::mt19937 &random, std::uint32_t i) {
    const double x = static_cast<double>(i % IMAGE_SIDE) / IMAGE_SIDE;
    const double y = static_cast<double>(i / IMAGE_SIDE) / IMAGE_SIDE;
    const int red = static_cast<int>(127 + 120 * std::sin(6 * x + 2 * y));
    const int green = static_cast<int>(127 + 120 * std::cos(4 * y - 3 * x));
    const int blue = static_cast<int>(127 + 120 * std::sin(5 * (x + y)));
    return px(red + below(random, 8), green + below(random, 8), blue + below(random, 8), 255);
}

const Sequence SEQUENCES[] = {
    {"few_colors", 4000, few_colors, false},
    {"many_colors", 4000, many_colors, true},
    {"ties", 6000, ties, true},
    {"close_colors", 6000, close_colors, true},
    {"gradient", 20000, gradient, true},
    {"runs", 6000, runs, true},
    {"random_16_colors", 4000, random_palette<16>, false},
    {"random_256_colors", 8000, random_palette<256>, false},
    {"sprite", IMAGE_PIXELS, sprite, true},
    {"noisy_field", IMAGE_PIXELS, noisy_field, true},
};

// An empty table of the literal scans' own, of the given capacity.
struct LiteralScans {
    explicit LiteralScans(std::uint32_t capacity) : table{entries, count, merges, capacity} {}
    LiteralScans(const LiteralScans &) = delete;
    LiteralScans &operator=(const LiteralScans &) = delete;
    RgbaPixel entries[PALETTE_SIZE] = {};
    std::uint32_t count = 0;
    std::uint64_t merges = 0;
    const LiteralTable table;
};

// A piece of one pixel, as the pixel loop hands pixels over: a cache hit and
// the colour answered last are asked before any search.
int map_in_a_piece(const RgbaPixel &pixel) {
    unsigned char bytes[4];
    std::memcpy(bytes, &pixel, 4);
    unsigned char index = 0;
    return map_colors(bytes, 1, &index) == 1 ? index : -1;
}

const std::uint32_t CAPACITIES[] = {CLUT_MODE_4BIT, CLUT_MODE_8BIT, CLUT_MODE_RGBA};

using DiffCase = std::tuple<Sequence, std::uint32_t, std::size_t>;

// Names the case in failure messages; each failed check names its pixel or entry.
void PrintTo(const DiffCase &c, std::ostream *out) {
    PrintTo(std::get<0>(c), out);
    *out << " in a table of " << std::get<1>(c) << " entries, by the "
         << kernel_name(std::get<2>(c)) << " kernel";
}

class MapColorAgainstLiteral : public KernelTableTest<DiffCase, 2> {};

TEST_P(MapColorAgainstLiteral, SameResultsAndTable) {
    const Sequence &sequence = std::get<0>(GetParam());
    const std::uint32_t capacity = std::get<1>(GetParam());
    clear_color_table(capacity);
    LiteralScans literal(capacity);

    std::mt19937 random(12345);
    for (std::uint32_t i = 0; i < sequence.length; ++i) {
        const RgbaPixel pixel = sequence.pixel(random, i);
        // Once the table of an indexed mode is full the pixel loop may hand it
        // whole pieces, before and after single pixels: now and then a few
        // go so, up to 5 pixels for 16 entries and 40 for 256, straight to
        // the runs or through map_colors, which takes them whole or not.
        if (capacity != CLUT_MODE_RGBA && palette_count == capacity && i % 7 == 3) {
            constexpr std::uint32_t LONGEST = 40;
            const std::uint32_t longest = capacity == CLUT_MODE_4BIT ? 5 : LONGEST;
            const std::uint32_t count = std::min(1 + i % longest, sequence.length - i);
            unsigned char bytes[4 * LONGEST];
            int expected[LONGEST];
            for (std::uint32_t k = 0; k < count; ++k) {
                const RgbaPixel next = k == 0 ? pixel : sequence.pixel(random, i + k);
                std::memcpy(bytes + 4 * k, &next, 4);
                expected[k] = literal_map_color(literal.table, next);
            }
            unsigned char indexes[LONGEST];
            if (i / 7 % 2 == 1) {
                ASSERT_EQ(map_colors(bytes, count, indexes), count) << "piece at pixel " << i;
            } else if (capacity == CLUT_MODE_4BIT) {
                map_colors_into_small_table(bytes, count, indexes);
            } else {
                map_colors_into_large_table(bytes, count, indexes);
            }
            for (std::uint32_t k = 0; k < count; ++k) {
                ASSERT_EQ(indexes[k], expected[k]) << "pixel " << i + k << " in a piece";
            }
            ASSERT_EQ(palette_count, literal.count) << "piece at pixel " << i;
            ASSERT_EQ(merge_count, literal.merges) << "piece at pixel " << i;
            i += count - 1;
            continue;
        }
        // The RGBA mode counts by the cache alone while the table has room and
        // calls map_color where it says no: a colour it took for one in the
        // table would leave the count behind the literal scans'.
        unsigned char bytes[4];
        std::memcpy(bytes, &pixel, 4);
        if (capacity == CLUT_MODE_RGBA && palette_count < capacity && i % 3 == 1) {
            literal_map_color(literal.table, pixel);
            count_colors(bytes, 1);
            ASSERT_EQ(palette_count, literal.count) << "pixel " << i << ", " << pixel;
            continue;
        }
        const int expected = literal_map_color(literal.table, pixel);
        // The indexed modes hand their pixels over in pieces, the pixel at a
        // block boundary by map_color: both are checked, mixed so that each
        // follows itself and the other, as a repeated colour may. The RGBA
        // mode, whose indexes reach 256, calls map_color alone.
        const int index =
            i % 3 == 0 || capacity == CLUT_MODE_RGBA ? map_color(pixel) : map_in_a_piece(pixel);
        ASSERT_EQ(index, expected) << "pixel " << i << ", " << pixel;
        ASSERT_EQ(palette_count, literal.count) << "pixel " << i;
        ASSERT_EQ(merge_count, literal.merges) << "pixel " << i;
    }
    for (std::uint32_t k = 0; k < PALETTE_SIZE; ++k) {
        ASSERT_EQ(palette[k], literal.entries[k]) << "entry " << k;
    }
    // The cache in map_color relies on this: merges never make two entries equal.
    for (std::uint32_t k = 1; k < literal.count; ++k) {
        for (std::uint32_t j = 0; j < k; ++j) {
            ASSERT_FALSE(literal.entries[j] == literal.entries[k]) << "entries " << j << ", " << k;
        }
    }
    if (sequence.fills_every_capacity) {
        EXPECT_EQ(literal.count, capacity);
        EXPECT_GT(literal.merges, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, MapColorAgainstLiteral,
                         ::testing::Combine(::testing::ValuesIn(SEQUENCES),
                                            ::testing::ValuesIn(CAPACITIES),
                                            ::testing::ValuesIn(kernels_to_test())),
                         [](const auto &info) {
                             return std::get<0>(info.param).name + "_" +
                                    std::to_string(std::get<1>(info.param)) + "_" +
                                    kernel_name(std::get<2>(info.param));
                         });

// What map_color learns about a full table must not outlive it: after the
// table is cleared and filled anew, the first merge still goes to the entry
// that is nearest now. In the first run entry 0 is nearest to the merged
// colour by far; in the second, entry 0 lies 7 away and entry 1 only 1.
struct Refill {
    std::vector<RgbaPixel> first_entries; // the rest of the 16 lie far away
    RgbaPixel merged;
};

// Each of these on every kernel, as the sequences above.
using OnKernel = std::tuple<std::size_t>;

std::string kernel_of(const ::testing::TestParamInfo<OnKernel> &info) {
    return kernel_name(std::get<0>(info.param));
}

class MapColorAfterClearing : public KernelTableTest<OnKernel, 0> {};

TEST_P(MapColorAfterClearing, ForgetsTheOldTable) {
    const Refill refills[] = {
        {{px(0, 0, 0, 0)}, px(1, 0, 0, 0)},
        {{px(10, 0, 0, 0), px(2, 0, 0, 0)}, px(3, 0, 0, 0)},
    };
    for (const Refill &refill : refills) {
        clear_color_table(CLUT_MODE_4BIT);
        LiteralScans literal(CLUT_MODE_4BIT);
        std::vector<RgbaPixel> pixels = refill.first_entries;
        while (pixels.size() < CLUT_MODE_4BIT) {
            pixels.push_back(px(255, 255, 255, static_cast<int>(pixels.size())));
        }
        pixels.push_back(refill.merged);
        for (const RgbaPixel &pixel : pixels) {
            ASSERT_EQ(map_color(pixel), literal_map_color(literal.table, pixel)) << pixel;
        }
        EXPECT_EQ(merge_count, 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, MapColorAfterClearing,
                         ::testing::Combine(::testing::ValuesIn(kernels_to_test())), kernel_of);

// A piece handed to the full 4-bit table may move an entry nearer to the
// colour that map_color answered before it than the entry that answered it,
// so the next pixel of that colour must not get the old answer again. Tables
// of 16 entries on a coarse grid, a colour, then a piece of one to three
// pixels near it, and the colour again, many times over.
class MapColorAfterAPiece : public KernelTableTest<OnKernel, 0> {};

TEST_P(MapColorAfterAPiece, RepeatsNoAnswerThatThePieceChanged) {
    std::mt19937 random(2024);
    auto level = [&random](int step) { return static_cast<int>(random() % (256 / step)) * step; };
    int changed = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        clear_color_table(CLUT_MODE_4BIT);
        LiteralScans literal(CLUT_MODE_4BIT);
        while (palette_count < CLUT_MODE_4BIT) {
            const RgbaPixel entry = px(level(40), level(40), level(40), level(40));
            ASSERT_EQ(map_color(entry), literal_map_color(literal.table, entry));
        }
        const RgbaPixel color = px(level(8), level(8), level(8), level(8));
        const int before = literal_map_color(literal.table, color);
        ASSERT_EQ(map_color(color), before);
        unsigned char bytes[4 * 3];
        unsigned char indexes[3];
        const std::size_t count = 1 + random() % 3;
        for (std::size_t k = 0; k < count; ++k) {
            RgbaPixel near = color;
            for (std::uint8_t *channel : {&near.red, &near.green, &near.blue, &near.alpha}) {
                *channel = static_cast<std::uint8_t>(
                    std::clamp(*channel + static_cast<int>(random() % 81) - 40, 0, 255));
            }
            std::memcpy(bytes + 4 * k, &near, 4);
            literal_map_color(literal.table, near);
        }
        map_colors_into_small_table(bytes, count, indexes);
        const int after = literal_map_color(literal.table, color);
        changed += after != before;
        ASSERT_EQ(map_in_a_piece(color), after) << "trial " << trial << ", " << color;
        ASSERT_EQ(merge_count, literal.merges) << "trial " << trial;
    }
    // The case that this test is for must have come up.
    EXPECT_GT(changed, 0);
}

INSTANTIATE_TEST_SUITE_P(Kernels, MapColorAfterAPiece,
                         ::testing::Combine(::testing::ValuesIn(kernels_to_test())), kernel_of);

// The same for the full 8-bit table, whose piece goes through the near set
// until a pixel lies beyond its reach. Red 101 is searched with entry 1 at
// red 100 nearest and entry 0 at red 80 next; red 95 is answered by entry 1
// within the bound; the piece pulls entry 1 up to red 110, and red 95 then
// lies beyond the bound, 15 from entries 0 and 1 alike, so entry 0 takes it.
class MapColorAfterALargePiece : public KernelTableTest<OnKernel, 0> {};

TEST_P(MapColorAfterALargePiece, RepeatsNoAnswerThatThePieceChanged) {
    clear_color_table(CLUT_MODE_8BIT);
    LiteralScans literal(CLUT_MODE_8BIT);
    std::vector<RgbaPixel> singles = {px(80, 0, 0, 255), px(100, 0, 0, 255)};
    while (singles.size() < CLUT_MODE_8BIT) {
        singles.push_back(px(0, 255, static_cast<int>(singles.size()), 0));
    }
    singles.push_back(px(101, 0, 0, 255));
    singles.push_back(px(95, 0, 0, 255));
    for (const RgbaPixel &pixel : singles) {
        ASSERT_EQ(map_color(pixel), literal_map_color(literal.table, pixel)) << pixel;
    }
    const int reds[] = {105, 108, 108, 108, 108, 111, 111, 111, 111, 95};
    constexpr std::size_t COUNT = sizeof reds / sizeof reds[0];
    unsigned char bytes[4 * COUNT];
    int expected[COUNT];
    for (std::size_t k = 0; k < COUNT; ++k) {
        const RgbaPixel pixel = px(reds[k], 0, 0, 255);
        std::memcpy(bytes + 4 * k, &pixel, 4);
        expected[k] = literal_map_color(literal.table, pixel);
    }
    ASSERT_EQ(expected[COUNT - 1], 0) << "the case that this test is for";
    unsigned char indexes[COUNT];
    map_colors_into_large_table(bytes, COUNT, indexes);
    for (std::size_t k = 0; k < COUNT; ++k) {
        EXPECT_EQ(indexes[k], expected[k]) << "pixel " << k;
    }
    EXPECT_EQ(merge_count, literal.merges);
}

INSTANTIATE_TEST_SUITE_P(Kernels, MapColorAfterALargePiece,
                         ::testing::Combine(::testing::ValuesIn(kernels_to_test())), kernel_of);

// Pieces of the full 8-bit table as the pixel loop hands them over, through
// stretches of one to seventy pieces: static, in which no pixel resembles
// the one before; static of which each colour comes twice, where the
// searches of one pixel in two spend the budget though the piece follows
// itself in half its pixels; and a noisy gradient. The way a piece takes
// changes where the image does, or after a while, and no way may change an
// answer.
enum class Stretch { STATIC, TWICE, GRADIENT };

class MapColorsThroughChangingImages : public KernelTableTest<OnKernel, 0> {};

TEST_P(MapColorsThroughChangingImages, AnswersAsTheLiteralScans) {
    clear_color_table(CLUT_MODE_8BIT);
    LiteralScans literal(CLUT_MODE_8BIT);
    std::mt19937 random(77);
    constexpr std::size_t PIECE = 2048;
    const std::pair<Stretch, int> stretches[] = {
        {Stretch::STATIC, 2},   {Stretch::GRADIENT, 1}, {Stretch::STATIC, 1},
        {Stretch::GRADIENT, 3}, {Stretch::TWICE, 40},   {Stretch::GRADIENT, 8},
        {Stretch::STATIC, 70},  {Stretch::TWICE, 3},    {Stretch::GRADIENT, 2},
        {Stretch::STATIC, 3},   {Stretch::GRADIENT, 1}};
    std::uint32_t i = 0;
    RgbaPixel pixel;
    for (const auto &[stretch, pieces] : stretches) {
        for (int piece = 0; piece < pieces; ++piece) {
            unsigned char bytes[4 * PIECE];
            unsigned char expected[PIECE];
            for (std::size_t k = 0; k < PIECE; ++k, ++i) {
                if (stretch == Stretch::GRADIENT) {
                    pixel = gradient(random, i);
                } else if (stretch == Stretch::STATIC || i % 2 == 0) {
                    pixel = many_colors(random, i);
                }
                std::memcpy(bytes + 4 * k, &pixel, 4);
                expected[k] = static_cast<unsigned char>(literal_map_color(literal.table, pixel));
            }
            unsigned char indexes[PIECE];
            ASSERT_EQ(map_colors(bytes, PIECE, indexes), PIECE);
            const auto differs = std::mismatch(indexes, indexes + PIECE, expected);
            ASSERT_EQ(differs.first, indexes + PIECE)
                << "pixel " << i - PIECE + (differs.first - indexes);
            ASSERT_EQ(merge_count, literal.merges) << "piece ending at pixel " << i;
        }
    }
    for (std::uint32_t k = 0; k < PALETTE_SIZE; ++k) {
        ASSERT_EQ(palette[k], literal.entries[k]) << "entry " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, MapColorsThroughChangingImages,
                         ::testing::Combine(::testing::ValuesIn(kernels_to_test())), kernel_of);

} // namespace
