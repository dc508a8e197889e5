// pixfuse where its files cannot be used: folders that do not exist, a
// directory it may not write in, outputs that fill up in each mode.
#include "pixel_loop.h"
#include "pixfuse_inputs.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string PIXFUSE = tool_path("PIXFUSE", PIXFUSE_BUILT);
const int FAILED = exit_status_of(-1);

struct Obstacle {
    std::string name;
    std::vector<std::string> args;
    std::size_t pixels; // of img.data.raw and img.alpha.raw, written first
    // Prepares the directory; false when the case cannot be made here.
    bool (*prepare)(const ScratchDir &dir);
    std::string out; // standard output after the banner
    std::vector<std::string> added;
    // Run as an ordinary user, so that the directory's mode binds the program.
    bool unprivileged = false;
};

void PrintTo(const Obstacle &c, std::ostream *os) {
    *os << c.name;
}

const Obstacle OBSTACLES[] = {
    {"base_name_in_missing_folder",
     {"missing/img", "-8"},
     2,
     [](const ScratchDir &) { return true; },
     "convert \"missing/img\": file io error\n",
     {}},
    {"read_only_directory",
     {"img", "-4"},
     2,
     [](const ScratchDir &dir) { return make_read_only_for(dir.path, PIXFUSE); },
     "convert \"img\": file io error\n",
     {},
     true},
    // Past the output block, so a write fails inside the loop of each mode.
    {"eight_bit_output_fills_up",
     {"img", "-8"},
     IMAGE_BLOCK_SIZE + 5000,
     [](const ScratchDir &dir) { return link_to_full(dir, "img.8bit"); },
     "convert \"img\": file io error\n",
     {}},
    {"four_bit_output_fills_up",
     {"img", "-4"},
     2 * IMAGE_BLOCK_SIZE + 10000,
     [](const ScratchDir &dir) { return link_to_full(dir, "img.4bit"); },
     "convert \"img\": file io error\n",
     {}},
    {"four_bit_clut_fills_up",
     {"img", "-4"},
     32,
     [](const ScratchDir &dir) { return link_to_full(dir, "img.clut"); },
     "convert \"img\": 32 pixels done, reduced by 0 colors\nwrite 4bit clut: couldnt write clut\n",
     {}},
};

class PixfuseObstacle : public ::testing::TestWithParam<Obstacle> {};

TEST_P(PixfuseObstacle, EndsWithItsMessage) {
    const Obstacle &c = GetParam();
    ScratchDir dir;
    write_file(dir.file("img.data.raw"), sixteen_colors(c.pixels));
    write_file(dir.file("img.alpha.raw"), grey(c.pixels, 255));
    if (!c.prepare(dir)) {
        GTEST_SKIP() << "root, behind TOOL_WRAPPER or with a program that uid 65534 cannot "
                        "start, where a directory's mode does not stop new files; "
                        "the end-to-end case pixel_output_cannot_be_created shows the refusal";
    }
    std::vector<std::string> expected = list_dir(dir.path);
    expected.insert(expected.end(), c.added.begin(), c.added.end());
    std::sort(expected.begin(), expected.end());

    const ToolRun run = c.unprivileged ? run_tool_unprivileged(PIXFUSE, c.args, dir.path)
                                       : run_tool(PIXFUSE, c.args, dir.path);

    EXPECT_EQ(after_banner(run.out), c.out);
    EXPECT_EQ(run.status, FAILED);
    EXPECT_EQ(list_dir(dir.path), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PixfuseObstacle, ::testing::ValuesIn(OBSTACLES),
                         [](const auto &info) { return info.param.name; });

} // namespace
