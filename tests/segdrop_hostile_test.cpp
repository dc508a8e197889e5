// segdrop on input that no fuzzer builds by chance: the example file cut on
// the edges of its headers and segments, and places where nothing can be
// written.
#include "elf_fixture.h"
#include "segdrop_in_process.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string SEGDROP = tool_path("SEGDROP", SEGDROP_BUILT);

// The program itself on a sample of cuts: on each edge of a header or segment
// of the example, it must print and leave what the in-process run does.
TEST(CutExample, TheProgramAgreesWithTheInProcessRun) {
    const std::string elf = read_file(EXAMPLE_ELF);
    const std::size_t lengths[] = {0,   1,   51,  52,  53,   83,   84,        211,
                                   212, 267, 268, 269, 6291, 6292, elf.size()};
    for (std::size_t length : lengths) {
        SCOPED_TRACE("cut at " + std::to_string(length) + " bytes");
        ScratchDir by_program, in_process;
        write_file(by_program.file("in.elf"), elf.substr(0, length));
        write_file(in_process.file("in.elf"), elf.substr(0, length));
        ToolRun run = run_tool(SEGDROP, {"in.elf"}, by_program.path);
        InProcessRun reference = [&] {
            InsideDir inside(in_process.path);
            return dump_here("in.elf");
        }();

        EXPECT_EQ(run.status, exit_status_of(reference.result));
        EXPECT_EQ(run.out, "\n" + reference.report);
        EXPECT_EQ(after_banner(run.err), status_lines_of(reference.result));
        const std::vector<std::string> names = list_dir(in_process.path);
        EXPECT_EQ(list_dir(by_program.path), names);
        for (const std::string &name : names) {
            EXPECT_EQ(read_file(by_program.file(name)), read_file(in_process.file(name))) << name;
        }
    }
}

struct Obstacle {
    std::string name;
    // Prepares the scratch directory, which holds in.elf with one 3-byte
    // segment; returns the directory to run in, or "" to skip the case.
    std::string (*prepare)(const ScratchDir &dir);
    std::string input;    // the argument, relative to the directory run in
    std::string out_tail; // the end of the report, or all of it when it is one line
    std::string status;
    int exit_code;
    std::vector<std::string> left; // names in the scratch directory afterwards
    // Run as an ordinary user, so that the directory's mode binds the program.
    bool unprivileged = false;
    // Why the case does not hold for the Windows program, if it does not.
    const char *not_on_windows = nullptr;
    // The status lines of the Windows program, when its reason differs.
    std::string windows_status = "";
};

// Windows tells a symbolic link whose target is missing from no file at all
// only by its directory entry, which a program's calls do not see: the
// output takes the link's name, as a new file would.
const char *const DANGLING_LINK = "a dangling link is no file to the Windows calls";

void PrintTo(const Obstacle &c, std::ostream *os) {
    *os << c.name;
}

const std::string INC_LINE = "  write include: \"prog0000.inc\"\n";
const std::string BIN_LINE = "  write file: \"prog0000.bin\"\n";
const std::string WRITE_ERR = "error: couldnt write file\n";

std::string write_error(const char *file, const char *reason) {
    return std::string("segdrop: ") + file + ": " + reason + "\n" + WRITE_ERR;
}

std::vector<Obstacle> obstacles() {
    return {
        {"inc_links_into_missing_folder",
         [](const ScratchDir &dir) {
             EXPECT_EQ(symlink("missing/prog0000.inc", dir.file("prog0000.inc").c_str()), 0);
             return dir.path;
         },
         "in.elf",
         INC_LINE,
         write_error("prog0000.inc", "No such file or directory"),
         254,
         {"in.elf", "prog0000.inc"},
         false,
         DANGLING_LINK},
        {"bin_links_into_missing_folder",
         [](const ScratchDir &dir) {
             EXPECT_EQ(symlink("missing/prog0000.bin", dir.file("prog0000.bin").c_str()), 0);
             return dir.path;
         },
         "in.elf",
         BIN_LINE,
         write_error("prog0000.bin", "No such file or directory"),
         254,
         {"in.elf", "prog0000.bin", "prog0000.inc"},
         false,
         DANGLING_LINK},
        {"read_only_directory",
         [](const ScratchDir &dir) {
             return make_read_only_for(dir.path, SEGDROP) ? dir.path : std::string();
         },
         "in.elf",
         INC_LINE,
         write_error("prog0000.inc", "Permission denied"),
         254,
         {"in.elf"},
         true},
        // A directory where even root cannot make a file, for the case above when it
        // cannot be made.
        {"directory_refusing_new_files",
         [](const ScratchDir &) { return std::string("/proc"); },
         "",
         INC_LINE,
         write_error("prog0000.inc", "No such file or directory"),
         254,
         {"in.elf"}},
        {"input_is_a_directory",
         [](const ScratchDir &dir) { return dir.path; },
         ".",
         "\n",
         "segdrop: .: Is a directory\nerror: couldnt read file\n",
         255,
         {"in.elf"},
         false,
         nullptr,
         // The C runtime of Windows opens no directory as a file.
         "segdrop: .: Permission denied\nerror: couldnt read file\n"},
    };
}

class SegdropObstacle : public testing::TestWithParam<Obstacle> {};

TEST_P(SegdropObstacle, EndsWithItsErrorAndLeavesNoStrayFile) {
    const Obstacle &c = GetParam();
    if (c.not_on_windows != nullptr && testing_windows_program()) {
        GTEST_SKIP() << c.not_on_windows;
    }
    ScratchDir dir;
    write_file(dir.file("in.elf"), elf_file({}, {{1, 84, 0x1000, 0x1000, 3, 3, 5, 4}}, "abc"));
    const std::string cwd = c.prepare(dir);
    if (cwd.empty()) {
        GTEST_SKIP() << "root, behind TOOL_WRAPPER or with a program that uid 65534 cannot "
                        "start, where a directory's mode does not stop new files; "
                        "directory_refusing_new_files covers this case";
    }
    const std::string input = c.input.empty() ? dir.file("in.elf") : c.input;
    ToolRun run = c.unprivileged ? run_tool_unprivileged(SEGDROP, {input}, cwd)
                                 : run_tool(SEGDROP, {input}, cwd);

    EXPECT_EQ(run.status, c.exit_code);
    const bool windows_reason = testing_windows_program() && !c.windows_status.empty();
    EXPECT_EQ(after_banner(run.err), windows_reason ? c.windows_status : c.status) << run.err;
    if (c.out_tail == "\n") {
        EXPECT_EQ(run.out, c.out_tail);
    } else {
        ASSERT_GE(run.out.size(), c.out_tail.size()) << run.out;
        EXPECT_EQ(run.out.substr(run.out.size() - c.out_tail.size()), c.out_tail) << run.out;
    }
    EXPECT_EQ(list_dir(dir.path), c.left);
    if (cwd != dir.path) {
        EXPECT_FALSE(file_exists(cwd + "/prog0000.inc"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SegdropObstacle, testing::ValuesIn(obstacles()),
                         [](const testing::TestParamInfo<Obstacle> &info) {
                             return info.param.name;
                         });

} // namespace
