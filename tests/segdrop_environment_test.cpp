// segdrop where its surroundings are hostile: a console that is closed or a
// pipe nobody reads, and output names that lead back to the input. Whatever
// the console, the files and the exit status are those of a plain run, and an
// input is never emptied.
#include "elf_fixture.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

const std::string SEGDROP = tool_path("SEGDROP", SEGDROP_BUILT);

// Forty small segments, so that the report runs long past any first failed write.
std::string many_segments() {
    std::vector<FixturePhdr> phdrs;
    for (std::uint32_t i = 0; i < 40; ++i) {
        phdrs.push_back({1, 52 + 40 * 32 + i * 7, 0x1000 * i, 0x1000 * i, 7, 7, 5, 4});
    }
    return elf_file({}, phdrs, pattern(40 * 7));
}

// The second of three segments reaches past the end of the file.
std::string cut_segment() {
    return elf_file({}, {{1, 148, 0, 0, 10, 10, 5, 4}, {1, 150, 0, 0, 500, 500, 5, 4}},
                    pattern(60));
}

struct Input {
    std::string name;
    std::string (*bytes)();
};

void PrintTo(const Input &input, std::ostream *os) {
    *os << input.name;
}

struct Setup {
    std::string name;
    Console console;
};

void PrintTo(const Setup &setup, std::ostream *os) {
    *os << setup.name;
}

const Input INPUTS[] = {{"success", many_segments}, {"failure", cut_segment}};

const Setup SETUPS[] = {
    {"stdin_closed", {{true, false, false}, false}},
    {"stdout_closed", {{false, true, false}, false}},
    {"stderr_closed", {{false, false, true}, false}},
    {"all_closed", {{true, true, true}, false}},
    {"stdout_a_broken_pipe", {{false, false, false}, true}},
};

class SegdropConsole : public ::testing::TestWithParam<std::tuple<Input, Setup>> {};

TEST_P(SegdropConsole, LeavesTheFilesOfAPlainRun) {
    const auto &[input, setup] = GetParam();
    ScratchDir plain;
    ScratchDir hostile;
    write_file(plain.file("in.elf"), input.bytes());
    write_file(hostile.file("in.elf"), input.bytes());

    const ToolRun expected = run_tool(SEGDROP, {"in.elf"}, plain.path);
    const ToolRun run = run_tool_on(setup.console, SEGDROP, {"in.elf"}, hostile.path);

    EXPECT_EQ(run.status, expected.status);
    const std::vector<std::string> names = list_dir(plain.path);
    ASSERT_EQ(list_dir(hostile.path), names);
    for (const std::string &name : names) {
        EXPECT_EQ(read_file(hostile.file(name)), read_file(plain.file(name))) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SegdropConsole,
                         ::testing::Combine(::testing::ValuesIn(INPUTS),
                                            ::testing::ValuesIn(SETUPS)),
                         [](const auto &info) {
                             return std::get<0>(info.param).name + "_" +
                                    std::get<1>(info.param).name;
                         });

struct Alias {
    std::string name;
    std::string input; // the name the ELF file is written under
    std::string link;  // a hard link to it under this name, unless empty
    unsigned exported; // program headers whose two files are written
    std::vector<std::string> left;
};

void PrintTo(const Alias &c, std::ostream *os) {
    *os << c.name;
}

const Alias ALIASES[] = {
    {"input_is_the_first_definitions_file", "prog0000.inc", "", 0, {"prog0000.inc"}},
    {"input_is_the_second_segment_file",
     "prog0001.bin",
     "",
     1,
     {"prog0000.bin", "prog0000.inc", "prog0001.bin", "prog0001.inc"}},
    {"hard_link_named_as_the_third_segment_file",
     "in.elf",
     "prog0002.bin",
     2,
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
    EXPECT_EQ(run.err.substr(run.err.find('\n') + 1), "error: couldnt write file\n");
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
