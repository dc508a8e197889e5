// SIGTERM while split writes its outputs: the run ends by the signal, removes
// its temporary files, and leaves the outputs of an earlier run as they were.
#include "pixpng_images.h"
#include "signal_run.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

namespace {

const std::string PIXPNG = tool_path("PIXPNG", PIXPNG_BUILT);

TEST(PixpngSignal, TermWhileWritingLeavesTheEarlierOutputs) {
    ScratchDir dir;
    // 48 MiB of raw output a file, written for a good part of a second.
    PngImage image = {4096, 4096, 8, GREY, {}, "", ""};
    image.samples.assign(std::size_t{4096} * 4096, 77);
    write_file(dir.file("in.png"), png_file(image));
    write_file(dir.file("img.data.raw"), "data of an earlier run");
    write_file(dir.file("img.alpha.raw"), "alpha of an earlier run");

    const SignalledRun run = run_tool_until(
        PIXPNG, {"split", "in.png", "img"}, dir.path,
        [&] { return has_entry_starting(dir.path, ".pixpng-"); }, SIGTERM);

    ASSERT_TRUE(run.reached) << "the run ended before its temporary file was seen";
    EXPECT_TRUE(WIFSIGNALED(run.wait_status) && WTERMSIG(run.wait_status) == SIGTERM)
        << "wait status " << run.wait_status;
    EXPECT_EQ(list_dir(dir.path),
              (std::vector<std::string>{"img.alpha.raw", "img.data.raw", "in.png"}));
    EXPECT_EQ(read_file(dir.file("img.data.raw")), "data of an earlier run");
    EXPECT_EQ(read_file(dir.file("img.alpha.raw")), "alpha of an earlier run");
}

} // namespace
