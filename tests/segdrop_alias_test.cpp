// segdrop with output names that lead back to the input: the input is never
// emptied.
#include "elf_fixture.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string SEGDROP = tool_path("SEGDROP", SEGDROP_BUILT);

struct Alias {
    std::string name;
    std::string input;   // the name the ELF file is written under
    std::string link;    // a hard link to it under this name, unless empty
    unsigned exported;   // program headers whose two files are written
    std::string refused; // the output that is the input
    std::vector<std::string> left;
};

void PrintTo(const Alias &c, std::ostream *os) {
    *os << c.name;
}

const Alias ALIASES[] = {
    {"input_is_the_first_definitions_file",
     "prog0000.inc",
     "",
     0,
     "prog0000.inc",
     {"prog0000.inc"}},
    {"input_is_the_second_segment_file",
     "prog0001.bin",
     "",
     1,
     "prog0001.bin",
     {"prog0000.bin", "prog0000.inc", "prog0001.bin", "prog0001.inc"}},
    {"hard_link_named_as_the_third_segment_file",
     "in.elf",
     "prog0002.bin",
     2,
     "prog0002.bin",
     {"in.elf", "prog0000.bin", "prog0000.inc", "prog0001.bin", "prog0001.inc", "prog0002.bin",
      "prog0002.inc"}},
};

class SegdropAlias : public ::testing::TestWithParam<Alias> {};

// The output that is the input counts as one that cannot be created: the
// run stops there, what came before it stays, and the input is untouched.
TEST_P(SegdropAlias, RefusesToWriteOverTheInput) {
    const Alias &c = GetParam();
    ScratchDir dir;
    const std::string elf = elf_file({},
                                     {{6, 52, 0, 0, 96, 96, 4, 4},
                                      {1, 0, 0x1000, 0x1000, 148, 148, 5, 4096},
                                      {1, 148, 0x2000, 0x2000, 40, 40, 6, 4096}},
                                     pattern(40));
    write_file(dir.file(c.input), elf);
    if (!c.link.empty()) {
        ASSERT_EQ(link(dir.file(c.input).c_str(), dir.file(c.link).c_str()), 0);
    }

    const ToolRun run = run_tool(SEGDROP, {c.input}, dir.path);

    EXPECT_EQ(run.status, exit_status_of(-2));
    EXPECT_EQ(run.err.substr(run.err.find('\n') + 1),
              "segdrop: " + c.refused + ": is the input " + c.input +
                  ", which it would replace\nerror: couldnt write file\n");
    EXPECT_EQ(read_file(dir.file(c.input)), elf);
    EXPECT_EQ(list_dir(dir.path), c.left);
    for (unsigned i = 0; i < c.exported; ++i) {
        const std::string bin = "prog000" + std::to_string(i) + ".bin";
        EXPECT_EQ(read_file(dir.file(bin)).size(), i == 0 ? 96u : 148u) << bin;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SegdropAlias, ::testing::ValuesIn(ALIASES),
                         [](const auto &info) { return info.param.name; });

} // namespace
