// The demo's image pair: the committed files are what the generator writes,
// and pixfuse converts them in every mode.
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string PIXFUSE = tool_path("PIXFUSE", PIXFUSE_BUILT);
const std::string EXAMPLES = EXAMPLES_DIR;

TEST(PixfuseExamples, CommittedImagesMatchTheGenerator) {
    ScratchDir dir;
    const ToolRun run = run_tool(MAKE_GRADIENT_BUILT, {dir.path}, dir.path);
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char *name : {"gradient.data.raw", "gradient.alpha.raw"}) {
        const std::string made = read_file(dir.file(name));
        EXPECT_EQ(made.size(), 128u * 128u * 3u) << name;
        EXPECT_TRUE(made == read_file(EXAMPLES + "/" + name))
            << name << " differs from the generator's; rebuild the target gradient_images";
    }
}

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
        EXPECT_EQ(run.out.substr(run.out.find('\n') + 1), mode.tail);
    }
    EXPECT_EQ(read_file(dir.file("gradient.rgba")).size(), 16384u * 4u);
    EXPECT_EQ(read_file(dir.file("gradient.8bit")).size(), 16384u);
    EXPECT_EQ(read_file(dir.file("gradient.4bit")).size(), 8192u);
    EXPECT_EQ(read_file(dir.file("gradient.clut")).size(), 16u * 4u);
}

} // namespace
