// Whole runs of pixfuse in this process: afterwards exactly the descriptors
// of before are open and no stream is left recorded, whichever way the run
// ended.
#include "file_streams.h"
#include "pixel_loop.h"
#include "pixfuse_inputs.h"
#include "pixfuse_table_fixture.h"
#include "run_pixfuse.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Runs pixfuse through run_pixfuse on files in a scratch directory, once per table row, and
// compares the open descriptors before and after. A row gives the arguments, the input bytes and a
// hook that can spoil the directory once the inputs are written. The color table and pixel
// counters outlive a run, so the test resets them first.
struct LeftOpen {
    std::string name;
    std::vector<std::string> args;
    std::string data;
    std::string alpha; // no file when "-"
    bool (*prepare)(const ScratchDir &dir);
    int status;
};

void PrintTo(const LeftOpen &c, std::ostream *os) {
    *os << c.name;
}

bool nothing(const ScratchDir &) {
    return true;
}

// In "output_fills_up" 2000 RGBA pixels make 8000 bytes, less than one output block, so the full
// device is met only when the block is written out at the end. The directory case has "-" so that
// mkdir finds the alpha name free.
const LeftOpen LEFT_OPEN[] = {
    {"success_8bit", {"pixfuse", "img", "-8"}, sixteen_colors(4), grey(4, 9), nothing, 0},
    {"missing_alpha", {"pixfuse", "img"}, sixteen_colors(4), "-", nothing, -1},
    {"sizes_differ", {"pixfuse", "img", "-8"}, sixteen_colors(4), grey(5, 9), nothing, -1},
    {"odd_4bit", {"pixfuse", "img", "-4"}, sixteen_colors(3), grey(3, 9), nothing, -1},
    {"output_fills_up",
     {"pixfuse", "img"},
     sixteen_colors(2000),
     grey(2000, 9),
     [](const ScratchDir &dir) { return link_to_full(dir, "img.rgba"); },
     -1},
    {"clut_fills_up",
     {"pixfuse", "img", "-8"},
     sixteen_colors(4),
     grey(4, 9),
     [](const ScratchDir &dir) { return link_to_full(dir, "img.clut"); },
     -1},
    {"alpha_input_is_a_directory",
     {"pixfuse", "img", "-4"},
     sixteen_colors(4),
     "-",
     [](const ScratchDir &dir) { return mkdir(dir.file("img.alpha.raw").c_str(), 0700) == 0; },
     -1},
};

class PixfuseLeftOpen : public ColorTableTest<LeftOpen> {};

// A whole run in this process: afterwards exactly the descriptors of before
// are open, whichever way the run ended.
TEST_P(PixfuseLeftOpen, NoDescriptorOutlivesTheRun) {
    const LeftOpen &c = GetParam();
    ScratchDir dir;
    write_file(dir.file("img.data.raw"), c.data);
    if (c.alpha != "-") {
        write_file(dir.file("img.alpha.raw"), c.alpha);
    }
    ASSERT_TRUE(c.prepare(dir));
    clear_color_table(CLUT_MODE_RGBA);
    pixel_count = 0;
    input_ended = 0;
    std::vector<std::string> words = c.args;
    std::vector<char *> argv = exec_argv(words);

    InsideDir inside(dir.path);
    // Taken after the setup, so a descriptor that the setup holds counts on both sides.
    const std::vector<int> before = open_descriptors();
    // Two empty lists would compare equal and prove nothing.
    ASSERT_FALSE(before.empty());
    const int status = run_pixfuse(static_cast<int>(words.size()), argv.data());
    const std::vector<int> after = open_descriptors();

    EXPECT_EQ(status, c.status);
    EXPECT_EQ(after, before);
    EXPECT_EQ(open_stream_count(), 0u);
    EXPECT_GE(std::fputs("", stdout), 0) << "standard output was closed";
    EXPECT_EQ(std::fflush(stdout), 0);
    // A failed ASSERT returns before this, so the reset ahead of the run is needed too.
    pixel_count = 0;
    input_ended = 0;
}

// Names become test name suffixes: unique, with only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PixfuseLeftOpen, ::testing::ValuesIn(LEFT_OPEN),
                         [](const auto &info) { return info.param.name; });

} // namespace
