// The demo's image pair: pixfuse converts it in every mode.
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Copies the image pair to a scratch directory, converts it there three times and checks the
// printed counts, then the sizes of the files left behind. The runs share that directory, so their
// order matters.
const std::string PIXFUSE = tool_path("PIXFUSE", PIXFUSE_BUILT);
const std::string EXAMPLES = EXAMPLES_DIR;

TEST(PixfuseExamples, ConvertInEveryMode) {
    ScratchDir dir;
    for (const char *name : {"gradient.data.raw", "gradient.alpha.raw"}) {
        write_file(dir.file(name), read_file(EXAMPLES + "/" + name));
    }
    const struct {
        std::vector<std::string> args;
        std::string tail; // standard output from the "convert" line on
    } modes[] = {
        {{"gradient"},
         "convert \"gradient\": 16384 pixels done\n"
         "188 colors used, possible to convert to 8bit clut\n"},
        {{"gradient", "-8"},
         "convert \"gradient\": 16384 pixels done, reduced by 0 colors\n"
         "write 8bit clut: 188 colors done\n"},
        {{"gradient", "-4"},
         "convert \"gradient\": 16384 pixels done, reduced by 14682 colors\n"
         "write 4bit clut: 16 colors done\n"},
    };
    for (const auto &mode : modes) {
        const ToolRun run = run_tool(PIXFUSE, mode.args, dir.path);
        EXPECT_EQ(run.status, 0) << mode.tail;
        EXPECT_EQ(after_banner(run.out), mode.tail);
    }
    // Checked after all three runs. The -8 and -4 modes write the same gradient.clut, so its 64
    // bytes are the 16 entries of the last run, not the 188 of the one before. Two pixels share a
    // byte in the 4-bit file: 16384 / 2 = 8192.
    EXPECT_EQ(read_file(dir.file("gradient.rgba")).size(), 16384u * 4u);
    EXPECT_EQ(read_file(dir.file("gradient.8bit")).size(), 16384u);
    EXPECT_EQ(read_file(dir.file("gradient.4bit")).size(), 8192u);
    EXPECT_EQ(read_file(dir.file("gradient.clut")).size(), 16u * 4u);
}

} // namespace
