// In-process cases of pixpng's parts: size limits, the CLUT and pair orders, the
// colour count and advice, the encoder on very wide rows, the output file.
#include "decode.h"
#include "messages.h"
#include "output_file.h"
#include "pixfuse_files.h"
#include "pixpng_images.h"
#include "show.h"
#include "split.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <stb_image.h>

namespace {

struct SizeCase {
    std::uint64_t width;
    std::uint64_t height;
    std::string refusal;
};

TEST(PixpngSizeLimit, RefusesMoreThanOneGibibyteOfRgba) {
    const SizeCase cases[] = {
        {16384, 16384, ""}, // exactly 1 GiB
        {0, 7, ""},
        {16384, 16385,
         "16384 x 16385 pixels need 1073807360 bytes as RGBA, more than the 1 GiB that pixpng "
         "takes"},
        {65535, 65535,
         "65535 x 65535 pixels need 17179344900 bytes as RGBA, more than the 1 GiB that pixpng "
         "takes"},
        {std::uint64_t{1} << 40, std::uint64_t{1} << 40,
         "1099511627776 x 1099511627776 pixels overflow the pixel count"},
    };
    for (const SizeCase &c : cases) {
        EXPECT_EQ(size_refusal(c.width, c.height), c.refusal) << c.width << " x " << c.height;
    }
}

// The layouts that pixfuse writes and pixpng reads back come from one header.
TEST(PixfuseFiles, ClutPositionExchangesBitsThreeAndFour) {
    const std::pair<unsigned, unsigned> cases[] = {{0, 0},   {7, 7},   {8, 16},   {15, 23},
                                                   {16, 8},  {23, 15}, {24, 24},  {31, 31},
                                                   {40, 48}, {48, 40}, {255, 255}};
    for (const auto &[index, position] : cases) {
        EXPECT_EQ(clut_position_8bit(index), position) << index;
    }
    for (unsigned index = 0; index < 256; ++index) {
        EXPECT_EQ(clut_position_8bit(clut_position_8bit(index)), index);
    }
}

TEST(PixfuseFiles, FirstPixelOfAPairIsTheLowHalf) {
    for (unsigned first = 0; first < 16; ++first) {
        for (unsigned second = 0; second < 16; ++second) {
            const std::uint8_t byte = pack_4bit_pair(first, second);
            EXPECT_EQ(byte, first + 16 * second);
            EXPECT_EQ(first_of_4bit_pair(byte), first);
            EXPECT_EQ(second_of_4bit_pair(byte), second);
        }
    }
}

TEST(PixpngAdvice, NamesTheModeThatKeepsTheColours) {
    const std::pair<std::uint64_t, const char *> cases[] = {
        {1, "at most 16 colours: \"pixfuse img -4\""},
        {16, "at most 16 colours: \"pixfuse img -4\""},
        {17, "at most 256 colours: \"pixfuse img -8\""},
        {256, "at most 256 colours: \"pixfuse img -8\""},
        {257, "more than 256 colours: only \"pixfuse img\" (RGBA)"},
    };
    for (const auto &[colours, start] : cases) {
        EXPECT_EQ(colour_advice(colours, "in.png", "img").rfind(start, 0), 0u) << colours;
    }
    EXPECT_NE(colour_advice(257, "in.png", "img").find("convert in.png +dither -colors 256"),
              std::string::npos);
}

// A pseudo-random image with repeats, whose colours differ in the high and
// the low half of their key alike.
PngImage noisy_image() {
    PngImage image{300, 200, 8, RGBA, {}, "", ""};
    std::uint32_t state = 12345;
    for (int p = 0; p < 300 * 200; ++p) {
        state = state * 1103515245u + 12345u;
        const std::uint32_t colour = (state >> 8) % 20000;
        image.samples.insert(image.samples.end(),
                             {static_cast<std::uint16_t>(colour & 0x1F),
                              static_cast<std::uint16_t>(colour >> 5 & 0x0F),
                              static_cast<std::uint16_t>(colour >> 9 & 0x07),
                              static_cast<std::uint16_t>((colour >> 12) * 31)});
    }
    return image;
}

TEST(PixpngColourCount, CountsDistinctRgbaValues) {
    const PngImage image = noisy_image();
    const std::string file = png_file(image);
    const RgbaImage decoded =
        decode_image(reinterpret_cast<const std::uint8_t *>(file.data()), file.size(), "noise");
    const Pixels expected = expected_rgba(image);
    ASSERT_EQ(Pixels(decoded.pixels.get(), decoded.pixels.get() + expected.size()), expected);
    EXPECT_EQ(count_colours(decoded), distinct_colours(expected));
    EXPECT_GT(count_colours(decoded), 10000u);
}

// The encoder chooses each row's filter by a sum that a row of more than
// 4194303 pixels would overflow; such rows are written all the same.
TEST(PixpngEncode, RowTooWideForTheFilterEstimate) {
    const std::uint32_t width = 4194304 + 3;
    std::vector<std::uint8_t> rgba(std::size_t{4} * width);
    for (std::size_t i = 0; i < rgba.size(); ++i) {
        rgba[i] = static_cast<std::uint8_t>(i * 131 % 251);
    }
    const std::vector<std::uint8_t> png = encode_png(rgba, width, "wide.png");
    int x = 0;
    int y = 0;
    int channels = 0;
    stbi_uc *back = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &x, &y,
                                          &channels, STBI_rgb_alpha);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(x, static_cast<int>(width));
    EXPECT_EQ(y, 1);
    EXPECT_TRUE(std::equal(rgba.begin(), rgba.end(), back));
    stbi_image_free(back);
}

TEST(PixpngOutputFile, OnlyACommittedFileTakesItsName) {
    ScratchDir dir;
    write_file(dir.file("out"), "old");
    {
        OutputFile abandoned(dir.file("out"));
        abandoned.write("new", 3);
        abandoned.finish();
        EXPECT_EQ(list_dir(dir.path).size(), 2u); // the old file and the temporary one
    }
    EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"out"});
    EXPECT_EQ(read_file(dir.file("out")), "old");
    {
        OutputFile kept(dir.file("out"));
        kept.write("new", 3);
        kept.finish();
        kept.commit();
    }
    EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"out"});
    EXPECT_EQ(read_file(dir.file("out")), "new");
}

TEST(PixpngOutputFile, FailureNamesTheFinalName) {
    ScratchDir dir;
    try {
        OutputFile file(dir.file("absent/out"));
        FAIL() << "no failure";
    } catch (const Failure &failure) {
        EXPECT_EQ(std::string(failure.what()),
                  dir.file("absent/out") + ": No such file or directory");
    }
}

// The committed sprite is what its generator writes.
TEST(PixpngExamples, CommittedSpriteMatchesTheGenerator) {
    ScratchDir dir;
    const ToolRun run = run_tool(MAKE_SPRITE_BUILT, {dir.path}, dir.path);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(read_file(dir.file("sprite.png")) ==
                read_file(std::string(EXAMPLES_DIR) + "/sprite.png"))
        << "examples/sprite.png differs; the target sprite_image writes it anew";
}

} // namespace
