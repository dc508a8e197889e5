// pixpng split's outputs when a run fails: both output names hold a file of an
// earlier run first, and afterwards every byte of every file is checked. A
// failed run leaves both names as they were.
#include "outputs_table.h"
#include "pixpng_images.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs the built pixpng split in a scratch folder, once for each row of a table, and compares the
// exit status, the error text and the folder with what the row expects. Each case starts from the
// same input and two earlier outputs, and its prepare function may then put one obstacle in the
// way. Expected folders are written as changes to that starting state, so an output without a
// change must still hold its earlier bytes. Two rows are good runs, where both outputs must be
// new.
const std::string PIXPNG = tool_path("PIXPNG", PIXPNG_BUILT);

// Four pixels: red, green, blue, and half-transparent grey.
const PngImage IMAGE = {
    2, 2, 8, RGBA, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 128}, "", ""};
// Red, green and blue of each pixel, alpha left out. The explicit 12 keeps the zero bytes; without
// it the string would end after the first FF.
const std::string NEW_DATA = std::string("\xFF\0\0\0\xFF\0\0\0\xFF\x09\x09\x09", 12);
// Each pixel's alpha three times over: 255 for the first three pixels, 128 (0x80) for the grey
// one.
const std::string NEW_ALPHA = std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x80\x80\x80", 12);
const std::string EARLIER = "a file of an earlier run";

// The image and an earlier file under both output names, as every case starts.
Files earlier() {
    return {{"in.png", png_file(IMAGE)}, {"img.data.raw", EARLIER}, {"img.alpha.raw", EARLIER}};
}

struct OutputsCase {
    std::string name;
    std::string base;
    // Called once the earlier files are written; false means that the obstacle could not be set
    // up, and skips the case.
    bool (*prepare)(const ScratchDir &dir, const std::string &base);
    std::string err_start; // standard error begins so; the decoder's words may vary
    int status;
    Files files; // every entry afterwards, "img" standing for the base
    bool unprivileged = false;
};

void PrintTo(const OutputsCase &c, std::ostream *os) {
    *os << c.name;
}

bool as_it_is(const ScratchDir &, const std::string &) {
    return true;
}

// Only frees the name: mkdir, symlink and link fail on one that exists, so each caller creates its
// own entry next.
void replace(const ScratchDir &dir, const std::string &name) {
    std::remove(dir.file(name).c_str());
}

const std::string BASE_245 = std::string(245, 'n'); // BASE_245.alpha.raw has 255 bytes

std::vector<OutputsCase> cases() {
    const Files replaced =
        with(earlier(), {{"img.data.raw", NEW_DATA}, {"img.alpha.raw", NEW_ALPHA}});
    return {
        {"good_run_replaces_both", "img", as_it_is, "", 0, replaced},
        {"missing_input", "img",
         [](const ScratchDir &dir, const std::string &) {
             return std::remove(dir.file("in.png").c_str()) == 0;
         },
         "pixpng: in.png: No such file or directory\n", 1, with(earlier(), {{"in.png", ""}})},
        {"cut_input", "img",
         [](const ScratchDir &dir, const std::string &) {
             // Signature and IHDR take 33 bytes, so a cut at 60 leaves the header whole and loses
             // data after it.
             write_file(dir.file("in.png"), png_file(IMAGE).substr(0, 60));
             return true;
         },
         "pixpng: in.png: ", 1, with(earlier(), {{"in.png", png_file(IMAGE).substr(0, 60)}})},
        {"output_is_a_directory", "img",
         [](const ScratchDir &dir, const std::string &) {
             replace(dir, "img.data.raw");
             return mkdir(dir.file("img.data.raw").c_str(), 0755) == 0;
         },
         "pixpng: img.data.raw: Is a directory\n", 1,
         with(earlier(), {{"img.data.raw", IS_DIRECTORY}})},
        {"read_only_directory", "img",
         [](const ScratchDir &dir, const std::string &) {
             return make_read_only_for(dir.path, PIXPNG);
         },
         "pixpng: img.data.raw: Permission denied\n", 1, earlier(), true},
        // The second output fails after the first is complete.
        {"alpha_output_on_full_disk", "img",
         [](const ScratchDir &dir, const std::string &) {
             replace(dir, "img.alpha.raw");
             return symlink("/dev/full", dir.file("img.alpha.raw").c_str()) == 0;
         },
         "pixpng: img.alpha.raw: No space left on device\n", 1,
         with(earlier(), {{"img.alpha.raw", IS_LINK_TO_FULL}})},
        {"output_is_the_input", "img",
         [](const ScratchDir &dir, const std::string &) {
             replace(dir, "img.alpha.raw");
             // A hard link gives the input a second name, so comparing the names alone would not
             // reveal that they are one file.
             return link(dir.file("in.png").c_str(), dir.file("img.alpha.raw").c_str()) == 0;
         },
         "pixpng: img.alpha.raw: is the input in.png, which it would replace\n", 1,
         with(earlier(), {{"img.alpha.raw", png_file(IMAGE)}})},
        {"output_name_of_255_bytes", BASE_245, as_it_is, "", 0, replaced},
    };
}

// Puts the case's base in place of "img" and keeps the dot: with base "nn", "img.data.raw" becomes
// "nn.data.raw", while "in.png" stays.
std::string named(const std::string &name, const std::string &base) {
    return name.rfind("img.", 0) == 0 ? base + name.substr(3) : name;
}

class PixpngOutputs : public ::testing::TestWithParam<OutputsCase> {};

TEST_P(PixpngOutputs, FailedSplitLeavesBothNamesAsTheyWere) {
    const OutputsCase &c = GetParam();
    ScratchDir dir;
    for (const auto &[name, bytes] : earlier()) {
        write_file(dir.file(named(name, c.base)), bytes);
    }
    if (!c.prepare(dir, c.base)) {
        GTEST_SKIP() << UNWRITABLE_SKIP;
    }
    const std::vector<std::string> args = {"split", "in.png", c.base};

    const ToolRun run = c.unprivileged ? run_tool_unprivileged(PIXPNG, args, dir.path)
                                       : run_tool(PIXPNG, args, dir.path);

    // Compares a prefix only. An empty prefix matches any text, so good runs need the separate
    // check for silence below.
    EXPECT_EQ(run.err.substr(0, c.err_start.size()), c.err_start) << run.err;
    if (c.status == 0) {
        EXPECT_EQ(run.err, "");
    }
    EXPECT_EQ(run.status, c.status);
    Files expected;
    for (const auto &[name, bytes] : c.files) {
        expected[named(name, c.base)] = bytes;
    }
    expect_folder_holds(dir, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PixpngOutputs, ::testing::ValuesIn(cases()),
                         [](const auto &info) { return info.param.name; });

} // namespace
