// pixfuse where its files cannot be used: folders that do not exist, outputs
// that fill up in each mode, and the streams a failed run must not leave open.
#include "file_streams.h"
#include "pixel_loop.h"
#include "pixfuse_table_fixture.h"
#include "run_pixfuse.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string PIXFUSE = tool_path("PIXFUSE", PIXFUSE_BUILT);
const int FAILED = exit_status_of(-1);

std::string grey(std::size_t pixels, int level) {
    return std::string(pixels * 3, static_cast<char>(level));
}

// Pixel i is (i mod 16, 0, 0): at most 16 colours, so every mode keeps them all.
std::string sixteen_colours(std::size_t pixels) {
    std::string data;
    for (std::size_t i = 0; i < pixels; ++i) {
        data += std::string{static_cast<char>(i % 16), '\0', '\0'};
    }
    return data;
}

struct Obstacle {
    std::string name;
    std::vector<std::string> args;
    std::size_t pixels; // of img.data.raw and img.alpha.raw, written first
    // Prepares the directory; false when the case cannot be made here.
    bool (*prepare)(const ScratchDir &dir);
    std::string out; // standard output after the banner
    std::vector<std::string> added;
};

void PrintTo(const Obstacle &c, std::ostream *os) {
    *os << c.name;
}

bool link_to_full(const ScratchDir &dir, const char *name) {
    return symlink("/dev/full", dir.file(name).c_str()) == 0;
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
     [](const ScratchDir &dir) {
         return chmod(dir.path.c_str(), 0500) == 0 && !can_create_in(dir.path);
     },
     "convert \"img\": file io error\n",
     {}},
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
     {"img.4bit"}},
};

class PixfuseObstacle : public ::testing::TestWithParam<Obstacle> {};

TEST_P(PixfuseObstacle, EndsWithItsMessage) {
    const Obstacle &c = GetParam();
    ScratchDir dir;
    write_file(dir.file("img.data.raw"), sixteen_colours(c.pixels));
    write_file(dir.file("img.alpha.raw"), grey(c.pixels, 255));
    if (!c.prepare(dir)) {
        GTEST_SKIP() << "running as root, where a directory's mode does not stop new files; "
                        "the end-to-end case pixel_output_cannot_be_created shows the refusal";
    }
    std::vector<std::string> expected = list_dir(dir.path);
    expected.insert(expected.end(), c.added.begin(), c.added.end());
    std::sort(expected.begin(), expected.end());

    const ToolRun run = run_tool(PIXFUSE, c.args, dir.path);

    EXPECT_EQ(run.out.substr(run.out.find('\n') + 1), c.out);
    EXPECT_EQ(run.status, FAILED);
    EXPECT_EQ(list_dir(dir.path), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PixfuseObstacle, ::testing::ValuesIn(OBSTACLES),
                         [](const auto &info) { return info.param.name; });

// The descriptors of this process, by number.
std::vector<int> open_descriptors() {
    std::vector<int> fds;
    DIR *dir = opendir("/proc/self/fd");
    if (dir == nullptr) {
        return fds;
    }
    const int own = dirfd(dir);
    while (const dirent *entry = readdir(dir)) {
        if (entry->d_name[0] != '.' && std::stoi(entry->d_name) != own) {
            fds.push_back(std::stoi(entry->d_name));
        }
    }
    closedir(dir);
    std::sort(fds.begin(), fds.end());
    return fds;
}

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

const LeftOpen LEFT_OPEN[] = {
    {"success_8bit", {"pixfuse", "img", "-8"}, sixteen_colours(4), grey(4, 9), nothing, 0},
    {"missing_alpha", {"pixfuse", "img"}, sixteen_colours(4), "-", nothing, -1},
    {"sizes_differ", {"pixfuse", "img", "-8"}, sixteen_colours(4), grey(5, 9), nothing, -1},
    {"odd_4bit", {"pixfuse", "img", "-4"}, sixteen_colours(3), grey(3, 9), nothing, -1},
    {"output_fills_up",
     {"pixfuse", "img"},
     sixteen_colours(2000),
     grey(2000, 9),
     [](const ScratchDir &dir) { return link_to_full(dir, "img.rgba"); },
     -1},
    {"clut_fills_up",
     {"pixfuse", "img", "-8"},
     sixteen_colours(4),
     grey(4, 9),
     [](const ScratchDir &dir) { return link_to_full(dir, "img.clut"); },
     -1},
    {"alpha_input_is_a_directory",
     {"pixfuse", "img", "-4"},
     sixteen_colours(4),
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
    reset_color_table(CLUT_MODE_RGBA);
    pixel_count = 0;
    input_ended = 0;
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    std::vector<std::string> words = c.args;
    std::vector<char *> argv;
    for (std::string &word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    const std::vector<int> before = open_descriptors();
    ASSERT_FALSE(before.empty());
    const int status = run_pixfuse(static_cast<int>(words.size()), argv.data());
    const std::vector<int> after = open_descriptors();
    ASSERT_EQ(chdir(previous), 0);

    EXPECT_EQ(status, c.status);
    EXPECT_EQ(after, before);
    EXPECT_EQ(open_stream_count(), 0u);
    EXPECT_GE(std::fputs("", stdout), 0) << "standard output was closed";
    EXPECT_EQ(std::fflush(stdout), 0);
    pixel_count = 0;
    input_ended = 0;
}

INSTANTIATE_TEST_SUITE_P(Cases, PixfuseLeftOpen, ::testing::ValuesIn(LEFT_OPEN),
                         [](const auto &info) { return info.param.name; });

} // namespace
