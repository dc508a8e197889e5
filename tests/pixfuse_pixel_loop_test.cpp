// The pixel loop on inputs and outputs made here, read and written through its
// blocks as the program does it: every byte of the output on success and on
// every failure, at and across the block boundaries, with inputs that come in
// short reads, that fail in the middle of a block, and an output that fills up;
// and, in the indexed modes, every index against the literal scans.
#include "literal_color_table.h"
#include "messages.h"
#include "pixel_loop.h"
#include "pixfuse_table_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <sys/types.h>
#include <tuple>
#include <vector>

namespace {

constexpr std::size_t BLOCK = IMAGE_BLOCK_SIZE;
constexpr std::size_t ALL = static_cast<std::size_t>(-1);

// An input that yields its bytes, at most chunk of them per read, and then
// ends or, if it fails, gives a read error instead.
struct ScriptedInput {
    std::string bytes;
    std::size_t chunk;
    bool fails;
    std::size_t position;
};

ssize_t read_scripted(void *cookie, char *buffer, std::size_t size) {
    ScriptedInput &input = *static_cast<ScriptedInput *>(cookie);
    if (input.position == input.bytes.size()) {
        return input.fails ? -1 : 0;
    }
    const std::size_t count = std::min({size, input.chunk, input.bytes.size() - input.position});
    std::memcpy(buffer, input.bytes.data() + input.position, count);
    input.position += count;
    return static_cast<ssize_t>(count);
}

// An output that takes room bytes and then refuses the rest, as a full disk.
struct LimitedOutput {
    std::string bytes;
    std::size_t room;
};

ssize_t write_limited(void *cookie, const char *buffer, std::size_t size) {
    LimitedOutput &output = *static_cast<LimitedOutput *>(cookie);
    const std::size_t count = std::min(size, output.room - output.bytes.size());
    output.bytes.append(buffer, count);
    return static_cast<ssize_t>(count);
}

// Unbuffered, as the program opens its image streams.
std::FILE *open_input(ScriptedInput &input) {
    cookie_io_functions_t functions = {read_scripted, nullptr, nullptr, nullptr};
    std::FILE *stream = fopencookie(&input, "rb", functions);
    std::setvbuf(stream, nullptr, _IONBF, 0);
    return stream;
}

std::FILE *open_output(LimitedOutput &output) {
    cookie_io_functions_t functions = {nullptr, write_limited, nullptr, nullptr};
    std::FILE *stream = fopencookie(&output, "wb", functions);
    std::setvbuf(stream, nullptr, _IONBF, 0);
    return stream;
}

// The steps of the program's run from the loop to the close of the output:
// the message it would print, or nullptr.
const char *run_loop(ScriptedInput &data, ScriptedInput &alpha, LimitedOutput &out) {
    pixel_count = 0;
    input_ended = 0;
    std::FILE *data_stream = open_input(data);
    std::FILE *alpha_stream = open_input(alpha);
    std::FILE *out_stream = open_output(out);
    const char *failure = convert_pixels(data_stream, alpha_stream, out_stream);
    if (failure == nullptr) {
        failure = check_inputs_ended();
    }
    const bool written = write_out_pixels();
    if (failure == nullptr && !written) {
        failure = MSG_FILE_IO;
    }
    std::fclose(out_stream);
    std::fclose(alpha_stream);
    std::fclose(data_stream);
    return failure;
}

std::uint8_t hashed_byte(std::size_t position, std::uint32_t factor) {
    return static_cast<std::uint8_t>((position * factor) >> 13);
}

// In the RGBA mode bytes with far more than 257 colours, so that the table
// fills and the loop copies whole runs; in the indexed modes pixel i has the
// colour i mod the capacity, which makes its index i mod the capacity.
std::string data_bytes(std::uint32_t mode, std::size_t length) {
    std::string bytes(length, '\0');
    for (std::size_t k = 0; k < length; ++k) {
        const std::size_t pixel = k / 3;
        const int channel = static_cast<int>(k % 3);
        if (mode == CLUT_MODE_RGBA) {
            bytes[k] = static_cast<char>(hashed_byte(k, 2654435761u));
        } else {
            bytes[k] = static_cast<char>(channel == 0 ? pixel % mode : 0x30 + channel);
        }
    }
    return bytes;
}

std::string alpha_bytes(std::uint32_t mode, std::size_t length) {
    std::string bytes(length, '\xFF');
    if (mode == CLUT_MODE_RGBA) {
        for (std::size_t k = 0; k < length; ++k) {
            bytes[k] = static_cast<char>(hashed_byte(k, 40503u));
        }
    }
    return bytes;
}

// What the first pixels of those inputs convert to.
std::string converted(std::uint32_t mode, const std::string &data, const std::string &alpha,
                      std::size_t pixels) {
    std::string out;
    for (std::size_t i = 0; i < pixels; ++i) {
        if (mode == CLUT_MODE_RGBA) {
            const auto *grey = reinterpret_cast<const unsigned char *>(alpha.data()) + 3 * i;
            out += data.substr(3 * i, 3);
            out += static_cast<char>((grey[0] + grey[1] + grey[2]) / 3);
        } else if (mode == CLUT_MODE_8BIT) {
            out += static_cast<char>(i % 256);
        } else if (i % 2 == 1) {
            out += static_cast<char>((i - 1) % 16 | i % 16 << 4);
        }
    }
    return out;
}

std::string mode_name(std::uint32_t mode) {
    return mode == CLUT_MODE_RGBA ? "rgba" : mode == CLUT_MODE_8BIT ? "8bit" : "4bit";
}

// Pixels that start in the first, second and third block: 262144 bytes are
// 87381 pixels and one byte, so pixel 87381 is split across the boundary.
constexpr std::size_t SPLIT_PIXEL = BLOCK / 3;

struct PairingCase {
    std::string name;
    std::size_t data_length;
    std::size_t alpha_length;
    std::size_t chunk; // the most bytes one read of an input returns
    const char *failure;
    std::size_t pixels_written;
};

void PrintTo(const PairingCase &c, std::ostream *out) {
    *out << c.name;
}

const PairingCase PAIRING_CASES[] = {
    {"alpha_of_9_bytes_data_of_6", 6, 9, ALL, MSG_SIZES_DIFFER, 2},
    {"data_of_9_bytes_alpha_of_6", 9, 6, ALL, MSG_SIZES_DIFFER, 2},
    {"one_trailing_byte", 7, 6, ALL, nullptr, 2},
    {"two_trailing_bytes_and_one", 8, 7, ALL, nullptr, 2},
    {"both_empty", 0, 0, ALL, nullptr, 0},
    {"alpha_empty", 6, 0, ALL, MSG_SIZES_DIFFER, 0},
    {"one_block_exactly", BLOCK, BLOCK, ALL, nullptr, SPLIT_PIXEL},
    {"two_blocks_exactly", 2 * BLOCK, 2 * BLOCK, ALL, nullptr, 2 * BLOCK / 3},
    {"two_blocks_and_a_pixel", 2 * BLOCK + 1, 2 * BLOCK + 1, ALL, nullptr, (2 * BLOCK + 1) / 3},
    {"pixel_split_by_the_block_end", 3 * SPLIT_PIXEL + 3, 3 * SPLIT_PIXEL + 4, ALL, nullptr,
     SPLIT_PIXEL + 1},
    {"alpha_ends_in_the_split_pixel", 3 * SPLIT_PIXEL + 6, 3 * SPLIT_PIXEL + 2, ALL,
     MSG_SIZES_DIFFER, SPLIT_PIXEL},
    {"data_a_pixel_longer_past_a_block", 3 * SPLIT_PIXEL + 12, 3 * SPLIT_PIXEL + 9, ALL,
     MSG_SIZES_DIFFER, SPLIT_PIXEL + 3},
    {"alpha_a_pixel_longer_at_two_blocks", 2 * BLOCK - 2, 2 * BLOCK + 1, ALL, MSG_SIZES_DIFFER,
     2 * BLOCK / 3},
    // Short reads fill a block in many pieces and leave it partly full at the end.
    {"short_reads_of_odd_sizes", 3 * BLOCK + 4, 3 * BLOCK + 4, 1000, nullptr, BLOCK + 1},
    {"short_reads_alpha_longer", 3 * BLOCK, 3 * BLOCK + 3, 4093, MSG_SIZES_DIFFER, BLOCK},
};

class PixelLoopPairing : public ColorTableTest<std::tuple<PairingCase, std::uint32_t>> {};

// Every whole pixel of the shorter input is written, whether the sizes match or not.
TEST_P(PixelLoopPairing, WritesEveryWholePixelOfTheShorterInput) {
    const auto &[c, mode] = GetParam();
    clear_color_table(mode);
    std::size_t pixels = c.pixels_written;
    const char *failure = c.failure;
    if (mode == CLUT_MODE_4BIT && pixels % 2 == 1) {
        // The missing second pixel of the last pair is met first.
        failure = MSG_ODD_4BIT;
        --pixels;
    }
    const std::size_t longest = std::max(c.data_length, c.alpha_length);
    ScriptedInput data{data_bytes(mode, longest).substr(0, c.data_length), c.chunk, false, 0};
    ScriptedInput alpha{alpha_bytes(mode, longest).substr(0, c.alpha_length), c.chunk, false, 0};
    LimitedOutput out{"", ALL};

    EXPECT_STREQ(run_loop(data, alpha, out), failure);
    EXPECT_EQ(pixel_count, pixels);
    EXPECT_TRUE(out.bytes == converted(mode, data.bytes, alpha.bytes, pixels))
        << out.bytes.size() << " bytes written";
}

INSTANTIATE_TEST_SUITE_P(Cases, PixelLoopPairing,
                         ::testing::Combine(::testing::ValuesIn(PAIRING_CASES),
                                            ::testing::Values(CLUT_MODE_RGBA, CLUT_MODE_8BIT,
                                                              CLUT_MODE_4BIT)),
                         [](const auto &info) {
                             return std::get<0>(info.param).name + "_" +
                                    mode_name(std::get<1>(info.param));
                         });

// A read error is a failure, never an end of input, wherever the loop meets
// it: in the first pixel, in the middle of a block, where a block was just
// used up, inside a pixel split by a block boundary, and inside the second
// pixel of a 4-bit pair.
struct ReadErrorCase {
    std::string name;
    bool in_alpha;          // else in the data input
    std::size_t good_bytes; // of the failing input before its error
    std::size_t chunk;
    std::size_t pixels_written;
};

void PrintTo(const ReadErrorCase &c, std::ostream *out) {
    *out << c.name;
}

const ReadErrorCase READ_ERROR_CASES[] = {
    {"alpha_at_once", true, 0, ALL, 0},
    {"data_after_two_pixels", false, 6, ALL, 2},
    {"alpha_inside_the_fourth_pixel", true, 11, ALL, 3},
    {"data_in_the_middle_of_a_block", false, 30001, 7, 10000},
    {"alpha_where_a_block_is_used_up", true, BLOCK, ALL, SPLIT_PIXEL},
    {"data_inside_the_split_pixel", false, 3 * SPLIT_PIXEL + 2, ALL, SPLIT_PIXEL},
    {"alpha_in_the_second_block", true, BLOCK + 3000, 5000, SPLIT_PIXEL + 1000},
};

class PixelLoopReadError : public ColorTableTest<std::tuple<ReadErrorCase, std::uint32_t>> {};

TEST_P(PixelLoopReadError, IsAFileIoErrorAfterThePixelsBefore) {
    const auto &[c, mode] = GetParam();
    clear_color_table(mode);
    // The other input is longer, so only the error can end the loop.
    const std::size_t length = c.good_bytes + 3000;
    ScriptedInput data{data_bytes(mode, length), ALL, false, 0};
    ScriptedInput alpha{alpha_bytes(mode, length), ALL, false, 0};
    ScriptedInput &failing = c.in_alpha ? alpha : data;
    failing.bytes.resize(c.good_bytes);
    failing.chunk = c.chunk;
    failing.fails = true;
    LimitedOutput out{"", ALL};
    const std::size_t pixels = mode == CLUT_MODE_4BIT ? c.pixels_written / 2 * 2 : c.pixels_written;
    const std::string whole =
        converted(mode, data_bytes(mode, length), alpha_bytes(mode, length), pixels);

    EXPECT_STREQ(run_loop(data, alpha, out), MSG_FILE_IO);
    EXPECT_TRUE(out.bytes == whole)
        << out.bytes.size() << " bytes written, " << whole.size() << " expected";
}

INSTANTIATE_TEST_SUITE_P(Cases, PixelLoopReadError,
                         ::testing::Combine(::testing::ValuesIn(READ_ERROR_CASES),
                                            ::testing::Values(CLUT_MODE_RGBA, CLUT_MODE_8BIT,
                                                              CLUT_MODE_4BIT)),
                         [](const auto &info) {
                             return std::get<0>(info.param).name + "_" +
                                    mode_name(std::get<1>(info.param));
                         });

// An output that fills up: the write fails where a full stdio buffer of the
// block's size failed, in the pixel that finds the block full, and the output
// keeps what was written before. While the output still fits the block, the
// failure of the loop or of the pairing is the one reported.
struct FullOutputCase {
    std::string name;
    std::uint32_t mode;
    std::size_t pixels;      // of each input
    std::size_t extra_alpha; // bytes of alpha beyond those pixels
    std::size_t room;        // bytes the output takes
    const char *failure;
    std::size_t pixels_counted; // when the loop stopped
};

void PrintTo(const FullOutputCase &c, std::ostream *out) {
    *out << c.name;
}

constexpr std::size_t RGBA_BLOCK_PIXELS = BLOCK / 4;

const FullOutputCase FULL_OUTPUT_CASES[] = {
    {"rgba_full_from_the_start", CLUT_MODE_RGBA, 1000, 0, 0, MSG_FILE_IO, 1000},
    {"rgba_full_in_the_first_block", CLUT_MODE_RGBA, 2 * RGBA_BLOCK_PIXELS, 0, 5000, MSG_FILE_IO,
     RGBA_BLOCK_PIXELS},
    {"rgba_full_in_the_second_block", CLUT_MODE_RGBA, 3 * RGBA_BLOCK_PIXELS, 0, BLOCK + 6,
     MSG_FILE_IO, 2 * RGBA_BLOCK_PIXELS},
    {"rgba_one_block_fits_exactly", CLUT_MODE_RGBA, RGBA_BLOCK_PIXELS, 0, BLOCK, nullptr,
     RGBA_BLOCK_PIXELS},
    {"rgba_one_pixel_too_many", CLUT_MODE_RGBA, RGBA_BLOCK_PIXELS + 1, 0, BLOCK, MSG_FILE_IO,
     RGBA_BLOCK_PIXELS + 1},
    {"eight_bit_full_at_the_block_end", CLUT_MODE_8BIT, BLOCK + 10, 0, BLOCK - 1, MSG_FILE_IO,
     BLOCK},
    {"four_bit_full_at_the_block_end", CLUT_MODE_4BIT, 2 * BLOCK + 10, 0, 7, MSG_FILE_IO,
     2 * BLOCK},
    {"sizes_differ_in_a_full_block", CLUT_MODE_8BIT, BLOCK, 3, 0, MSG_SIZES_DIFFER, BLOCK},
    {"odd_4bit_in_a_full_block", CLUT_MODE_4BIT, 2 * BLOCK + 1, 0, 0, MSG_ODD_4BIT, 2 * BLOCK},
    {"sizes_differ_past_a_full_block", CLUT_MODE_8BIT, BLOCK + 1, 3, 0, MSG_FILE_IO, BLOCK},
};

class PixelLoopFullOutput : public ColorTableTest<FullOutputCase> {};

TEST_P(PixelLoopFullOutput, KeepsWhatWasWrittenBefore) {
    const FullOutputCase &c = GetParam();
    clear_color_table(c.mode);
    ScriptedInput data{data_bytes(c.mode, 3 * c.pixels), ALL, false, 0};
    ScriptedInput alpha{alpha_bytes(c.mode, 3 * c.pixels + c.extra_alpha), ALL, false, 0};
    LimitedOutput out{"", c.room};
    const std::string whole = converted(c.mode, data.bytes, alpha.bytes, c.pixels);

    EXPECT_STREQ(run_loop(data, alpha, out), c.failure);
    EXPECT_EQ(pixel_count, c.pixels_counted);
    EXPECT_TRUE(out.bytes == whole.substr(0, c.room)) << out.bytes.size() << " bytes written";
}

INSTANTIATE_TEST_SUITE_P(Cases, PixelLoopFullOutput, ::testing::ValuesIn(FULL_OUTPUT_CASES),
                         [](const auto &info) { return info.param.name; });

// The RGBA mode counts the colours of a run through the cache alone while the
// table has room, so a run must count exactly the colours of its own image
// whatever an earlier table left in the cache: colour 0, which an empty slot
// must not match, and the colours of an earlier table, merged or not. The
// first pixel goes the long way and the rest lie in one block, so each colour
// that matters comes second.
struct CountAfterCase {
    std::string name;
    std::uint32_t earlier_mode;
    std::vector<RgbaPixel> earlier; // mapped into the earlier table
    std::vector<RgbaPixel> image;   // repeated over the first block
    std::vector<RgbaPixel> entries; // the run's table
};

void PrintTo(const CountAfterCase &c, std::ostream *out) {
    *out << c.name;
}

std::vector<RgbaPixel> sixteen_greys(int offset) {
    std::vector<RgbaPixel> greys;
    for (int k = 0; k < 16; ++k) {
        greys.push_back(px(16 * k + offset, 16 * k + offset, 16 * k + offset, 255));
    }
    return greys;
}

const RgbaPixel BLACK_CLEAR = px(0, 0, 0, 0);
const RgbaPixel RED = px(255, 0, 0, 255);
const RgbaPixel GREY_33 = px(33, 33, 33, 255);

const CountAfterCase COUNT_AFTER_CASES[] = {
    {"color_0", CLUT_MODE_RGBA, {}, {RED, BLACK_CLEAR}, {RED, BLACK_CLEAR}},
    {"color_0_after_a_table_with_it",
     CLUT_MODE_8BIT,
     {BLACK_CLEAR, RED},
     {RED, BLACK_CLEAR},
     {RED, BLACK_CLEAR}},
    {"colors_of_an_earlier_table",
     CLUT_MODE_RGBA,
     {BLACK_CLEAR, GREY_33},
     {RED, GREY_33},
     {RED, GREY_33}},
    // 40 is merged into the earlier table's grey 32, which becomes 36.
    {"colors_of_a_merged_table",
     CLUT_MODE_4BIT,
     [] {
         std::vector<RgbaPixel> earlier = sixteen_greys(0);
         earlier.push_back(px(40, 40, 40, 255));
         return earlier;
     }(),
     {px(36, 36, 36, 255), px(32, 32, 32, 255)},
     {px(36, 36, 36, 255), px(32, 32, 32, 255)}},
};

class PixelLoopRgbaCount : public ColorTableTest<CountAfterCase> {};

TEST_P(PixelLoopRgbaCount, CountsTheColorsOfItsOwnImage) {
    const CountAfterCase &c = GetParam();
    clear_color_table(c.earlier_mode);
    for (const RgbaPixel &pixel : c.earlier) {
        map_color(pixel);
    }
    clear_color_table(CLUT_MODE_RGBA);
    const std::size_t pixels = 1000;
    ScriptedInput data{"", ALL, false, 0};
    ScriptedInput alpha{"", ALL, false, 0};
    for (std::size_t k = 0; k < pixels; ++k) {
        const RgbaPixel &pixel = c.image[k % c.image.size()];
        data.bytes += {static_cast<char>(pixel.red), static_cast<char>(pixel.green),
                       static_cast<char>(pixel.blue)};
        alpha.bytes += std::string(3, static_cast<char>(pixel.alpha));
    }
    LimitedOutput out{"", ALL};

    EXPECT_STREQ(run_loop(data, alpha, out), nullptr);
    ASSERT_EQ(palette_count, c.entries.size());
    for (std::size_t k = 0; k < c.entries.size(); ++k) {
        EXPECT_EQ(palette[k], c.entries[k]) << "entry " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PixelLoopRgbaCount, ::testing::ValuesIn(COUNT_AFTER_CASES),
                         [](const auto &info) { return info.param.name; });

// An image of stretches that take each of the indexed modes' ways, longer
// than two blocks: colours that merge and change from pixel to pixel (the
// 4-bit table takes those pieces whole), runs of one colour (repeated
// answers), a few colours picked at random (cache hits) and a noisy gradient.
void add_pixel(ScriptedInput &data, ScriptedInput &alpha, const RgbaPixel &pixel, int spread) {
    data.bytes += {static_cast<char>(pixel.red), static_cast<char>(pixel.green),
                   static_cast<char>(pixel.blue)};
    for (int byte : {pixel.alpha - spread, int{pixel.alpha}, pixel.alpha + spread}) {
        alpha.bytes += static_cast<char>(std::clamp(byte, 0, 255));
    }
}

RgbaPixel stretch_pixel(std::mt19937 &random, std::size_t i, RgbaPixel &run_color) {
    auto below = [&random](int limit) { return static_cast<int>(random() % limit); };
    switch (i / 4999 % 4) {
    case 0:
        return px(below(64) * 4, below(64) * 4, below(64) * 4, 255 - below(8) * 32);
    case 1:
        if (below(20) == 0) {
            run_color = px(below(256), below(256), below(256), below(256));
        }
        return run_color;
    case 2: {
        const int k = below(12);
        return px(k * 21, 255 - k * 17, k * k, 200 + k);
    }
    default: {
        const int x = static_cast<int>(i % 500);
        return px(x / 2 + below(6), 128 + below(6), 255 - x / 2, 255);
    }
    }
}

using LiteralLoopCase = std::tuple<std::uint32_t, std::size_t>;

class PixelLoopAgainstLiteral : public KernelTableTest<LiteralLoopCase, 1> {};

// Every index written, the merge count and the final table are those of the
// literal scans fed the same pixels one at a time.
TEST_P(PixelLoopAgainstLiteral, WritesWhatTheLiteralScansGive) {
    const std::uint32_t mode = std::get<0>(GetParam());
    const std::size_t pixels = 2 * SPLIT_PIXEL + 1000;
    std::mt19937 random(99);
    ScriptedInput data{"", ALL, false, 0};
    ScriptedInput alpha{"", ALL, false, 0};
    RgbaPixel run_color = px(1, 2, 3, 4);
    RgbaPixel entries[PALETTE_SIZE] = {};
    std::uint32_t count = 0;
    std::uint64_t merges = 0;
    const LiteralTable literal{entries, count, merges, mode};
    std::string expected;
    for (std::size_t i = 0; i < pixels; ++i) {
        const RgbaPixel pixel = stretch_pixel(random, i, run_color);
        add_pixel(data, alpha, pixel, static_cast<int>(i % 3));
        const auto *grey = reinterpret_cast<const unsigned char *>(alpha.bytes.data()) + 3 * i;
        const RgbaPixel read = {pixel.red, pixel.green, pixel.blue,
                                static_cast<std::uint8_t>((grey[0] + grey[1] + grey[2]) / 3)};
        const int index = literal_map_color(literal, read);
        if (mode == CLUT_MODE_8BIT) {
            expected += static_cast<char>(index);
        } else if (i % 2 == 0) {
            expected += static_cast<char>(index);
        } else {
            expected.back() = static_cast<char>(expected.back() | index << 4);
        }
    }
    clear_color_table(mode);
    LimitedOutput out{"", ALL};

    EXPECT_STREQ(run_loop(data, alpha, out), nullptr);
    EXPECT_EQ(pixel_count, pixels);
    EXPECT_EQ(merge_count, merges);
    ASSERT_EQ(out.bytes.size(), expected.size());
    const auto differs = std::mismatch(out.bytes.begin(), out.bytes.end(), expected.begin());
    EXPECT_TRUE(differs.first == out.bytes.end())
        << "first difference at byte " << differs.first - out.bytes.begin();
    for (std::uint32_t k = 0; k < PALETTE_SIZE; ++k) {
        EXPECT_EQ(palette[k], entries[k]) << "entry " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PixelLoopAgainstLiteral,
                         ::testing::Combine(::testing::Values(CLUT_MODE_8BIT, CLUT_MODE_4BIT),
                                            ::testing::ValuesIn(kernels_to_test())),
                         [](const auto &info) {
                             return mode_name(std::get<0>(info.param)) + "_" +
                                    kernel_name(std::get<1>(info.param));
                         });

} // namespace
