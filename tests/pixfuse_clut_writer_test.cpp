// write_clut: records in entry order (4-bit) or in block order (8-bit), with
// zero records for unused positions and nothing after the last entry in use.
#include "clut_writer.h"
#include "pixfuse_table_fixture.h"

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int ZEROS = -1;

// Nonzero alpha keeps every entry apart from a zero record.
RgbaPixel entry(int i) {
    return px(i, 255 - i, (i * 7) & 0xFF, 1);
}

struct Run {
    int first; // entry index of the run's first record, or ZEROS
    int count;
};

struct ClutCase {
    std::string name;
    std::uint32_t mode;
    int entries;
    std::vector<Run> layout;
    int result;
};

std::string record_bytes(const RgbaPixel &p) {
    return {static_cast<char>(p.red), static_cast<char>(p.green), static_cast<char>(p.blue),
            static_cast<char>(p.alpha)};
}

std::string expected_file(const std::vector<Run> &layout) {
    std::string bytes;
    for (const Run &run : layout) {
        for (int k = 0; k < run.count; ++k) {
            bytes += run.first == ZEROS ? std::string(4, '\0') : record_bytes(entry(run.first + k));
        }
    }
    return bytes;
}

// Every group of 32 positions: entries 0-7, 16-23, 8-15, 24-31 of that group.
std::vector<Run> whole_groups(int groups) {
    std::vector<Run> layout;
    for (int g = 0; g < groups; ++g) {
        layout.insert(layout.end(),
                      {{32 * g, 8}, {32 * g + 16, 8}, {32 * g + 8, 8}, {32 * g + 24, 8}});
    }
    return layout;
}

std::string read_all(std::FILE *stream) {
    std::fflush(stream);
    std::rewind(stream);
    std::string bytes;
    for (int c = std::getc(stream); c != EOF; c = std::getc(stream)) {
        bytes += static_cast<char>(c);
    }
    return bytes;
}

void fill_table(std::uint32_t mode, int entries) {
    clear_color_table(mode);
    for (int i = 0; i < entries; ++i) {
        palette[i] = entry(i);
    }
    palette_count = static_cast<std::uint32_t>(entries);
}

// Names the case in failure messages instead of a byte dump.
void PrintTo(const ClutCase &c, std::ostream *out) {
    *out << c.name;
}

const ClutCase CLUT_CASES[] = {
    {"empty_4bit", CLUT_MODE_4BIT, 0, {}, 0},
    {"empty_8bit", CLUT_MODE_8BIT, 0, {}, 0},
    {"empty_rgba_is_no_failure", CLUT_MODE_RGBA, 0, {}, 0},
    {"rgba_mode_writes_nothing", CLUT_MODE_RGBA, 3, {}, -1},
    {"four_bit_5", CLUT_MODE_4BIT, 5, {{0, 5}}, 5},
    {"four_bit_16", CLUT_MODE_4BIT, 16, {{0, 16}}, 16},
    {"eight_bit_8", CLUT_MODE_8BIT, 8, {{0, 8}}, 8},
    {"eight_bit_9", CLUT_MODE_8BIT, 9, {{0, 8}, {ZEROS, 8}, {8, 1}}, 17},
    {"eight_bit_20", CLUT_MODE_8BIT, 20, {{0, 8}, {16, 4}, {ZEROS, 4}, {8, 8}}, 24},
    {"eight_bit_25", CLUT_MODE_8BIT, 25, {{0, 8}, {16, 8}, {8, 8}, {24, 1}}, 25},
    {"eight_bit_41",
     CLUT_MODE_8BIT,
     41,
     {{0, 8}, {16, 8}, {8, 8}, {24, 8}, {32, 8}, {ZEROS, 8}, {40, 1}},
     49},
    {"eight_bit_256", CLUT_MODE_8BIT, 256, whole_groups(8), 256},
};

class WriteClutTest : public ColorTableTest<ClutCase> {};

TEST_P(WriteClutTest, RecordsAndResult) {
    const ClutCase &c = GetParam();
    fill_table(c.mode, c.entries);
    std::FILE *stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(write_clut(stream), c.result);
    const std::string bytes = read_all(stream);
    std::fclose(stream);
    EXPECT_EQ(bytes.size() % 4, 0u);
    EXPECT_EQ(bytes, expected_file(c.layout));
    EXPECT_EQ(palette_count, static_cast<std::uint32_t>(c.entries)) << "the table is only read";
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteClutTest, ::testing::ValuesIn(CLUT_CASES),
                         [](const auto &info) { return info.param.name; });

// Unbuffered, so the refused record shows at once instead of at the close.
class WriteClutRefusedTest : public ColorTableTest<std::uint32_t> {};

TEST_P(WriteClutRefusedTest, RecordTheStreamRefusesGivesMinus1) {
    fill_table(GetParam(), 9);
    std::FILE *full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    std::setvbuf(full, nullptr, _IONBF, 0);
    EXPECT_EQ(write_clut(full), -1);
    std::fclose(full);
}

INSTANTIATE_TEST_SUITE_P(Modes, WriteClutRefusedTest,
                         ::testing::Values(CLUT_MODE_4BIT, CLUT_MODE_8BIT));

} // namespace
