// segdrop's outputs when a run fails: every output name holds a file of an
// earlier run first, and afterwards every byte of every file is checked. The
// files of the program headers before the failure are complete; the one being
// written when it struck keeps its earlier bytes.
#include "elf_fixture.h"
#include "outputs_table.h"
#include "tool_runner.h"
#include "version.h"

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

// Runs segdrop on an input of two segments in a directory where its output names are already
// taken, then compares the directory with an expected table. Each row of cases() pairs a
// preparation step with the error text, exit status and files it should lead to; one parameterised
// test writes the earlier files, applies the step, runs the program and checks. The expected
// tables are built by laying changes over earlier(), so a file that a row leaves out must have
// stayed as it was. A separate test covers the longest input path.
const std::string SEGDROP = tool_path("SEGDROP", SEGDROP_BUILT);

// The headers end at 52 + 2 * 32 = 116, where "abc" starts; SECOND follows at 116 + 3 = 119 with
// the five bytes "defgh". Another program header would shift both offsets by 32.
const FixturePhdr FIRST = {1, 116, 0x1000, 0x1000, 3, 3, 5, 4};
const FixturePhdr SECOND = {1, 119, 0x2000, 0x2000, 5, 5, 6, 4};
const std::string ELF = elf_file({}, {FIRST, SECOND}, "abcdefgh");
const std::string EARLIER = "a file of an earlier run";

// The index is padded to four digits in the file name but not in the symbols, and addresses get a
// literal 0 before their hex digits: index 1 with vaddr 0x2000 gives prog0001.bin and PH1_VADDR
// EQU 0x02000. The entry address is fixed text, so this fits only inputs whose header holds
// 0x08048000.
std::string definitions(unsigned index, const FixturePhdr &p) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "; definitions for \"prog%04u.bin\"\n\nPH%u_ENTRY  EQU 0x08048000\n\n"
                  "PH%u_TYPE   EQU %u\nPH%u_VADDR  EQU 0x0%X\nPH%u_PADDR  EQU 0x0%X\n"
                  "PH%u_FILESZ EQU %u\nPH%u_MEMSZ  EQU %u\nPH%u_FLAGS  EQU %u\n"
                  "PH%u_ALIGN  EQU %u\n",
                  index, index, index, p.type, index, p.vaddr, index, p.paddr, index, p.filesz,
                  index, p.memsz, index, p.flags, index, p.align);
    return text;
}

// The input and an earlier file under every output name, as every case starts.
Files earlier() {
    return {{"in.elf", ELF},
            {"prog0000.inc", EARLIER},
            {"prog0000.bin", EARLIER},
            {"prog0001.inc", EARLIER},
            {"prog0001.bin", EARLIER}};
}

const Files FIRST_EXPORTED = {{"prog0000.inc", definitions(0, FIRST)}, {"prog0000.bin", "abc"}};
const Files SECOND_INC = {{"prog0001.inc", definitions(1, SECOND)}};

// prepare is a plain function pointer, so the lambdas in cases() can capture nothing and reach
// shared data such as ELF and NAME_255 through namespace scope.
struct OutputsCase {
    std::string name;
    std::string input;
    // Turns the directory, which holds in.elf and an earlier file under every
    // output name, into the case; false when that cannot be done here.
    bool (*prepare)(const ScratchDir &dir);
    std::string err; // standard error after the banner
    int status;
    Files files; // every entry afterwards
    bool unprivileged = false;
};

void PrintTo(const OutputsCase &c, std::ostream *os) {
    *os << c.name;
}

bool as_it_is(const ScratchDir &) {
    return true;
}

std::string reason(const std::string &file, const std::string &text) {
    return "segdrop: " + file + ": " + text + "\n";
}

const std::string READ_ERR = "error: couldnt read file\n";
const std::string WRITE_ERR = "error: couldnt write file\n";

// The earlier file has to go first, because mkdir fails on a name that is taken.
void replace_by_directory(const ScratchDir &dir, const char *name) {
    std::remove(dir.file(name).c_str());
    mkdir(dir.file(name).c_str(), 0755);
}

// /dev/full can be opened, but writing to it fails with "No space left on device", so the run gets
// past the open and fails on the data.
void replace_by_link_to_full(const ScratchDir &dir, const char *name) {
    std::remove(dir.file(name).c_str());
    symlink("/dev/full", dir.file(name).c_str());
}

// 251 + 4 = 255 bytes, the usual Linux limit for one name in a directory.
const std::string NAME_255 = std::string(251, 'n') + ".elf";

// A read failure goes with status 255 and a write failure with 254.
std::vector<OutputsCase> cases() {
    const Files all_new =
        with(with(earlier(), FIRST_EXPORTED), with(SECOND_INC, {{"prog0001.bin", "defgh"}}));
    return {
        {"good_run_replaces_every_file", "in.elf", as_it_is, "done\n", 0, all_new},
        {"missing_input", "in.elf",
         [](const ScratchDir &dir) { return std::remove(dir.file("in.elf").c_str()) == 0; },
         reason("in.elf", "No such file or directory") + READ_ERR, 255,
         with(earlier(), {{"in.elf", ""}})},
        {"cut_input", "in.elf",
         [](const ScratchDir &dir) {
             // The file now ends at byte 122 instead of 124, so the second segment has only "def"
             // of its five bytes. By then prog0001.inc is already new, while prog0001.bin still
             // holds its earlier bytes.
             write_file(dir.file("in.elf"), ELF.substr(0, ELF.size() - 2));
             return true;
         },
         reason("in.elf", "unexpected end of file") + READ_ERR, 255,
         with(with(earlier(), FIRST_EXPORTED),
              with(SECOND_INC, {{"in.elf", ELF.substr(0, ELF.size() - 2)}}))},
        {"segment_file_is_a_directory", "in.elf",
         [](const ScratchDir &dir) {
             replace_by_directory(dir, "prog0001.bin");
             return true;
         },
         reason("prog0001.bin", "Is a directory") + WRITE_ERR, 254,
         with(with(earlier(), FIRST_EXPORTED), with(SECOND_INC, {{"prog0001.bin", IS_DIRECTORY}}))},
        {"read_only_directory", "in.elf",
         [](const ScratchDir &dir) { return make_read_only_for(dir.path, SEGDROP); },
         reason("prog0000.inc", "Permission denied") + WRITE_ERR, 254, earlier(), true},
        {"segment_file_on_full_disk", "in.elf",
         [](const ScratchDir &dir) {
             replace_by_link_to_full(dir, "prog0001.bin");
             return true;
         },
         reason("prog0001.bin", "No space left on device") + WRITE_ERR, 254,
         with(with(earlier(), FIRST_EXPORTED),
              with(SECOND_INC, {{"prog0001.bin", IS_LINK_TO_FULL}}))},
        {"segment_file_is_the_input", "in.elf",
         [](const ScratchDir &dir) {
             // A hard link gives the input a second name that no comparison of names would reveal.
             // link needs the name free, hence the removal.
             std::remove(dir.file("prog0001.bin").c_str());
             return link(dir.file("in.elf").c_str(), dir.file("prog0001.bin").c_str()) == 0;
         },
         reason("prog0001.bin", "is the input in.elf, which it would replace") + WRITE_ERR, 254,
         with(with(earlier(), FIRST_EXPORTED), with(SECOND_INC, {{"prog0001.bin", ELF}}))},
        // The second file of a program header fails after its first is complete.
        {"segment_file_fails_after_its_definitions", "in.elf",
         [](const ScratchDir &dir) {
             // The failure strikes in the first program header, so the run never reaches the
             // second and both prog0001 files stay as they were.
             replace_by_link_to_full(dir, "prog0000.bin");
             return true;
         },
         reason("prog0000.bin", "No space left on device") + WRITE_ERR, 254,
         with(earlier(),
              {{"prog0000.inc", definitions(0, FIRST)}, {"prog0000.bin", IS_LINK_TO_FULL}})},
        {"input_name_of_255_bytes", NAME_255,
         [](const ScratchDir &dir) {
             return std::rename(dir.file("in.elf").c_str(), dir.file(NAME_255).c_str()) == 0;
         },
         "done\n", 0, with(all_new, {{"in.elf", ""}, {NAME_255, ELF}})},
    };
}

class SegdropOutputs : public testing::TestWithParam<OutputsCase> {};

TEST_P(SegdropOutputs, FailureKeepsTheFileItWasWriting) {
    const OutputsCase &c = GetParam();
    ScratchDir dir;
    // in.elf is among these files, and prepare cuts, renames or replaces them, so they must exist
    // before it runs.
    for (const auto &[name, bytes] : earlier()) {
        write_file(dir.file(name), bytes);
    }
    if (!c.prepare(dir)) {
        GTEST_SKIP() << UNWRITABLE_SKIP;
    }

    const ToolRun run = c.unprivileged ? run_tool_unprivileged(SEGDROP, {c.input}, dir.path)
                                       : run_tool(SEGDROP, {c.input}, dir.path);

    EXPECT_EQ(after_banner(run.err), c.err);
    EXPECT_EQ(run.status, c.status);
    expect_folder_holds(dir, c.files);
}

INSTANTIATE_TEST_SUITE_P(Cases, SegdropOutputs, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<OutputsCase> &info) {
                             return info.param.name;
                         });

// A path of 4095 bytes, the longest the system takes, below the directory
// the run is in.
TEST(SegdropOutputs, InputPathOf4095Bytes) {
    if (testing_windows_program()) {
        GTEST_SKIP() << "the Windows calls take paths of at most 260 characters";
    }
    ScratchDir dir;
    std::string path;
    // Each round adds 100 bytes and the loop stops once at most 255 are left: after 39 directories
    // the path has 3900 bytes, and the file name takes the remaining 195.
    for (int i = 0; path.size() + 255 < 4095; ++i) {
        path += std::string(99, static_cast<char>('a' + i % 26)) + "/";
        ASSERT_EQ(mkdir(dir.file(path).c_str(), 0755), 0) << path.size();
    }
    path += std::string(4095 - path.size(), 'n');
    ASSERT_EQ(path.size(), 4095u);
    {
        // The path is opened relative to the directory, since with the directory's own path in
        // front it would exceed 4095 bytes.
        InsideDir inside(dir.path);
        write_file(path, ELF);
    }

    const ToolRun run = run_tool(SEGDROP, {path}, dir.path);

    EXPECT_EQ(after_banner(run.err), "done\n");
    EXPECT_EQ(run.status, 0);
    // The outputs land in the working directory, not beside the input 39 levels down.
    EXPECT_EQ(read_file(dir.file("prog0001.bin")), "defgh");
}

} // namespace
