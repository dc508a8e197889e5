// The demo's image pair: the committed files are what the generator writes.
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs the generator in a scratch directory and compares both images with the committed ones, so a
// change to either side alone fails.
const std::string EXAMPLES = EXAMPLES_DIR;

TEST(PixfuseExamples, CommittedImagesMatchTheGenerator) {
    ScratchDir dir;
    const ToolRun run = run_tool(MAKE_GRADIENT_BUILT, {dir.path}, dir.path);
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char *name : {"gradient.data.raw", "gradient.alpha.raw"}) {
        const std::string made = read_file(dir.file(name));
        EXPECT_EQ(made.size(), 128u * 128u * 3u) << name;
        // Compared as a bool, so that a mismatch does not print 49152 bytes twice.
        EXPECT_TRUE(made == read_file(EXAMPLES + "/" + name))
            << name << " differs from the generator's; rebuild the target gradient_images";
    }
}

} // namespace
