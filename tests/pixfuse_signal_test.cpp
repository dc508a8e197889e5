// SIGTERM in the middle of a conversion: the run ends by the signal, removes
// its temporary file, and leaves the outputs of an earlier run as they were.
#include "signal_run.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const std::string PIXFUSE = tool_path("PIXFUSE", PIXFUSE_BUILT);

TEST(PixfuseSignal, TermMidRunLeavesTheEarlierOutputs) {
    ScratchDir dir;
    // 3 GiB of black pixels in each input: seconds of work in any build.
    const off_t size = off_t{3} << 30;
    for (const char *name : {"img.data.raw", "img.alpha.raw"}) {
        if (!make_sparse(dir.file(name), size)) {
            GTEST_SKIP() << "the file system of " << dir.path << " has no sparse files";
        }
    }
    write_file(dir.file("img.8bit"), "pixels of an earlier run");
    write_file(dir.file("img.clut"), "clut of an earlier run");

    const SignalledRun run = run_tool_until(
        PIXFUSE, {"img", "-8"}, dir.path, [&] { return has_entry_starting(dir.path, ".pixfuse-"); },
        SIGTERM);

    ASSERT_TRUE(run.reached) << "the run ended before its temporary file was seen";
    EXPECT_TRUE(WIFSIGNALED(run.wait_status) && WTERMSIG(run.wait_status) == SIGTERM)
        << "wait status " << run.wait_status;
    EXPECT_EQ(list_dir(dir.path),
              (std::vector<std::string>{"img.8bit", "img.alpha.raw", "img.clut", "img.data.raw"}));
    EXPECT_EQ(read_file(dir.file("img.8bit")), "pixels of an earlier run");
    EXPECT_EQ(read_file(dir.file("img.clut")), "clut of an earlier run");
}

} // namespace
