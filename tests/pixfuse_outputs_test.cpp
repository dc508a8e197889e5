// pixfuse's outputs when a run fails: every output name holds a file of an
// earlier run first, and afterwards every byte of every file is checked. A
// failed run leaves every name as it was; a good one replaces both outputs.
#include "outputs_table.h"
#include "pixfuse_inputs.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string PIXFUSE = tool_path("PIXFUSE", PIXFUSE_BUILT);
const int FAILED = exit_status_of(-1);

const std::string DATA = sixteen_colors(4);
const std::string ALPHA = grey(4, 255);
const std::string EARLIER_PIXELS = "pixels of an earlier run";
const std::string EARLIER_CLUT = "clut of an earlier run";
// What a good run of "img -8" on DATA and ALPHA writes.
const std::string NEW_PIXELS = std::string("\x00\x01\x02\x03", 4);
const std::string NEW_CLUT = std::string("\x00\x00\x00\xFF\x01\x00\x00\xFF\x02\x00\x00\xFF"
                                         "\x03\x00\x00\xFF",
                                         16);
const std::string DONE_8 = "4 pixels done, reduced by 0 colors\nwrite 8bit clut: 4 colors done\n";

// A directory entry as a test leaves it: its bytes, or what it is.

struct OutputsCase {
    std::string name;
    std::string base;
    // Turns the directory, which holds both inputs and an earlier file under
    // both output names, into the case; false when that cannot be done here.
    bool (*prepare)(const ScratchDir &dir, const std::string &base);
    std::string out; // standard output after the banner and "convert "BASE": "
    std::string err;
    int status;
    // Every entry afterwards, by its name with BASE in place of "img".
    Files files;
    bool unprivileged = false;
};

void PrintTo(const OutputsCase &c, std::ostream *os) {
    *os << c.name;
}

bool as_it_is(const ScratchDir &, const std::string &) {
    return true;
}

std::string reason(const std::string &file, const std::string &text) {
    return "pixfuse: " + file + ": " + text + "\n";
}

// The inputs and the earlier outputs, as every case starts.
Files earlier() {
    return {{"img.data.raw", DATA},
            {"img.alpha.raw", ALPHA},
            {"img.8bit", EARLIER_PIXELS},
            {"img.clut", EARLIER_CLUT}};
}

void replace_by_directory(const ScratchDir &dir, const std::string &name) {
    std::remove(dir.file(name).c_str());
    mkdir(dir.file(name).c_str(), 0755);
}

void replace_by_link_to_full(const ScratchDir &dir, const std::string &name) {
    std::remove(dir.file(name).c_str());
    link_to_full(dir, name.c_str());
}

const std::string BASE_245 = std::string(245, 'n'); // BASE_245.alpha.raw has 255 bytes

std::vector<OutputsCase> cases() {
    return {
        {"good_run_replaces_both", "img", as_it_is, DONE_8, "", 0,
         with(earlier(), {{"img.8bit", NEW_PIXELS}, {"img.clut", NEW_CLUT}})},
        {"missing_input", "img",
         [](const ScratchDir &dir, const std::string &) {
             return std::remove(dir.file("img.alpha.raw").c_str()) == 0;
         },
         "file io error\n", reason("img.alpha.raw", "No such file or directory"), FAILED,
         with(earlier(), {{"img.alpha.raw", ""}})},
        {"cut_input", "img",
         [](const ScratchDir &dir, const std::string &) {
             write_file(dir.file("img.alpha.raw"), grey(3, 255));
             return true;
         },
         "input files differ in size\n", "", FAILED,
         with(earlier(), {{"img.alpha.raw", grey(3, 255)}})},
        {"pixel_output_is_a_directory", "img",
         [](const ScratchDir &dir, const std::string &) {
             replace_by_directory(dir, "img.8bit");
             return true;
         },
         "file io error\n", reason("img.8bit", "Is a directory"), FAILED,
         with(earlier(), {{"img.8bit", IS_DIRECTORY}})},
        {"read_only_directory", "img",
         [](const ScratchDir &dir, const std::string &) {
             return make_read_only_for(dir.path, PIXFUSE);
         },
         "file io error\n", reason("img.8bit", "Permission denied"), FAILED, earlier(), true},
        {"pixel_output_on_full_disk", "img",
         [](const ScratchDir &dir, const std::string &) {
             replace_by_link_to_full(dir, "img.8bit");
             return true;
         },
         "file io error\n", reason("img.8bit", "No space left on device"), FAILED,
         with(earlier(), {{"img.8bit", IS_LINK_TO_FULL}})},
        {"pixel_output_is_the_data_input", "img",
         [](const ScratchDir &dir, const std::string &) {
             std::remove(dir.file("img.8bit").c_str());
             return link(dir.file("img.data.raw").c_str(), dir.file("img.8bit").c_str()) == 0;
         },
         "file io error\n", reason("img.8bit", "is the input img.data.raw, which it would replace"),
         FAILED, with(earlier(), {{"img.8bit", DATA}})},
        {"clut_fails_after_a_good_conversion", "img",
         [](const ScratchDir &dir, const std::string &) {
             replace_by_link_to_full(dir, "img.clut");
             return true;
         },
         "4 pixels done, reduced by 0 colors\nwrite 8bit clut: couldnt write clut\n",
         reason("img.clut", "No space left on device"), FAILED,
         with(earlier(), {{"img.clut", IS_LINK_TO_FULL}})},
        {"clut_is_a_directory_after_a_good_conversion", "img",
         [](const ScratchDir &dir, const std::string &) {
             replace_by_directory(dir, "img.clut");
             return true;
         },
         "4 pixels done, reduced by 0 colors\nwrite 8bit clut: file io error\n",
         reason("img.clut", "Is a directory"), FAILED,
         with(earlier(), {{"img.clut", IS_DIRECTORY}})},
        {"input_name_of_255_bytes", BASE_245, as_it_is, DONE_8, "", 0,
         with(earlier(), {{"img.8bit", NEW_PIXELS}, {"img.clut", NEW_CLUT}})},
    };
}

std::string named(const std::string &name, const std::string &base) {
    return base + name.substr(3);
}

class PixfuseOutputs : public ::testing::TestWithParam<OutputsCase> {};

TEST_P(PixfuseOutputs, FailedRunLeavesEveryNameAsItWas) {
    const OutputsCase &c = GetParam();
    ScratchDir dir;
    for (const auto &[name, bytes] : earlier()) {
        write_file(dir.file(named(name, c.base)), bytes);
    }
    if (!c.prepare(dir, c.base)) {
        GTEST_SKIP() << UNWRITABLE_SKIP;
    }

    const ToolRun run = c.unprivileged ? run_tool_unprivileged(PIXFUSE, {c.base, "-8"}, dir.path)
                                       : run_tool(PIXFUSE, {c.base, "-8"}, dir.path);

    EXPECT_EQ(after_banner(run.out), "convert \"" + c.base + "\": " + c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, c.status);
    Files expected;
    for (const auto &[name, bytes] : c.files) {
        expected[named(name, c.base)] = bytes;
    }
    expect_folder_holds(dir, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PixfuseOutputs, ::testing::ValuesIn(cases()),
                         [](const auto &info) { return info.param.name; });

// What a replaced output keeps and what it does not: its permission bits and
// a symbolic link to it stay; another hard link to it keeps the old bytes.
TEST(PixfuseOutputs, ReplacedOutputKeepsItsModeAndLinks) {
    ScratchDir dir;
    ScratchDir elsewhere;
    for (const auto &[name, bytes] : earlier()) {
        write_file(dir.file(name), bytes);
    }
    ASSERT_EQ(chmod(dir.file("img.8bit").c_str(), 0640), 0);
    ASSERT_EQ(link(dir.file("img.8bit").c_str(), dir.file("other.8bit").c_str()), 0);
    write_file(elsewhere.file("img.clut"), EARLIER_CLUT);
    std::remove(dir.file("img.clut").c_str());
    ASSERT_EQ(symlink(elsewhere.file("img.clut").c_str(), dir.file("img.clut").c_str()), 0);

    const ToolRun run = run_tool(PIXFUSE, {"img", "-8"}, dir.path);

    ASSERT_EQ(run.status, 0) << run.out << run.err;
    struct stat info;
    ASSERT_EQ(stat(dir.file("img.8bit").c_str(), &info), 0);
    // A Windows file has no permission bits but read-only, which is refused.
    if (!testing_windows_program()) {
        EXPECT_EQ(info.st_mode & 07777, 0640u);
    }
    EXPECT_EQ(read_file(dir.file("img.8bit")), NEW_PIXELS);
    EXPECT_EQ(read_file(dir.file("other.8bit")), EARLIER_PIXELS);
    ASSERT_EQ(lstat(dir.file("img.clut").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(read_file(elsewhere.file("img.clut")), NEW_CLUT);
    EXPECT_EQ(list_dir(elsewhere.path), std::vector<std::string>{"img.clut"});
}

} // namespace
