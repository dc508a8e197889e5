// In-process cases of pixpng's parts: size limits, the CLUT and pair orders,
// the advice, the colour count, the decoders on every kind of file and on
// every cut of one, the encoder, the output file.
#include "color_count.h"
#include "decode.h"
#include "messages.h"
#include "output_file.h"
#include "pixfuse_files.h"
#include "pixpng_images.h"
#include "png_writer.h"
#include "split.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Calls pixpng's parts directly, without starting the tool, and checks each against a result
// worked out another way: a fixed table, a count by std::set, a model of the pixels or a second
// decoder. Small helpers connect the parts: one wraps raw bytes as a decoded image, one decodes a
// byte string, and one widens the decoded channels to RGBA so that different formats compare
// alike. The encoder's output goes back through the decoder, and the output file is followed from
// its temporary entry to its final name. The last test is the exception, as it runs the sprite
// generator as a program.
struct SizeCase {
    std::uint64_t width;
    std::uint64_t height;
    std::string refusal;
};

// The limit itself is allowed: 16384 x 16384 x 4 is 1073741824 bytes, and one more row adds 65536.
// Two sides of 2^40 multiply to 2^80, which 64 bits cannot hold, so the product must be guarded
// before it is compared. A width of 0 must pass as well, so a guard that divides by it would break
// here.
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
    // Bit 3 is worth 8 and bit 4 is worth 16, so 8 becomes 16 and 15 (8 + 7) becomes 23. Where
    // both bits are equal, as in 7 or 24, the index stays; higher bits are kept, so 40 (32 + 8)
    // becomes 48.
    const std::pair<unsigned, unsigned> cases[] = {{0, 0},   {7, 7},   {8, 16},   {15, 23},
                                                   {16, 8},  {23, 15}, {24, 24},  {31, 31},
                                                   {40, 48}, {48, 40}, {255, 255}};
    for (const auto &[index, position] : cases) {
        EXPECT_EQ(clut_position_8bit(index), position) << index;
    }
    // The exchange undoes itself, so one function serves for writing and for reading, and no two
    // indexes share a position.
    for (unsigned index = 0; index < 256; ++index) {
        EXPECT_EQ(clut_position_8bit(clut_position_8bit(index)), index);
    }
}

TEST(PixfuseFiles, FirstPixelOfAPairIsTheLowHalf) {
    for (unsigned first = 0; first < 16; ++first) {
        for (unsigned second = 0; second < 16; ++second) {
            // For example, first 3 and second 10 give 3 + 160 = 163, or 0xA3: the low digit is the
            // first pixel.
            const std::uint8_t byte = pack_4bit_pair(first, second);
            EXPECT_EQ(byte, first + 16 * second);
            EXPECT_EQ(first_of_4bit_pair(byte), first);
            EXPECT_EQ(second_of_4bit_pair(byte), second);
        }
    }
}

struct AdviceCase {
    std::uint64_t colors;
    std::uint32_t width;
    std::uint32_t height;
    std::string advice;
};

// The 4-bit mode needs an even pixel count; the last line is the command
// that shows the mode named first.
TEST(PixpngAdvice, NamesTheModeThatKeepsTheColorsAndHowToLook) {
    // 127 x 63 is 8001, the size of every case below that expects this text.
    const std::string odd = "-4 cannot be used: 8001 pixels are an odd count, and -4 packs "
                            "pixels in pairs";
    const std::string reduce = ". Reduce them first, for example with ImageMagick: convert "
                               "in.png +dither -colors 256 reduced.png";
    // The colour counts sit on both sides of the limits, 16 and 17, 256 and 257, each with an even
    // or an odd pixel count. The function sees only numbers, so 257 colours on 2 x 1 pixels serve
    // as a case although no such image exists.
    const AdviceCase cases[] = {
        {1, 4, 2,
         "at most 16 colours: \"pixfuse img -4\" and \"pixfuse img -8\" keep the image exact, "
         "as \"pixfuse img\" (RGBA) always does\n"
         "then see pixfuse's output with: pixpng show img 4 -4"},
        {16, 127, 63,
         "at most 16 colours: \"pixfuse img -8\" keeps the image exact, as \"pixfuse img\" "
         "(RGBA) always does; " +
             odd + "\nthen see pixfuse's output with: pixpng show img 127 -8"},
        {17, 128, 63,
         "at most 256 colours: \"pixfuse img -8\" keeps the image exact, as \"pixfuse img\" "
         "(RGBA) always does; -4 would merge colours\n"
         "then see pixfuse's output with: pixpng show img 128 -8"},
        {256, 127, 63,
         "at most 256 colours: \"pixfuse img -8\" keeps the image exact, as \"pixfuse img\" "
         "(RGBA) always does; " +
             odd + "\nthen see pixfuse's output with: pixpng show img 127 -8"},
        {257, 2, 1,
         "more than 256 colours: only \"pixfuse img\" (RGBA) keeps the image exact; -8 and -4 "
         "would merge colours" +
             reduce +
             " (or -colors 16), then pixpng split reduced.png img\n"
             "then see pixfuse's output with: pixpng show img 2"},
        {8001, 127, 63,
         "more than 256 colours: only \"pixfuse img\" (RGBA) keeps the image exact; -8 would "
         "merge colours and " +
             odd + reduce +
             ", then pixpng split reduced.png img\n"
             "then see pixfuse's output with: pixpng show img 127"},
    };
    for (const AdviceCase &c : cases) {
        EXPECT_EQ(split_advice(c.colors, c.width, c.height, "in.png", "img"), c.advice)
            << c.colors << " colours, " << c.width << " x " << c.height;
    }
}

DecodedImage image_of(std::uint32_t width, std::uint32_t height, unsigned channels,
                      const std::vector<std::uint8_t> &bytes) {
    DecodedImage image;
    image.width = width;
    image.height = height;
    image.channels = channels;
    // The buffer comes from malloc, so the deleter of pixels has to release it with free. Callers
    // must pass width x height x channels bytes, as nothing here checks the length.
    image.pixels.reset(static_cast<std::uint8_t *>(std::malloc(bytes.size())));
    std::copy(bytes.begin(), bytes.end(), image.pixels.get());
    return image;
}

// Pseudo-random pixels with repeats, whose colours differ in every byte, for
// each channel count; the count reorders them and keeps them.
TEST(PixpngColorCount, CountsDistinctValuesInPlace) {
    for (unsigned channels = 1; channels <= 4; ++channels) {
        SCOPED_TRACE(std::to_string(channels) + " channels");
        std::vector<std::uint8_t> bytes;
        // The seed is set anew for each channel count, so all four rounds draw the same colours
        // and differ only in how many bytes of each they keep.
        std::uint32_t state = 12345;
        for (int p = 0; p < 300 * 200; ++p) {
            state = state * 1103515245u + 12345u;
            // At most 20000 values for 60000 pixels make repeats certain. The multiplier is odd,
            // so different values stay different modulo 2^32 while their bits spread over all four
            // bytes.
            const std::uint32_t color = (state >> 8) % 20000 * 2654435761u;
            for (unsigned c = 0; c < channels; ++c) {
                bytes.push_back(static_cast<std::uint8_t>(color >> (8 * c)));
            }
        }
        std::set<std::vector<std::uint8_t>> distinct;
        // The set gives the expected count; the multiset also keeps how often each pixel occurs,
        // so a pixel lost or overwritten during the reordering shows even when the count is right.
        std::multiset<std::vector<std::uint8_t>> all;
        for (std::size_t i = 0; i < bytes.size(); i += channels) {
            distinct.insert({bytes.begin() + i, bytes.begin() + i + channels});
            all.insert({bytes.begin() + i, bytes.begin() + i + channels});
        }
        DecodedImage image = image_of(300, 200, channels, bytes);
        EXPECT_EQ(count_colors(image), distinct.size());
        std::multiset<std::vector<std::uint8_t>> after;
        for (std::size_t i = 0; i < bytes.size(); i += channels) {
            after.insert({image.pixels.get() + i, image.pixels.get() + i + channels});
        }
        EXPECT_TRUE(after == all);
    }
}

// 4-byte pixels whose groups by their first byte are large, so that the
// whole bit set is cleared between them, and one that has all 2^24 values of
// the other three bytes.
TEST(PixpngColorCount, LargeGroupsAndAFullOne) {
    std::vector<std::uint8_t> bytes;
    // 2^24 pixels that share the first byte 7 and take each value of the other three bytes once.
    for (std::uint32_t v = 0; v < (1u << 24); ++v) {
        bytes.insert(bytes.end(),
                     {7, static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                      static_cast<std::uint8_t>(v >> 16)});
    }
    // The remainders by 3 and by 5 combine in 15 ways, which gives 15 more colours. Their first
    // bytes are 0, 1 and 2, so none of them falls in the group of 7, and each of these groups has
    // 100000 pixels.
    for (std::uint32_t v = 0; v < 300000; ++v) {
        bytes.insert(bytes.end(),
                     {static_cast<std::uint8_t>(v % 3), 1, 2, static_cast<std::uint8_t>(v % 5)});
    }
    DecodedImage image = image_of(static_cast<std::uint32_t>(bytes.size() / 4), 1, 4, bytes);
    EXPECT_EQ(count_colors(image), (1u << 24) + 15u);
}

// The name is what a failure's message begins with, as the tests that catch one rely on.
DecodedImage decode_bytes(const std::string &bytes, const std::string &name = "input") {
    ImageInput input(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size(), name);
    return decode_image(input);
}

// The decoded pixels as RGBA, whatever the channels.
Pixels rgba_of(const DecodedImage &image) {
    Pixels rgba;
    const std::uint8_t *p = image.pixels.get();
    for (std::size_t i = 0; i < image.pixel_count(); ++i, p += image.channels) {
        // One channel is grey, two are grey and alpha, three are colour without alpha. Grey is
        // repeated and a missing alpha becomes 255, so the two bytes 9, 128 turn into 9, 9, 9,
        // 128.
        switch (image.channels) {
        case 1:
            rgba.insert(rgba.end(), {p[0], p[0], p[0], 255});
            break;
        case 2:
            rgba.insert(rgba.end(), {p[0], p[0], p[0], p[1]});
            break;
        case 3:
            rgba.insert(rgba.end(), {p[0], p[1], p[2], 255});
            break;
        default:
            rgba.insert(rgba.end(), p, p + 4);
        }
    }
    return rgba;
}

struct Kind {
    PngColor color;
    int depth;
};

// These are the 15 pairs of colour type and depth that PNG allows.
const Kind EVERY_KIND[] = {{GREY, 1},        {GREY, 2},    {GREY, 4},    {GREY, 8},
                           {GREY, 16},       {RGB, 8},     {RGB, 16},    {PALETTE, 1},
                           {PALETTE, 2},     {PALETTE, 4}, {PALETTE, 8}, {GREY_ALPHA, 8},
                           {GREY_ALPHA, 16}, {RGBA, 8},    {RGBA, 16}};

// Every colour type and depth, interlaced or not, with and without
// transparency where it has any, at sizes that leave some of the seven
// passes empty: the pixels of the model, and those of a decoder apart.
TEST(PixpngDecode, EveryKindOfPngGivesItsPixels) {
    // A 1 x 1 image has a pixel in the first pass alone. Widths of 9 and 33 also end a row inside
    // a byte at low depths: 9 pixels of 1 bit take two bytes, with 7 bits unused.
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {
        {1, 1}, {3, 1}, {1, 5}, {9, 7}, {33, 4}};
    for (const Kind &kind : EVERY_KIND) {
        // The other two types carry alpha in each pixel, and PNG forbids a tRNS chunk there.
        const bool may_have_trns = kind.color == GREY || kind.color == RGB || kind.color == PALETTE;
        for (const bool interlaced : {false, true}) {
            for (const bool transparency : {false, true}) {
                if (transparency && !may_have_trns) {
                    continue;
                }
                for (const auto &[width, height] : sizes) {
                    const PngImage image = png_of_kind(kind.color, kind.depth, width, height,
                                                       interlaced, transparency);
                    SCOPED_TRACE("colour type " + std::to_string(kind.color) + ", " +
                                 std::to_string(kind.depth) + " bits, " + std::to_string(width) +
                                 " x " + std::to_string(height) +
                                 (interlaced ? ", interlaced" : "") +
                                 (transparency ? ", tRNS" : ""));
                    const std::string file = png_file(image);
                    const DecodedImage decoded = decode_bytes(file);
                    ASSERT_EQ(decoded.width, width);
                    ASSERT_EQ(decoded.height, height);
                    const Pixels pixels = rgba_of(decoded);
                    // The decoder yields 8-bit values, so for 16-bit files the model and the
                    // second decoder must reduce samples in the same way as it does.
                    EXPECT_EQ(pixels, expected_rgba(image));
                    EXPECT_EQ(pixels, decode_png_bytes(file).rgba);
                }
            }
        }
    }
}

// A 2 x 2 RGBA image of four colours.
const Pixels FOUR = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160};

// Works on its own copy and sets every fourth byte: the expectation for formats of 24 bits, which
// store no alpha.
Pixels opaque(Pixels rgba) {
    for (std::size_t i = 3; i < rgba.size(); i += 4) {
        rgba[i] = 255;
    }
    return rgba;
}

struct SmallFile {
    std::string name;
    std::string bytes;
    Pixels rgba;
};

void PrintTo(const SmallFile &c, std::ostream *out) {
    *out << c.name;
}

// 3 x 2 pixels: two rows of one colour each and one of two.
const Pixels SIX = {1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 9, 8, 7, 6, 5, 4, 3, 2, 9, 8, 7, 6};

// The first row of SIX repeats one colour and the second has no equal neighbours, so packed files
// meet both runs and single pixels. In the mapped files each index picks three bytes of the map:
// index 1 gives 4, 5, 6. The maps hold no zero byte, which would end such a literal early.
const SmallFile SMALL_FILES[] = {
    {"tga_24", tga_file(3, 2, SIX, false, 24), opaque(SIX)},
    {"tga_32", tga_file(3, 2, SIX, false, 32), SIX},
    {"tga_packets_24", tga_file(3, 2, SIX, true, 24), opaque(SIX)},
    {"tga_packets_32", tga_file(3, 2, SIX, true, 32), SIX},
    {"tga_mapped",
     mapped_tga_file(2, 2, "\x01\x02\x03\x04\x05\x06\x07\x08\x09", {0, 1, 2, 1}, false),
     {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 4, 5, 6, 255}},
    {"tga_mapped_packets",
     mapped_tga_file(2, 2, "\x01\x02\x03\x04\x05\x06\x07\x08\x09", {2, 0, 1, 1}, true),
     {7, 8, 9, 255, 1, 2, 3, 255, 4, 5, 6, 255, 4, 5, 6, 255}},
    {"bmp_24", bmp_file(2, 2, FOUR, 24, false), opaque(FOUR)},
    {"bmp_32", bmp_file(2, 2, FOUR, 32, false), FOUR},
    {"bmp_top_down", bmp_file(2, 2, FOUR, 24, true), opaque(FOUR)},
    {"bmp_mapped",
     mapped_bmp_file(3, 1, "\x01\x02\x03\x04\x05\x06", {1, 0, 1}),
     {4, 5, 6, 255, 1, 2, 3, 255, 4, 5, 6, 255}},
    {"png", png_file({2, 2, 8, RGBA, {FOUR.begin(), FOUR.end()}, "", ""}), FOUR},
};

class PixpngSmallFile : public ::testing::TestWithParam<SmallFile> {};

// The whole file gives its pixels; every file cut short of it is refused,
// wherever the cut falls.
TEST_P(PixpngSmallFile, WholeDecodesAndEveryCutIsRefused) {
    const SmallFile &c = GetParam();
    EXPECT_EQ(rgba_of(decode_bytes(c.bytes)), c.rgba);
    // Even a cut of the last byte alone must be refused, so a file added to the table may not end
    // in bytes that the decoder can do without.
    for (std::size_t size = 0; size < c.bytes.size(); ++size) {
        try {
            decode_bytes(c.bytes.substr(0, size), "cut");
            // Records the failure and goes on, so one run reports every cut that is wrongly
            // accepted.
            ADD_FAILURE() << "cut after " << size << " bytes of " << c.bytes.size() << " accepted";
        } catch (const Failure &failure) {
            EXPECT_EQ(std::string(failure.what()).rfind("cut: cannot decode: ", 0), 0u)
                << failure.what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, PixpngSmallFile, ::testing::ValuesIn(SMALL_FILES),
                         [](const auto &info) { return info.param.name; });

// An image of more than the limit is refused from its header, before the
// decoder allocates for it; the limit is the caller's.
TEST(PixpngDecode, LimitIsCheckedFromTheHeader) {
    // 3 x 2 pixels need 24 bytes as RGBA, and the limit passed below is 23, one too few.
    const std::string png = png_file({3, 2, 8, RGBA, std::vector<std::uint16_t>(24, 9), "", ""});
    const std::string tga = tga_file(3, 2, SIX, false, 32);
    for (const std::string &file : {png, tga}) {
        // Declared outside the try block, so that its position can still be read after decoding
        // has thrown.
        ImageInput input(reinterpret_cast<const std::uint8_t *>(file.data()), file.size(), "in");
        try {
            decode_image(input, 23);
            ADD_FAILURE() << "accepted";
        } catch (const Failure &failure) {
            EXPECT_EQ(std::string(failure.what()),
                      "in: 3 x 2 pixels need 24 bytes as RGBA, more than the 23 bytes that "
                      "pixpng takes");
        }
        // Nothing beyond the header was read: signature and IHDR of the PNG.
        EXPECT_LE(input.position(), 33u);
    }
}

Pixels rgba_of_bytes(const std::vector<std::uint8_t> &bytes) {
    return Pixels(bytes.begin(), bytes.end());
}

// A row far wider than any block of the encoder, and rows given one at a time.
TEST(PixpngEncode, WritesWhatIsGivenRowByRow) {
    // The wide row has 4194307 x 4 = 16777228 bytes, 12 more than 16 MiB.
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{4194304 + 3, 1}, {5, 7}};
    for (const auto &[width, height] : sizes) {
        std::vector<std::uint8_t> rgba(std::size_t{4} * width * height);
        for (std::size_t i = 0; i < rgba.size(); ++i) {
            // The values repeat only after 251 bytes. The 5 x 7 image has 140, all different, so
            // exchanged rows, pixels or channels cannot go unnoticed.
            rgba[i] = static_cast<std::uint8_t>(i * 131 % 251);
        }
        std::string png;
        std::uint32_t next_row = 0;
        write_png(
            width, height,
            [&](std::uint32_t y) {
                // Rows must be asked for once each and in order from 0; the final comparison of
                // next_row with the height then shows that none was left out.
                EXPECT_EQ(y, next_row++);
                return rgba.data() + std::size_t{4} * width * y;
            },
            [&](const std::uint8_t *bytes, std::size_t size) {
                png.append(reinterpret_cast<const char *>(bytes), size);
            },
            "out.png");
        EXPECT_EQ(next_row, height);
        const DecodedImage back = decode_bytes(png);
        EXPECT_EQ(back.width, width);
        EXPECT_EQ(back.height, height);
        // A plain truth check keeps a mismatch from printing millions of values.
        EXPECT_TRUE(rgba_of(back) == rgba_of_bytes(rgba));
        EXPECT_TRUE(decode_png_bytes(png).rgba == rgba_of_bytes(rgba));
    }
}

// A failure of the sink comes out of the encoder as it was thrown.
TEST(PixpngEncode, SinkFailurePassesThrough) {
    const std::vector<std::uint8_t> rgba(4 * 3, 7);
    // The sink throws on its first call, and the exception must cross the encoder with its type
    // unchanged.
    EXPECT_THROW(write_png(
                     3, 1, [&](std::uint32_t) { return rgba.data(); },
                     [](const std::uint8_t *, std::size_t) { throw Failure("out", "disk full"); },
                     "out"),
                 Failure);
}

TEST(PixpngOutputFile, OnlyACommittedFileTakesItsName) {
    ScratchDir dir;
    write_file(dir.file("out"), "old");
    {
        OutputFile abandoned(dir.file("out"));
        abandoned.write("new", 3);
        // Finishing does not rename: the new bytes stay in the temporary file, and leaving the
        // scope without a commit removes it.
        abandoned.finish();
        EXPECT_EQ(list_dir(dir.path).size(), 2u); // the old file and the temporary one
    }
    EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"out"});
    EXPECT_EQ(read_file(dir.file("out")), "old");
    {
        OutputFile kept(dir.file("out"));
        kept.write("new", 3);
        kept.finish();
        // The commit comes after finish and moves the complete file onto the name, leaving no
        // second entry behind.
        kept.commit();
    }
    EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"out"});
    EXPECT_EQ(read_file(dir.file("out")), "new");
}

TEST(PixpngOutputFile, FailureNamesTheFinalName) {
    ScratchDir dir;
    try {
        // The constructor itself must throw, since the folder "absent" does not exist. The message
        // has to carry the name the caller gave, not that of a temporary file.
        OutputFile file(dir.file("absent/out"));
        FAIL() << "no failure";
    } catch (const Failure &failure) {
        EXPECT_EQ(std::string(failure.what()),
                  dir.file("absent/out") + ": No such file or directory");
    }
}

// The committed sprite is what its generator writes.
TEST(PixpngExamples, CommittedSpriteMatchesTheGenerator) {
    // The comparison is of bytes, not pixels, so a generator that compresses the same picture
    // differently fails too. A generator that fails stops the test before its output is read.
    ScratchDir dir;
    const ToolRun run = run_tool(MAKE_SPRITE_BUILT, {dir.path}, dir.path);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(read_file(dir.file("sprite.png")) ==
                read_file(std::string(EXAMPLES_DIR) + "/sprite.png"))
        << "examples/sprite.png differs; the target sprite_image writes it anew";
}

} // namespace
