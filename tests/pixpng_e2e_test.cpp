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

// 16-bit samples whose 8-bit rounding differs from their high byte, and the ends.
std::vector<std::uint16_t> sixteen_bit_samples(std::size_t count) {
    const std::uint16_t edges[] = {0, 128, 129, 32767, 32768, 65280, 65535, 0x7F80, 0x80FF, 257};
    std::vector<std::uint16_t> samples;
    for (std::size_t i = 0; i < count; ++i) {
        samples.push_back(edges[i % 10] ^ static_cast<std::uint16_t>(i / 10 * 0x0101));
    }
    return samples;
}

// n distinct RGBA colours over width x height pixels, the colours repeating.
PngImage few_colours(std::uint32_t width, std::uint32_t height, std::uint32_t n) {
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

PngImage palette_with_transparency() {
    PngImage image{6, 4, 8, PALETTE, {}, "", ""};
    for (int entry = 0; entry < 5; ++entry) {
        image.palette += {static_cast<char>(40 * entry), static_cast<char>(200 - 30 * entry),
                          static_cast<char>(17 * entry)};
    }
    image.transparency = std::string("\x00\x80\xFE", 3); // entries 3 and 4 opaque
    for (int p = 0; p < 24; ++p) {
        image.samples.push_back(static_cast<std::uint16_t>(p * 3 % 5));
    }
    return image;
}

struct TripCase {
    std::string name;
    PngImage image;
    std::vector<std::string> modes; // pixfuse options whose round trip is exact
};

void PrintTo(const TripCase &c, std::ostream *out) {
    *out << c.name;
}

const TripCase TRIP_CASES[] = {
    {"rgba_8_bit", {5, 4, 8, RGBA, spread(80, 37, 255), "", ""}, {""}},
    {"rgba_16_bit", {5, 4, 16, RGBA, sixteen_bit_samples(80), "", ""}, {""}},
    {"grey", {6, 3, 8, GREY, spread(18, 29, 255), "", ""}, {""}},
    {"grey_16_bit", {3, 2, 16, GREY, sixteen_bit_samples(6), "", ""}, {""}},
    {"grey_with_alpha", {4, 4, 8, GREY_ALPHA, spread(32, 41, 255), "", ""}, {""}},
    {"palette_with_transparency", palette_with_transparency(), {"", "-8", "-4"}},
    {"rgb_without_alpha", {3, 3, 8, RGB, spread(27, 53, 255), "", ""}, {""}},
    {"odd_width", {7, 2, 8, RGBA, spread(56, 23, 255), "", ""}, {""}},
    {"sixteen_colours", few_colours(9, 4, 16), {"", "-8", "-4"}},
    {"seventeen_colours", few_colours(9, 4, 17), {"", "-8"}},
    {"two_hundred_fifty_six_colours", few_colours(32, 16, 256), {"", "-8"}},
};

class PixpngRoundTrip : public ::testing::TestWithParam<TripCase> {};

const char *advice_start(std::size_t colours) {
    return colours <= 16    ? "at most 16 colours: "
           : colours <= 256 ? "at most 256 colours: "
                            : "more than 256 colours: ";
}

TEST_P(PixpngRoundTrip, ShowGivesBackTheSourcePixels) {
    const TripCase &c = GetParam();
    const Pixels expected = expected_rgba(c.image);
    ScratchDir dir;
    write_file(dir.file("in.png"), png_file(c.image));

    const ToolRun split = run_tool(PIXPNG, {"split", "in.png", "img"}, dir.path);
    ASSERT_EQ(split.status, 0) << split.err;
    EXPECT_EQ(split.err, "");
    const std::size_t colours = distinct_colours(expected);
    const std::vector<std::string> report = lines_of(split.out);
    ASSERT_EQ(report.size(), 3u) << split.out;
    EXPECT_EQ(report[0], "in.png: " + std::to_string(c.image.width) + " x " +
                             std::to_string(c.image.height) + " pixels, " +
                             std::to_string(colours) + " RGBA colours");
    EXPECT_EQ(report[1], "wrote img.data.raw and img.alpha.raw");
    EXPECT_EQ(report[2].rfind(advice_start(colours), 0), 0u) << report[2];

    std::string data;
    std::string alpha;
    for (std::size_t i = 0; i < expected.size(); i += 4) {
        data += text_of({expected[i], expected[i + 1], expected[i + 2]});
        alpha += std::string(3, static_cast<char>(expected[i + 3]));
    }
    EXPECT_EQ(read_file(dir.file("img.data.raw")), data);
    EXPECT_EQ(read_file(dir.file("img.alpha.raw")), alpha);

    for (const std::string &mode : c.modes) {
        SCOPED_TRACE("pixfuse mode " + (mode.empty() ? std::string("RGBA") : mode));
        std::vector<std::string> fuse_args = {"img"};
        std::vector<std::string> show_args = {"show", "img", std::to_string(c.image.width)};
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
        EXPECT_EQ(show.out, "wrote " + out_name + ": " + std::to_string(c.image.width) + " x " +
                                std::to_string(c.image.height) + " pixels\n");
        const Decoded shown = decode_png_file(dir.file(out_name));
        EXPECT_EQ(shown.width, static_cast<int>(c.image.width));
        EXPECT_EQ(shown.height, static_cast<int>(c.image.height));
        EXPECT_EQ(shown.channels_in_file, 4);
        EXPECT_FALSE(shown.sixteen_bits);
        EXPECT_EQ(shown.rgba, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Images, PixpngRoundTrip, ::testing::ValuesIn(TRIP_CASES),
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
    ASSERT_EQ(report.size(), 3u);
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
const PngImage SMALL = few_colours(4, 2, 3);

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

// An uncompressed 32-bit TGA of 3 x 2 pixels, top row first: B, G, R, A a pixel.
const Pixels TGA_RGBA = {10, 20, 30, 0, 40, 50, 60, 128, 70, 80, 90, 255,
                         1,  2,  3,  4, 5,  6,  7,  8,   9,  10, 11, 12};

std::string tga_file() {
    std::string file = bytes_of({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 32, 0x28});
    for (std::size_t i = 0; i < TGA_RGBA.size(); i += 4) {
        file += bytes_of({TGA_RGBA[i + 2], TGA_RGBA[i + 1], TGA_RGBA[i], TGA_RGBA[i + 3]});
    }
    return file;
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
    {"split_truncated_png",
     {"split", "cut.png", "img"},
     {{"cut.png", cut_png()}, {"img.data.raw", OLD}},
     nullptr,
     "pixpng: cut.png: cannot decode: Corrupt PNG\n",
     1,
     ""},
    {"split_truncated_tga",
     {"split", "cut.tga", "img"},
     {{"cut.tga", tga_file().substr(0, 18 + 4 * 5)}},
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

// Formats other than PNG take the same way.
TEST(PixpngSplit, ReadsTga) {
    ScratchDir dir;
    write_file(dir.file("in.tga"), tga_file());
    const ToolRun run = run_tool(PIXPNG, {"split", "in.tga", "img"}, dir.path);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(lines_of(run.out)[0], "in.tga: 3 x 2 pixels, 6 RGBA colours");
    std::string data;
    std::string alpha;
    for (std::size_t i = 0; i < TGA_RGBA.size(); i += 4) {
        data += text_of({TGA_RGBA[i], TGA_RGBA[i + 1], TGA_RGBA[i + 2]});
        alpha += std::string(3, static_cast<char>(TGA_RGBA[i + 3]));
    }
    EXPECT_EQ(read_file(dir.file("img.data.raw")), data);
    EXPECT_EQ(read_file(dir.file("img.alpha.raw")), alpha);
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
