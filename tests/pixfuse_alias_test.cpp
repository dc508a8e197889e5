// pixfuse with output names that lead back to an input: the inputs keep every
// byte.
#include "pixfuse_inputs.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string PIXFUSE = tool_path("PIXFUSE", PIXFUSE_BUILT);
const int FAILED = exit_status_of(-1);

struct Alias {
    std::string name;
    std::vector<std::string> args;
    // Each name is made a link to the file before it: a hard link, or a
    // symbolic one when it starts with '@'.
    std::vector<std::string> chain;
    std::string out;     // standard output after the banner
    std::string refused; // the output that leads to an input
    std::string input;   // the input it leads to
};

void PrintTo(const Alias &c, std::ostream *os) {
    *os << c.name;
}

const std::string REFUSED = "convert \"img\": file io error\n";
const std::string DONE_8 = "convert \"img\": 4 pixels done, reduced by 0 colors\n";

const Alias ALIASES[] = {
    {"pixel_output_linked_to_data",
     {"img"},
     {"img.data.raw", "img.rgba"},
     REFUSED,
     "img.rgba",
     "img.data.raw"},
    {"pixel_output_symlinked_to_data",
     {"img"},
     {"img.data.raw", "@img.rgba"},
     REFUSED,
     "img.rgba",
     "img.data.raw"},
    {"pixel_output_linked_to_alpha",
     {"img", "-8"},
     {"img.alpha.raw", "img.8bit"},
     REFUSED,
     "img.8bit",
     "img.alpha.raw"},
    {"clut_linked_to_data",
     {"img", "-8"},
     {"img.data.raw", "img.clut"},
     DONE_8 + "write 8bit clut: file io error\n",
     "img.clut",
     "img.data.raw"},
    {"clut_symlinked_to_alpha",
     {"img", "-4"},
     {"img.alpha.raw", "@img.clut"},
     "convert \"img\": 4 pixels done, reduced by 0 colors\nwrite 4bit clut: file io error\n",
     "img.clut",
     "img.alpha.raw"},
    {"all_three_one_file",
     {"img", "-8"},
     {"img.data.raw", "img.alpha.raw", "img.8bit"},
     REFUSED,
     "img.8bit",
     "img.data.raw"},
};

class PixfuseAlias : public ::testing::TestWithParam<Alias> {};

// An output that is an input counts as one that cannot be created: "file io
// error" on its line, the line that names both on standard error, the input
// keeps every byte, and no output takes its name.
TEST_P(PixfuseAlias, RefusesToWriteOverAnInput) {
    const Alias &c = GetParam();
    ScratchDir dir;
    write_file(dir.file("img.data.raw"), ramp(4, 1));
    write_file(dir.file("img.alpha.raw"), ramp(4, 5));
    for (std::size_t i = 1; i < c.chain.size(); ++i) {
        const bool symbolic = c.chain[i][0] == '@';
        const std::string name = dir.file(c.chain[i].substr(symbolic ? 1 : 0));
        std::remove(name.c_str());
        const std::string target = c.chain[i - 1];
        ASSERT_EQ(symbolic ? symlink(target.c_str(), name.c_str())
                           : link(dir.file(target).c_str(), name.c_str()),
                  0)
            << name;
    }
    const std::string data_before = read_file(dir.file("img.data.raw"));
    const std::string alpha_before = read_file(dir.file("img.alpha.raw"));
    const std::vector<std::string> names_before = list_dir(dir.path);

    const ToolRun run = run_tool(PIXFUSE, c.args, dir.path);

    EXPECT_EQ(run.out.substr(run.out.find('\n') + 1), c.out);
    EXPECT_EQ(run.status, FAILED);
    EXPECT_EQ(read_file(dir.file("img.data.raw")), data_before);
    EXPECT_EQ(read_file(dir.file("img.alpha.raw")), alpha_before);
    EXPECT_EQ(run.err,
              "pixfuse: " + c.refused + ": is the input " + c.input + ", which it would replace\n");
    EXPECT_EQ(list_dir(dir.path), names_before) << "a failed run adds no file";
}

INSTANTIATE_TEST_SUITE_P(Cases, PixfuseAlias, ::testing::ValuesIn(ALIASES),
                         [](const auto &info) { return info.param.name; });

} // namespace
