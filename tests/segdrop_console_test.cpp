// segdrop on a console that is closed or a pipe nobody reads: whatever the
// console, the files and the exit status are those of a plain run.
#include "console_setups.h"
#include "elf_fixture.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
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

const Input INPUTS[] = {{"success", many_segments}, {"failure", cut_segment}};

class SegdropConsole : public ::testing::TestWithParam<std::tuple<Input, ConsoleSetup>> {};

TEST_P(SegdropConsole, LeavesTheFilesOfAPlainRun) {
    const auto &[input, setup] = GetParam();
    ScratchDir plain;
    ScratchDir hostile;
    write_file(plain.file("in.elf"), input.bytes());
    write_file(hostile.file("in.elf"), input.bytes());

    const ToolRun expected = run_tool(SEGDROP, {"in.elf"}, plain.path);
    const ToolRun run = run_tool_on(setup.console, SEGDROP, {"in.elf"}, hostile.path);

    EXPECT_EQ(run.status, expected.status);
    expect_same_files(plain, hostile);
}

INSTANTIATE_TEST_SUITE_P(Cases, SegdropConsole,
                         ::testing::Combine(::testing::ValuesIn(INPUTS),
                                            ::testing::ValuesIn(CONSOLE_SETUPS)),
                         [](const auto &info) {
                             return std::get<0>(info.param).name + "_" +
                                    std::get<1>(info.param).name;
                         });

} // namespace
