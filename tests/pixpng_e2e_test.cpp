// End-to-end cases: the built pixpng (and pixfuse, for the round trips) in a
// fresh directory: standard output and error, exit status, and every file a
// run leaves.
#include "messages.h"
#include "pixpng_images.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string PIXPNG = tool_path("PIXPNG", PIXPNG_BUILT);
const std::string PIXFUSE = tool_path("PIXFUSE", PIXFUSE_BUILT);

std::string text_of(const Pixels &pixels) {
    return std::string(pixels.begin(), pixels.end());
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Sample i of a count: a spread of values that changes from one to the next.
std::vector<std::uint16_t> spread(std::size_t count, std::uint32_t step, std::uint32_t most) {
    std::vector<std::uint16_t> samples;
    for (std::size_t i = 0; i < count; ++i) {
        samples.push_back(static_cast<std::uint16_t>((i * step + i / 3) % (most + 1)));
    }
    return samples;
}

// n distinct RGBA colours over width x height pixels, the colours repeating.
PngImage few_colors(std::uint32_t width, std::uint32_t height, std::uint32_t n) {
    PngImage image{width, height, 8, RGBA, {}, "", ""};
    for (std::uint32_t p = 0; p < width * height; ++p) {
        const std::uint32_t k = (p * 7) % n;
        image.samples.insert(image.samples.end(),
                             {static_cast<std::uint16_t>(k * 37 % 256),
                              static_cast<std::uint16_t>(k * 11 % 256),
                              static_cast<std::uint16_t>(255 - k),
                              static_cast<std::uint16_t>(k % 3 == 0 ? 0 : 255 - k % 5)});
    }
    return image;
}

const char *advice_start(std::size_t colors) {
    return colors <= 16    ? "at most 16 colours: "
           : colors <= 256 ? "at most 256 colours: "
                           : "more than 256 colours: ";
}

// A valid image file and the pixels it stands for.
struct TripCase {
    std::string name;
    std::string file_name;
    std::string bytes;
    std::uint32_t width;
    std::uint32_t height;
    Pixels rgba;
};

void PrintTo(const TripCase &c, std::ostream *out) {
    *out << c.name;
}

TripCase png_trip(const std::string &name, const PngImage &image) {
    return {name, "in.png", png_file(image), image.width, image.height, expected_rgba(image)};
}

// An image of few colours as RGBA, for the other formats.
Pixels few_color_pixels(std::uint32_t width, std::uint32_t height, std::uint32_t n) {
    return expected_rgba(few_colors(width, height, n));
}

// Every PNG colour type and depth, interlaced and not, some with tRNS; sizes
// of an even pixel count (a 4-bit trip needs one) and odd widths, with some
// passes of an interlaced image empty. Then the other formats, a top-down
// BMP among them.
std::vector<TripCase> trip_cases() {
    const std::pair<PngColor, int> kinds[] = {
        {GREY, 1},    {GREY, 2},       {GREY, 4},        {GREY, 8},    {GREY, 16},
        {RGB, 8},     {RGB, 16},       {PALETTE, 1},     {PALETTE, 2}, {PALETTE, 4},
        {PALETTE, 8}, {GREY_ALPHA, 8}, {GREY_ALPHA, 16}, {RGBA, 8},    {RGBA, 16}};
    const char *names[] = {"", "", "rgb", "palette", "grey_alpha", "", "rgba"};
    std::vector<TripCase> cases;
    for (const auto &[color, depth] : kinds) {
        const std::string kind =
            (color == GREY ? std::string("grey") : names[color]) + "_" + std::to_string(depth);
        cases.push_back(png_trip(kind, png_of_kind(color, depth, 10, 7, false, false)));
        cases.push_back(
            png_trip(kind + "_interlaced", png_of_kind(color, depth, 9, 6, true, false)));
    }
    cases.push_back(png_trip("grey_8_trns", png_of_kind(GREY, 8, 6, 4, false, true)));
    cases.push_back(png_trip("rgb_16_trns", png_of_kind(RGB, 16, 6, 4, true, true)));
    cases.push_back(png_trip("palette_4_trns", png_of_kind(PALETTE, 4, 6, 4, false, true)));
    cases.push_back(png_trip("sixteen_colours", few_colors(9, 4, 16)));
    cases.push_back(png_trip("seventeen_colours", few_colors(9, 4, 17)));
    cases.push_back(png_trip("two_hundred_fifty_six_colours", few_colors(32, 16, 256)));
    // 127 x 63: an odd pixel count, which -4 cannot take.
    cases.push_back(png_trip("odd_pixel_count", few_colors(127, 63, 12)));
    const Pixels six = few_color_pixels(3, 2, 6);
    const Pixels opaque_six = expected_rgba([] {
        PngImage image = few_colors(3, 2, 6);
        for (std::size_t i = 3; i < image.samples.size(); i += 4) {
            image.samples[i] = 255;
        }
        return image;
    }());
    cases.push_back({"bmp_top_down", "in.bmp", bmp_file(3, 2, six, 24, true), 3, 2, opaque_six});
    cases.push_back({"bmp_32", "in.bmp", bmp_file(3, 2, six, 32, false), 3, 2, six});
    cases.push_back({"tga_32", "in.tga", tga_file(3, 2, six, false, 32), 3, 2, six});
    cases.push_back({"tga_packets_24", "in.tga", tga_file(3, 2, six, true, 24), 3, 2, opaque_six});
    return cases;
}

class PixpngRoundTrip : public ::testing::TestWithParam<TripCase> {};

// What split says of the modes and the command that shows the result, and
// every mode that keeps the image exact, through pixfuse and show.
TEST_P(PixpngRoundTrip, ShowGivesBackTheSourcePixels) {
    const TripCase &c = GetParam();
    ScratchDir dir;
    write_file(dir.file(c.file_name), c.bytes);

    const ToolRun split = run_tool(PIXPNG, {"split", c.file_name, "img"}, dir.path);
    ASSERT_EQ(split.status, 0) << split.err;
    EXPECT_EQ(split.err, "");
    const std::size_t colors = distinct_colors(c.rgba);
    const bool pairs = c.width * c.height % 2 == 0;
    std::vector<std::string> modes = {""};
    if (colors <= 256) {
        modes.push_back("-8");
    }
    if (colors <= 16 && pairs) {
        modes.push_back("-4");
    }
    const std::vector<std::string> report = lines_of(split.out);
    ASSERT_EQ(report.size(), 4u) << split.out;
    EXPECT_EQ(report[0], c.file_name + ": " + std::to_string(c.width) + " x " +
                             std::to_string(c.height) + " pixels, " + std::to_string(colors) +
                             (colors == 1 ? " RGBA colour" : " RGBA colours"));
    EXPECT_EQ(report[1], "wrote img.data.raw and img.alpha.raw");
    EXPECT_EQ(report[2].rfind(advice_start(colors), 0), 0u) << report[2];
    EXPECT_EQ(report[2].find("-4 cannot be used") != std::string::npos, !pairs) << report[2];
    EXPECT_EQ(report[3], "then see pixfuse's output with: pixpng show img " +
                             std::to_string(c.width) +
                             (modes.size() > 1 ? " " + modes.back() : ""));

    std::string data;
    std::string alpha;
    for (std::size_t i = 0; i < c.rgba.size(); i += 4) {
        data += text_of({c.rgba[i], c.rgba[i + 1], c.rgba[i + 2]});
        alpha += std::string(3, static_cast<char>(c.rgba[i + 3]));
    }
    EXPECT_EQ(read_file(dir.file("img.data.raw")), data);
    EXPECT_EQ(read_file(dir.file("img.alpha.raw")), alpha);

    for (const std::string &mode : modes) {
        SCOPED_TRACE("pixfuse mode " + (mode.empty() ? std::string("RGBA") : mode));
        std::vector<std::string> fuse_args = {"img"};
        std::vector<std::string> show_args = {"show", "img", std::to_string(c.width)};
        if (!mode.empty()) {
            fuse_args.push_back(mode);
            show_args.push_back(mode);
        }
        const ToolRun fuse = run_tool(PIXFUSE, fuse_args, dir.path);
        ASSERT_EQ(fuse.status, 0) << fuse.out;
        const ToolRun show = run_tool(PIXPNG, show_args, dir.path);
        ASSERT_EQ(show.status, 0) << show.err;
        const std::string out_name = mode.empty()   ? "img.rgba.png"
                                     : mode == "-8" ? "img.8bit.png"
                                                    : "img.4bit.png";
        EXPECT_EQ(show.out, "wrote " + out_name + ": " + std::to_string(c.width) + " x " +
                                std::to_string(c.height) + " pixels\n");
        const Decoded shown = decode_png_file(dir.file(out_name));
        EXPECT_EQ(shown.width, static_cast<int>(c.width));
        EXPECT_EQ(shown.height, static_cast<int>(c.height));
        EXPECT_EQ(shown.channels_in_file, 4);
        EXPECT_FALSE(shown.sixteen_bits);
        EXPECT_EQ(shown.rgba, c.rgba);
    }
}

INSTANTIATE_TEST_SUITE_P(Images, PixpngRoundTrip, ::testing::ValuesIn(trip_cases()),
                         [](const auto &info) { return info.param.name; });

// ImageMagick, where it is installed: the first convert on the PATH that says so.
std::string find_imagemagick() {
    const char *path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string program = dir + "/convert";
        if (access(program.c_str(), X_OK) != 0) {
            continue;
        }
        std::FILE *version = popen(("'" + program + "' -version 2>/dev/null").c_str(), "r");
        if (version == nullptr) {
            continue;
        }
        char line[256] = {};
        const bool said = std::fgets(line, sizeof line, version) != nullptr;
        const bool ok =
            pclose(version) == 0 && said && std::string(line).rfind("Version: ImageMagick", 0) == 0;
        if (ok) {
            return program;
        }
    }
    return "";
}

// Runs convert natively (never under the wrapper of the tool being tested).
int run_convert(const std::string &convert, const std::string &args, const std::string &dir) {
    return std::system(("cd '" + dir + "' && '" + convert + "' " + args + " 2>&1").c_str());
}

class PixpngImageMagick : public ::testing::TestWithParam<const char *> {};

TEST_P(PixpngImageMagick, TripGivesImageMagicksPixels) {
    static const std::string convert = find_imagemagick();
    if (convert.empty()) {
        GTEST_SKIP() << "ImageMagick's convert is not installed; its pictures are not tried";
    }
    const std::string picture = GetParam();
    ScratchDir dir;
    ASSERT_EQ(run_convert(convert, picture + ": in.png", dir.path), 0);
    ASSERT_EQ(run_convert(convert, "in.png -depth 8 rgba:expected.rgba", dir.path), 0);
    const ToolRun split = run_tool(PIXPNG, {"split", "in.png", "img"}, dir.path);
    ASSERT_EQ(split.status, 0) << split.err;
    const std::vector<std::string> report = lines_of(split.out);
    ASSERT_EQ(report.size(), 4u);
    // "in.png: W x H pixels, ..."
    const std::string width = report[0].substr(8, report[0].find(' ', 8) - 8);

    std::vector<std::vector<std::string>> modes = {{}};
    if (report[2].rfind("more than 256", 0) != 0) {
        modes.push_back({"-8"});
    }
    for (const std::vector<std::string> &mode : modes) {
        SCOPED_TRACE(mode.empty() ? "RGBA" : mode[0]);
        std::vector<std::string> fuse_args = {"img"};
        std::vector<std::string> show_args = {"show", "img", width, "-o", "out.png"};
        fuse_args.insert(fuse_args.end(), mode.begin(), mode.end());
        show_args.insert(show_args.end(), mode.begin(), mode.end());
        ASSERT_EQ(run_tool(PIXFUSE, fuse_args, dir.path).status, 0);
        const ToolRun show = run_tool(PIXPNG, show_args, dir.path);
        ASSERT_EQ(show.status, 0) << show.err;
        ASSERT_EQ(run_convert(convert, "out.png -depth 8 rgba:shown.rgba", dir.path), 0);
        const std::string expected = read_file(dir.file("expected.rgba"));
        EXPECT_FALSE(expected.empty());
        EXPECT_TRUE(read_file(dir.file("shown.rgba")) == expected) << picture;
    }
}

INSTANTIATE_TEST_SUITE_P(BuiltIn, PixpngImageMagick, ::testing::Values("rose", "logo", "wizard"));

// A failing or refused run: its message, its status, and the files it leaves.
struct RefusalCase {
    std::string name;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> files; // in place before the run
    std::function<void(const std::string &)> prepare;
    std::string err;
    int status;
    std::string out;
};

void PrintTo(const RefusalCase &c, std::ostream *out) {
    *out << c.name;
}

std::string usage_after(const std::string &reason) {
    return "pixpng: " + reason + "\n" + USAGE;
}

const std::string OLD = "the old bytes of an output";
const PngImage SMALL = few_colors(4, 2, 3);

std::string cut_png() {
    const PngImage noise{32, 32, 8, RGBA, spread(4096, 97, 255), "", ""};
    const std::string whole = png_file(noise);
    return whole.substr(0, whole.size() / 2);
}

std::string bytes_of(std::initializer_list<int> values) {
    std::string text;
    for (int v : values) {
        text += static_cast<char>(v);
    }
    return text;
}

// 3 x 2 pixels, top row first.
const Pixels TGA_RGBA = {10, 20, 30, 0, 40, 50, 60, 128, 70, 80, 90, 255,
                         1,  2,  3,  4, 5,  6,  7,  8,   9,  10, 11, 12};

std::string tga_3x2() {
    return tga_file(3, 2, TGA_RGBA, false, 32);
}

// The first 18 bytes of a TGA: no image ID or colour map, uncompressed
// 24-bit pixels of width x height, the top row first.
std::string tga_header_only(std::uint32_t width, std::uint32_t height) {
    return bytes_of({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<int>(width & 0xFF),
                     static_cast<int>(width >> 8), static_cast<int>(height & 0xFF),
                     static_cast<int>(height >> 8), 24, 0x20});
}

// A PNG of one RGBA pixel whose IDAT holds the given zlib bytes.
std::string png_with_idat(const std::string &idat) {
    return png_signature() + png_ihdr(1, 1, 8, RGBA) + png_chunk("IDAT", idat) +
           png_chunk("IEND", "");
}

// A valid PNG with one byte changed, counted from the start or, when
// negative, back from the end.
std::string png_changed_at(std::ptrdiff_t at) {
    std::string file = png_file(few_colors(4, 2, 3));
    const std::size_t place =
        at >= 0 ? static_cast<std::size_t>(at) : file.size() - static_cast<std::size_t>(-at);
    file[place] = static_cast<char>(file[place] ^ 0x01);
    return file;
}

// The zlib stream of a 1 x 1 RGBA pixel with its Adler-32 changed.
std::string zlib_wrong_adler() {
    std::string zlib = zlib_of(std::string("\0\1\2\3\4", 5));
    zlib.back() = static_cast<char>(zlib.back() ^ 0x01);
    return zlib;
}

// Index 5 of a palette of 2.
std::string png_index_beyond_palette() {
    return png_file({2, 1, 8, PALETTE, {1, 5}, std::string(6, '\x40'), ""});
}

// IHDR, then an IDAT that declares 2^31 bytes (the most a PNG chunk may hold
// is 2^31 - 1) and holds a few.
std::string png_idat_of_2_gib() {
    return png_signature() + png_ihdr(1, 1, 8, RGBA) + std::string("\x80\0\0\0IDAT", 8) +
           zlib_of("\0\1\2\3\4");
}

// A TGA with a colour map of 3 entries whose second pixel takes entry 3.
std::string tga_index_beyond_map() {
    return mapped_tga_file(2, 1, std::string(9, '\x20'), {0, 3}, false);
}

// A run-length TGA of 2 x 1 pixels whose one packet repeats its pixel 3 times.
std::string tga_packet_past_the_end() {
    std::string file = tga_file(2, 1, Pixels{5, 5, 5, 255, 5, 5, 5, 255}, true, 24);
    file[18] = static_cast<char>(0x80 | 2);
    return file;
}

// An 8-bit BMP of a colour map of 2 entries whose pixel takes entry 7.
std::string bmp_index_beyond_map() {
    return mapped_bmp_file(2, 1, std::string(6, '\x30'), {1, 7});
}

// Records 0, 1, 2, ... of a CLUT: record k is (k, 2k, 255 - k, 200).
std::string clut_records(int count) {
    std::string clut;
    for (int k = 0; k < count; ++k) {
        clut += bytes_of({k, 2 * k, 255 - k, 200});
    }
    return clut;
}

void make_subdir(const std::string &dir, const std::string &name, mode_t mode) {
    ASSERT_EQ(mkdir((dir + "/" + name).c_str(), 0755), 0);
    ASSERT_EQ(chmod((dir + "/" + name).c_str(), mode), 0);
}

const RefusalCase REFUSAL_CASES[] = {
    // The command line.
    {"no_arguments", {}, {}, nullptr, usage_after("no command given"), 2, ""},
    {"help", {"--help"}, {}, nullptr, "", 0, USAGE},
    {"short_help", {"-h"}, {}, nullptr, "", 0, USAGE},
    {"version", {"--version"}, {}, nullptr, "", 0, version_text() + "\n"},
    {"unknown_command", {"join"}, {}, nullptr, usage_after("unknown command \"join\""), 2, ""},
    {"split_one_argument",
     {"split", "in.png"},
     {},
     nullptr,
     usage_after("split takes two arguments, IMAGE and BASE"),
     2,
     ""},
    {"show_no_width",
     {"show", "img"},
     {},
     nullptr,
     usage_after("show takes two arguments, BASE and WIDTH"),
     2,
     ""},
    {"show_width_zero",
     {"show", "img", "0"},
     {},
     nullptr,
     usage_after("WIDTH must be a whole number from 1 to 2147483647, not \"0\""),
     2,
     ""},
    {"show_width_not_a_number",
     {"show", "img", "12px"},
     {},
     nullptr,
     usage_after("WIDTH must be a whole number from 1 to 2147483647, not \"12px\""),
     2,
     ""},
    {"show_width_too_large",
     {"show", "img", "2147483648"},
     {},
     nullptr,
     usage_after("WIDTH must be a whole number from 1 to 2147483647, not \"2147483648\""),
     2,
     ""},
    {"show_both_modes",
     {"show", "img", "4", "-4", "-8"},
     {},
     nullptr,
     usage_after("show takes one of -4 and -8, once"),
     2,
     ""},
    {"show_o_without_name",
     {"show", "img", "4", "-o"},
     {},
     nullptr,
     usage_after("-o takes one file name, once"),
     2,
     ""},
    {"show_unknown_option",
     {"show", "img", "4", "-16"},
     {},
     nullptr,
     usage_after("unknown option \"-16\""),
     2,
     ""},

    // split: inputs that are not images, and outputs that cannot be written.
    // Files spoilt or cut: one message each, and the outputs of an earlier
    // run stay as they were.
    {"png_crc_of_ihdr",
     {"split", "bad.png", "img"},
     {{"bad.png", png_changed_at(29)}, {"img.data.raw", OLD}, {"img.alpha.raw", OLD}},
     nullptr,
     "pixpng: bad.png: cannot decode: invalid chunk checksum\n",
     1,
     ""},
    // The last byte of the CRC of IDAT, which the 12 bytes of IEND follow.
    {"png_crc_of_idat",
     {"split", "bad.png", "img"},
     {{"bad.png", png_changed_at(-13)}, {"img.data.raw", OLD}, {"img.alpha.raw", OLD}},
     nullptr,
     "pixpng: bad.png: cannot decode: invalid chunk checksum\n",
     1,
     ""},
    {"png_adler_32",
     {"split", "bad.png", "img"},
     {{"bad.png", png_with_idat(zlib_wrong_adler())},
      {"img.data.raw", OLD},
      {"img.alpha.raw", OLD}},
     nullptr,
     "pixpng: bad.png: cannot decode: IDAT stream error\n",
     1,
     ""},
    // A deflate block of the reserved type 3.
    {"png_reserved_block_type",
     {"split", "bad.png", "img"},
     {{"bad.png", png_with_idat(std::string("\x78\x9c\x07", 3))},
      {"img.data.raw", OLD},
      {"img.alpha.raw", OLD}},
     nullptr,
     "pixpng: bad.png: cannot decode: IDAT stream error\n",
     1,
     ""},
    {"png_index_beyond_palette",
     {"split", "bad.png", "img"},
     {{"bad.png", png_index_beyond_palette()}, {"img.data.raw", OLD}, {"img.alpha.raw", OLD}},
     nullptr,
     "pixpng: bad.png: cannot decode: invalid palette (PLTE) index\n",
     1,
     ""},
    {"png_idat_of_2_gib",
     {"split", "bad.png", "img"},
     {{"bad.png", png_idat_of_2_gib()}, {"img.data.raw", OLD}, {"img.alpha.raw", OLD}},
     nullptr,
     "pixpng: bad.png: cannot decode: chunk exceeds maximum standard length\n",
     1,
     ""},
    // 16-bit RGBA of 16384 x 16384 is 1 GiB as RGBA, within the limit; the
    // file ends after IHDR.
    {"png_16_bit_16384_square_cut",
     {"split", "bad.png", "img"},
     {{"bad.png", png_signature() + png_ihdr(16384, 16384, 16, RGBA)},
      {"img.data.raw", OLD},
      {"img.alpha.raw", OLD}},
     nullptr,
     "pixpng: bad.png: cannot decode: end of stream\n",
     1,
     ""},
    {"tga_index_beyond_map",
     {"split", "bad.tga", "img"},
     {{"bad.tga", tga_index_beyond_map()}, {"img.data.raw", OLD}, {"img.alpha.raw", OLD}},
     nullptr,
     "pixpng: bad.tga: cannot decode: pixel index 3 is beyond the 3 entries of the colour map\n",
     1,
     ""},
    {"tga_packet_past_the_end",
     {"split", "bad.tga", "img"},
     {{"bad.tga", tga_packet_past_the_end()}, {"img.data.raw", OLD}, {"img.alpha.raw", OLD}},
     nullptr,
     "pixpng: bad.tga: cannot decode: a run-length packet of 3 pixels runs past the last pixel\n",
     1,
     ""},
    {"tga_16384_square_in_18_bytes",
     {"split", "bad.tga", "img"},
     {{"bad.tga", tga_header_only(16384, 16384)}, {"img.data.raw", OLD}, {"img.alpha.raw", OLD}},
     nullptr,
     "pixpng: bad.tga: cannot decode: the file ends before its last pixel\n",
     1,
     ""},
    {"bmp_index_beyond_map",
     {"split", "bad.bmp", "img"},
     {{"bad.bmp", bmp_index_beyond_map()}, {"img.data.raw", OLD}, {"img.alpha.raw", OLD}},
     nullptr,
     "pixpng: bad.bmp: cannot decode: pixel index 7 is beyond the 2 entries of the colour map\n",
     1,
     ""},
    // A file larger than any image within the limit could need is refused
    // from its size, before it is read (a sparse one here).
    {"split_larger_than_any_image",
     {"split", "huge.png", "img"},
     {{"img.data.raw", OLD}, {"img.alpha.raw", OLD}},
     [](const std::string &dir) {
         write_file(dir + "/huge.png", png_header_only(4, 4));
         ASSERT_EQ(truncate((dir + "/huge.png").c_str(), (std::int64_t{3} << 30) + 1), 0);
     },
     "pixpng: huge.png: larger than the 3 GiB that an image within pixpng's 1 GiB of RGBA "
     "pixels needs\n",
     1,
     ""},
    {"split_truncated_png",
     {"split", "cut.png", "img"},
     {{"cut.png", cut_png()}, {"img.data.raw", OLD}},
     nullptr,
     "pixpng: cut.png: cannot decode: end of stream\n",
     1,
     ""},
    {"split_truncated_tga",
     {"split", "cut.tga", "img"},
     {{"cut.tga", tga_3x2().substr(0, 18 + 4 * 5)}},
     nullptr,
     "pixpng: cut.tga: cannot decode: the file ends before its last pixel\n",
     1,
     ""},
    // The decoder's PNM reader is not built (it faulted on a 16-bit file).
    {"split_pnm_refused",
     {"split", "flat.ppm", "img"},
     {{"flat.ppm", "P6\n2 1\n255\nabcdef"}},
     nullptr,
     "pixpng: flat.ppm: cannot decode: Image not of any known type, or corrupt\n",
     1,
     ""},
    {"split_text_named_png",
     {"split", "notes.png", "img"},
     {{"notes.png", "These are not the pixels you are looking for.\n"}},
     nullptr,
     "pixpng: notes.png: cannot decode: Image not of any known type, or corrupt\n",
     1,
     ""},
    {"split_empty_file",
     {"split", "empty.png", "img"},
     {{"empty.png", ""}},
     nullptr,
     "pixpng: empty.png: cannot decode: Image not of any known type, or corrupt\n",
     1,
     ""},
    {"split_65535_square",
     {"split", "huge.png", "img"},
     {{"huge.png", png_header_only(65535, 65535)}},
     nullptr,
     "pixpng: huge.png: 65535 x 65535 pixels need 17179344900 bytes as RGBA, more than the "
     "1 GiB that pixpng takes\n",
     1,
     ""},
    {"split_missing_image",
     {"split", "absent.png", "img"},
     {},
     nullptr,
     "pixpng: absent.png: No such file or directory\n",
     1,
     ""},
    {"split_directory",
     {"split", "folder.png", "img"},
     {},
     [](const std::string &dir) { make_subdir(dir, "folder.png", 0755); },
     "pixpng: folder.png: Is a directory\n",
     1,
     ""},
    {"split_into_missing_folder",
     {"split", "in.png", "absent/img"},
     {{"in.png", png_file(SMALL)}},
     nullptr,
     "pixpng: absent/img.data.raw: No such file or directory\n",
     1,
     ""},
    {"split_into_read_only_folder",
     {"split", "in.png", "locked/img"},
     {{"in.png", png_file(SMALL)}},
     [](const std::string &dir) { make_subdir(dir, "locked", 0555); },
     "pixpng: locked/img.data.raw: Permission denied\n",
     1,
     ""},
    {"split_output_is_a_directory",
     {"split", "in.png", "img"},
     {{"in.png", png_file(SMALL)}, {"img.data.raw", OLD}},
     [](const std::string &dir) { make_subdir(dir, "img.alpha.raw", 0755); },
     "pixpng: img.alpha.raw: Is a directory\n",
     1,
     ""},
    {"split_output_is_the_image",
     {"split", "img.data.raw", "img"},
     {{"img.data.raw", png_file(SMALL)}},
     nullptr,
     "pixpng: img.data.raw: is the input img.data.raw, which it would replace\n",
     1,
     ""},

    // show: outputs of pixfuse that do not fit their layout.
    {"show_missing_pixels",
     {"show", "img", "2"},
     {},
     nullptr,
     "pixpng: img.rgba: No such file or directory\n",
     1,
     ""},
    {"show_missing_clut",
     {"show", "img", "2", "-8"},
     {{"img.8bit", bytes_of({0, 0})}},
     nullptr,
     "pixpng: img.clut: No such file or directory\n",
     1,
     ""},
    {"show_rgba_not_whole_pixels",
     {"show", "img", "2"},
     {{"img.rgba", std::string(10, 'x')}},
     nullptr,
     "pixpng: img.rgba: 10 bytes are not whole pixels of 4 bytes\n",
     1,
     ""},
    {"show_not_whole_rows",
     {"show", "img", "2"},
     {{"img.rgba", std::string(12, 'x')}},
     nullptr,
     "pixpng: img.rgba: 3 pixels are not whole rows of 2\n",
     1,
     ""},
    {"show_4bit_not_whole_rows",
     {"show", "img", "3", "-4"},
     {{"img.4bit", bytes_of({0x10, 0x01})}, {"img.clut", clut_records(2)}},
     nullptr,
     "pixpng: img.4bit: 4 pixels are not whole rows of 3\n",
     1,
     ""},
    {"show_empty",
     {"show", "img", "2", "-8"},
     {{"img.8bit", ""}, {"img.clut", ""}},
     nullptr,
     "pixpng: img.8bit: holds no pixels\n",
     1,
     ""},
    {"show_clut_not_whole_records",
     {"show", "img", "1", "-8"},
     {{"img.8bit", bytes_of({0})}, {"img.clut", std::string(7, 'c')}},
     nullptr,
     "pixpng: img.clut: 7 bytes are not whole records of 4 bytes\n",
     1,
     ""},
    {"show_4bit_clut_too_long",
     {"show", "img", "2", "-4"},
     {{"img.4bit", bytes_of({0x10})}, {"img.clut", clut_records(17)}},
     nullptr,
     "pixpng: img.clut: 17 records, more than the 16 that this mode writes\n",
     1,
     ""},
    {"show_8bit_clut_too_long",
     {"show", "img", "1", "-8"},
     {{"img.8bit", bytes_of({0})}, {"img.clut", clut_records(257)}},
     nullptr,
     "pixpng: img.clut: 257 records, more than the 256 that this mode writes\n",
     1,
     ""},
    // Index 8 stands at record 16, beyond a CLUT of 9 records.
    {"show_8bit_index_without_record",
     {"show", "img", "3", "-8"},
     {{"img.8bit", bytes_of({0, 7, 8})}, {"img.clut", clut_records(9)}},
     nullptr,
     "pixpng: img.8bit: pixel 2 has index 8, which stands at record 16 of img.clut; the file "
     "holds 9 records\n",
     1,
     ""},
    // The high half of the byte holds the second pixel: index 3, beyond 3 records.
    {"show_4bit_index_without_record",
     {"show", "img", "2", "-4"},
     {{"img.4bit", bytes_of({0x32})}, {"img.clut", clut_records(3)}},
     nullptr,
     "pixpng: img.4bit: pixel 1 has index 3, which stands at record 3 of img.clut; the file "
     "holds 3 records\n",
     1,
     ""},
    {"show_output_is_the_clut",
     {"show", "img", "1", "-8", "-o", "img.clut"},
     {{"img.8bit", bytes_of({0})}, {"img.clut", clut_records(1)}},
     nullptr,
     "pixpng: img.clut: is the input img.clut, which it would replace\n",
     1,
     ""},
    {"show_into_read_only_folder",
     {"show", "img", "1", "-o", "locked/out.png"},
     {{"img.rgba", bytes_of({1, 2, 3, 4})}},
     [](const std::string &dir) { make_subdir(dir, "locked", 0555); },
     "pixpng: locked/out.png: Permission denied\n",
     1,
     ""},
};

class PixpngRefusal : public ::testing::TestWithParam<RefusalCase> {};

// Besides the message: nothing is added under any name, and nothing that was
// there changes.
TEST_P(PixpngRefusal, ReportsAndLeavesFilesAlone) {
    const RefusalCase &c = GetParam();
    ScratchDir dir;
    for (const auto &[name, bytes] : c.files) {
        write_file(dir.file(name), bytes);
    }
    if (c.prepare) {
        c.prepare(dir.path);
    }
    // Root writes into any folder, so a read-only one binds only the
    // unprivileged user, who must be able to reach the scratch folder.
    const bool read_only = c.name.find("read_only") != std::string::npos;
    if (read_only &&
        (chmod(dir.path.c_str(), 0755) != 0 || !make_read_only_for(dir.file("locked"), PIXPNG))) {
        GTEST_SKIP() << "no user here for whom a read-only folder is one";
    }
    const std::vector<std::string> before = list_dir(dir.path);
    const ToolRun run = read_only ? run_tool_unprivileged(PIXPNG, c.args, dir.path)
                                  : run_tool(PIXPNG, c.args, dir.path);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(list_dir(dir.path), before);
    for (const auto &[name, bytes] : c.files) {
        EXPECT_EQ(read_file(dir.file(name)), bytes) << name;
    }
    if (file_exists(dir.file("locked"))) {
        EXPECT_EQ(list_dir(dir.file("locked")), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PixpngRefusal, ::testing::ValuesIn(REFUSAL_CASES),
                         [](const auto &info) { return info.param.name; });

// show on hand-made outputs of pixfuse: which record each pixel takes.
struct LayoutCase {
    std::string name;
    std::vector<std::string> mode;
    std::string pixels;
    std::string clut;
    std::uint32_t width;
    std::vector<int> records; // the CLUT record of each pixel, in order
};

void PrintTo(const LayoutCase &c, std::ostream *out) {
    *out << c.name;
}

std::string indexes(int first, int last) {
    std::string out;
    for (int i = first; i <= last; ++i) {
        out += static_cast<char>(i);
    }
    return out;
}

std::vector<int> numbers(int first, int last) {
    std::vector<int> out;
    for (int i = first; i <= last; ++i) {
        out.push_back(i);
    }
    return out;
}

std::vector<int> joined(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> out;
    for (const std::vector<int> &part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

const LayoutCase LAYOUT_CASES[] = {
    // Entries 8-15 stand at positions 16-23 and entries 16-23 at 8-15.
    {"8bit_block_order",
     {"-8"},
     indexes(0, 31),
     clut_records(32),
     8,
     joined({numbers(0, 7), numbers(16, 23), numbers(8, 15), numbers(24, 31)})},
    {"8bit_second_group",
     {"-8"},
     indexes(40, 47) + indexes(48, 55),
     clut_records(56),
     4,
     joined({numbers(48, 55), numbers(40, 47)})},
    // pixfuse's CLUT of 9 entries: entries 0-7, eight zero records, entry 8.
    {"8bit_short_clut",
     {"-8"},
     bytes_of({8, 0, 7, 8}),
     clut_records(8) + std::string(32, '\0') + bytes_of({90, 91, 92, 93}),
     2,
     {16, 0, 7, 16}},
    // Of each byte, the low half is the first pixel.
    {"4bit_nibble_order",
     {"-4"},
     bytes_of({0x10, 0x32, 0x0F}),
     clut_records(16),
     3,
     {0, 1, 2, 3, 15, 0}},
    {"4bit_short_clut", {"-4"}, bytes_of({0x01, 0x22}), clut_records(3), 4, {1, 0, 2, 2}},
};

class PixpngShowLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PixpngShowLayout, EachPixelTakesItsRecord) {
    const LayoutCase &c = GetParam();
    const std::string suffix = c.mode[0] == "-8" ? ".8bit" : ".4bit";
    ScratchDir dir;
    write_file(dir.file("img" + suffix), c.pixels);
    write_file(dir.file("img.clut"), c.clut);
    std::vector<std::string> args = {"show", "img", std::to_string(c.width)};
    args.insert(args.end(), c.mode.begin(), c.mode.end());
    const ToolRun run = run_tool(PIXPNG, args, dir.path);
    ASSERT_EQ(run.status, 0) << run.err;
    const Decoded shown = decode_png_file(dir.file("img" + suffix + ".png"));
    std::string expected;
    for (int record : c.records) {
        expected += c.clut.substr(static_cast<std::size_t>(4 * record), 4);
    }
    EXPECT_EQ(shown.width, static_cast<int>(c.width));
    EXPECT_EQ(shown.height, static_cast<int>(c.records.size() / c.width));
    EXPECT_EQ(text_of(shown.rgba), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PixpngShowLayout, ::testing::ValuesIn(LAYOUT_CASES),
                         [](const auto &info) { return info.param.name; });

// A TGA cut at every offset: refused, nothing under the final names, no
// temporary file, and the outputs of an earlier run kept.
TEST(PixpngSplit, TgaCutAnywhereIsRefused) {
    const std::string whole = tga_file(3, 2, TGA_RGBA, true, 32);
    ScratchDir dir;
    write_file(dir.file("img.data.raw"), OLD);
    write_file(dir.file("img.alpha.raw"), OLD);
    for (std::size_t size = 0; size < whole.size(); ++size) {
        SCOPED_TRACE("cut after " + std::to_string(size) + " bytes");
        write_file(dir.file("cut.tga"), whole.substr(0, size));
        const ToolRun run = run_tool(PIXPNG, {"split", "cut.tga", "img"}, dir.path);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(lines_of(run.err).size(), 1u) << run.err;
        EXPECT_EQ(run.err.rfind("pixpng: cut.tga: cannot decode: ", 0), 0u) << run.err;
        EXPECT_EQ(list_dir(dir.path),
                  (std::vector<std::string>{"cut.tga", "img.alpha.raw", "img.data.raw"}));
        EXPECT_EQ(read_file(dir.file("img.data.raw")), OLD);
        EXPECT_EQ(read_file(dir.file("img.alpha.raw")), OLD);
    }
}

// The pictures in the README are what the three trips make of the sprite.
TEST(PixpngExamples, DocsPicturesAreWhatTheTripsMake) {
    ScratchDir dir;
    write_file(dir.file("sprite.png"), read_file(std::string(SOURCE_DIR) + "/examples/sprite.png"));
    const std::pair<const char *, const char *> modes[] = {
        {"rgba", ""}, {"8bit", "-8"}, {"4bit", "-4"}};
    for (const auto &[mode, option] : modes) {
        const std::string base = std::string("sprite_") + mode;
        std::vector<std::string> fuse = {base};
        std::vector<std::string> show = {"show", base, "48"};
        if (*option != '\0') {
            fuse.push_back(option);
            show.push_back(option);
        }
        ASSERT_EQ(run_tool(PIXPNG, {"split", "sprite.png", base}, dir.path).status, 0);
        ASSERT_EQ(run_tool(PIXFUSE, fuse, dir.path).status, 0);
        ASSERT_EQ(run_tool(PIXPNG, show, dir.path).status, 0);
        const std::string picture = base + "." + mode + ".png";
        EXPECT_TRUE(read_file(dir.file(picture)) ==
                    read_file(std::string(SOURCE_DIR) + "/docs/" + picture))
            << picture << " differs from docs/; the target docs_pictures writes it anew";
    }
}

// The longest name the system takes: the temporary file's name is short.
TEST(PixpngOutputs, ShowWritesAnOutputNamedWith255Bytes) {
    ScratchDir dir;
    write_file(dir.file("img.rgba"), bytes_of({1, 2, 3, 4}));
    const std::string name = std::string(251, 'n') + ".png";
    const ToolRun run = run_tool(PIXPNG, {"show", "img", "1", "-o", name}, dir.path);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "wrote " + name + ": 1 x 1 pixels\n");
    EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"img.rgba", name}));
    EXPECT_EQ(decode_png_file(dir.file(name)).rgba, (Pixels{1, 2, 3, 4}));
}

// A finished output replaces the file of its name whole, and no temporary
// file stays beside it.
TEST(PixpngOutputs, ReplaceOldFilesAndLeaveNothingElse) {
    ScratchDir dir;
    write_file(dir.file("in.png"), png_file(SMALL));
    write_file(dir.file("img.data.raw"), OLD);
    write_file(dir.file("img.rgba.png"), OLD);
    ASSERT_EQ(run_tool(PIXPNG, {"split", "in.png", "img"}, dir.path).status, 0);
    ASSERT_EQ(run_tool(PIXFUSE, {"img"}, dir.path).status, 0);
    ASSERT_EQ(run_tool(PIXPNG, {"show", "img", "4"}, dir.path).status, 0);
    EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"img.alpha.raw", "img.data.raw",
                                                            "img.rgba", "img.rgba.png", "in.png"}));
    EXPECT_EQ(read_file(dir.file("img.data.raw")).size(), 3u * 8);
    EXPECT_EQ(decode_png_file(dir.file("img.rgba.png")).rgba, expected_rgba(SMALL));
}

} // namespace
