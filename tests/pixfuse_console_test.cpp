// pixfuse on a console that is closed or a pipe nobody reads, and on inputs
// with more pixels than 32 bits count.
#include "console_setups.h"
#include "pixfuse_inputs.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

const std::string PIXFUSE = tool_path("PIXFUSE", PIXFUSE_BUILT);

struct Run {
    std::string name;
    std::vector<std::string> args;
    std::size_t data_pixels;  // no data input when 0
    std::size_t alpha_pixels; // no alpha input when 0
};

void PrintTo(const Run &c, std::ostream *os) {
    *os << c.name;
}

const Run RUNS[] = {
    {"rgba", {"img"}, 3000, 3000},
    {"eight_bit", {"img", "-8"}, 3000, 3000},
    {"four_bit", {"img", "-4"}, 3000, 3000},
    {"missing_data_input", {"img", "-8"}, 0, 3000},
    // The pixel output is the first file opened, so it would take a closed descriptor.
    {"missing_inputs", {"img"}, 0, 0},
    {"inputs_differ", {"img", "-4"}, 3000, 3001},
};

void write_inputs(const ScratchDir &dir, const Run &c) {
    if (c.data_pixels > 0) {
        write_file(dir.file("img.data.raw"), ramp(c.data_pixels, 1));
    }
    if (c.alpha_pixels > 0) {
        write_file(dir.file("img.alpha.raw"), ramp(c.alpha_pixels, 5));
    }
}

class PixfuseConsole : public ::testing::TestWithParam<std::tuple<Run, ConsoleSetup>> {};

// The summary comes before the CLUT file; a console that fails there must not
// end the run.
TEST_P(PixfuseConsole, LeavesTheFilesOfAPlainRun) {
    const auto &[c, setup] = GetParam();
    ScratchDir plain;
    ScratchDir hostile;
    write_inputs(plain, c);
    write_inputs(hostile, c);

    const ToolRun expected = run_tool(PIXFUSE, c.args, plain.path);
    const ToolRun run = run_tool_on(setup.console, PIXFUSE, c.args, hostile.path);

    EXPECT_EQ(run.status, expected.status);
    expect_same_files(plain, hostile);
}

INSTANTIATE_TEST_SUITE_P(Cases, PixfuseConsole,
                         ::testing::Combine(::testing::ValuesIn(RUNS),
                                            ::testing::ValuesIn(CONSOLE_SETUPS)),
                         [](const auto &info) {
                             return std::get<0>(info.param).name + "_" +
                                    std::get<1>(info.param).name;
                         });

// Two inputs of 2^32 + 2 black pixels, as sparse files, so that nothing large
// is stored; the 4-bit output goes to the null device.
TEST(PixfuseCounts, PastTwoToTheThirtyTwoPixels) {
    const std::uint64_t pixels = (std::uint64_t{1} << 32) + 2;
    const off_t size = static_cast<off_t>(pixels * 3);
    ScratchDir dir;
    for (const char *name : {"img.data.raw", "img.alpha.raw"}) {
        const int fd = open(dir.file(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const bool sized = ftruncate(fd, size) == 0;
        struct stat info;
        const bool sparse = sized && fstat(fd, &info) == 0 && info.st_blocks < 1024;
        close(fd);
        if (!sparse) {
            GTEST_SKIP() << "the file system of " << dir.path << " has no sparse files";
        }
    }
    ASSERT_EQ(symlink("/dev/null", dir.file("img.4bit").c_str()), 0);

    const ToolRun run = run_tool(PIXFUSE, {"img", "-4"}, dir.path);

    EXPECT_EQ(run.out.substr(run.out.find('\n') + 1),
              "convert \"img\": 4294967298 pixels done, reduced by 0 colors\n"
              "write 4bit clut: 1 colors done\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(dir.file("img.clut")), std::string(4, '\0'));
}

} // namespace
