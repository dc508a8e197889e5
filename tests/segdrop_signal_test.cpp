// SIGTERM while a large segment is copied: the run ends by the signal,
// removes its temporary file, and leaves the segment file of an earlier run
// as it was; the definitions file written before is complete.
#include "elf_fixture.h"
#include "signal_run.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

const std::string SEGDROP = tool_path("SEGDROP", SEGDROP_BUILT);

TEST(SegdropSignal, TermMidCopyLeavesTheEarlierSegmentFile) {
    ScratchDir dir;
    // A segment of 2 GiB - 1 of zeros from offset 4096: seconds of copying.
    const FixturePhdr big = {1, 4096, 0, 0, 0x7FFFFFFF, 0x7FFFFFFF, 4, 4096};
    if (!make_sparse(dir.file("in.elf"), off_t{4096} + 0x7FFFFFFF)) {
        GTEST_SKIP() << "the file system of " << dir.path << " has no sparse files";
    }
    const std::string header = elf_file({}, {big});
    const int fd = open(dir.file("in.elf").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, header.data(), header.size(), 0), static_cast<ssize_t>(header.size()));
    close(fd);
    write_file(dir.file("prog0000.inc"), "definitions of an earlier run");
    write_file(dir.file("prog0000.bin"), "segment of an earlier run");

    // The definitions file has taken its name, so the temporary file is the
    // segment's.
    const SignalledRun run = run_tool_until(
        SEGDROP, {"in.elf"}, dir.path,
        [&] {
            return read_file(dir.file("prog0000.inc")).rfind("; definitions", 0) == 0 &&
                   has_entry_starting(dir.path, ".segdrop-");
        },
        SIGTERM);

    ASSERT_TRUE(run.reached) << "the run ended before its temporary file was seen";
    EXPECT_TRUE(WIFSIGNALED(run.wait_status) && WTERMSIG(run.wait_status) == SIGTERM)
        << "wait status " << run.wait_status;
    EXPECT_EQ(list_dir(dir.path),
              (std::vector<std::string>{"in.elf", "prog0000.bin", "prog0000.inc"}));
    EXPECT_EQ(read_file(dir.file("prog0000.bin")), "segment of an earlier run");
    EXPECT_EQ(read_file(dir.file("prog0000.inc")).find("PH0_FILESZ EQU 2147483647\n") !=
                  std::string::npos,
              true);
}

} // namespace
