// segdrop on input that no fuzzer builds by chance: a real file cut at every
// length, the largest header count, and places where nothing can be written.
#include "elf_fixture.h"
#include "elf_layout.h"
#include "errors.h"
#include "file_streams.h"
#include "segdrop.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string SEGDROP = tool_path("SEGDROP", SEGDROP_BUILT);

std::uint32_t field(const std::string &bytes, std::size_t at, unsigned size) {
    std::uint32_t value = 0;
    for (unsigned i = size; i-- > 0;) {
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

std::string name_of(unsigned index, const char *suffix) {
    char text[32];
    std::snprintf(text, sizeof text, "prog%04u.%s", index, suffix);
    return text;
}

std::string status_line_of(int result) {
    std::ostringstream line;
    write_status_line(line, result);
    return line.str();
}

// Everything but the input, removed between in-process runs.
void remove_outputs(const ScratchDir &dir) {
    for (const std::string &name : list_dir(dir.path)) {
        if (name != "in.elf") {
            std::remove(dir.file(name).c_str());
        }
    }
}

// One in-process run in the current directory: what the report stream got.
struct InProcessRun {
    int result;
    std::string report;
    unsigned left_open;
};

InProcessRun dump_here(const char *path) {
    std::ostringstream report;
    std::streambuf *console = std::cout.rdbuf(report.rdbuf());
    const int result = dump_elf_file(path);
    std::cout.rdbuf(console);
    close_all_streams();
    return {result, report.str(), open_stream_count()};
}

// Runs the tests of one scope inside a directory and comes back.
struct InsideDir {
    explicit InsideDir(const std::string &path) {
        if (getcwd(previous, sizeof previous) == nullptr || chdir(path.c_str()) != 0) {
            throw std::runtime_error("cannot enter " + path);
        }
    }
    ~InsideDir() {
        if (chdir(previous) != 0) {
            std::perror("chdir back");
        }
    }
    char previous[4096];
};

// What a run on the first `length` bytes of a file must leave, derived from
// the program headers of the whole file.
struct CutOutcome {
    int result;
    unsigned exported; // program headers whose two files are complete
    bool partial;      // the next one has its .inc and a .bin holding the tail of the cut
};

CutOutcome outcome_of_cut(const std::string &elf, std::size_t length) {
    if (length < ELF_HEADER_SIZE) {
        return {ERR_READ_FILE, 0, false};
    }
    const std::uint32_t table = field(elf, 28, 4);
    const std::uint32_t stride = field(elf, 42, 2);
    const std::uint32_t count = field(elf, 44, 2);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t at = table + std::uint64_t{i} * stride;
        if (at + PROGRAM_HEADER_SIZE > length) {
            return {ERR_READ_FILE, i, false};
        }
        const std::uint64_t end = std::uint64_t{field(elf, at + 4, 4)} + field(elf, at + 16, 4);
        if (end > length) {
            return {ERR_READ_FILE, i, true};
        }
    }
    return {0, count, false};
}

// The report of the whole file up to where the cut stops the run: before the
// block of a header that cannot be read, or after the "write file" line of a
// segment that cannot be copied.
std::string report_of_cut(const std::string &whole, std::size_t length, const CutOutcome &cut) {
    if (length < ELF_HEADER_SIZE) {
        return "";
    }
    if (cut.result == 0) {
        return whole;
    }
    if (cut.partial) {
        const std::string line = "  write file: \"" + name_of(cut.exported, "bin") + "\"\n";
        return whole.substr(0, whole.find(line) + line.size());
    }
    return whole.substr(0, whole.find("program header #" + std::to_string(cut.exported) + ":\n"));
}

TEST(CutExample, EveryLengthEndsCleanlyWithTheSegmentsInsideTheCut) {
    const std::string elf = read_file(EXAMPLE_ELF);
    ASSERT_GT(elf.size(), 6000u);
    ScratchDir dir;
    InsideDir inside(dir.path);

    write_file(dir.file("in.elf"), elf);
    const InProcessRun whole = dump_here("in.elf");
    ASSERT_EQ(whole.result, 0);
    const unsigned count = field(elf, 44, 2);
    std::vector<std::string> definitions;
    for (unsigned i = 0; i < count; ++i) {
        definitions.push_back(read_file(dir.file(name_of(i, "inc"))));
    }

    for (std::size_t length = 0; length <= elf.size() && !HasFailure(); ++length) {
        SCOPED_TRACE("cut at " + std::to_string(length) + " bytes");
        remove_outputs(dir);
        write_file(dir.file("in.elf"), elf.substr(0, length));
        const InProcessRun run = dump_here("in.elf");
        const CutOutcome expected = outcome_of_cut(elf, length);

        EXPECT_EQ(run.result, expected.result);
        EXPECT_EQ(status_line_of(run.result),
                  expected.result == 0 ? "done\n" : "error: couldnt read file\n");
        EXPECT_EQ(run.left_open, 0u);
        EXPECT_EQ(run.report, report_of_cut(whole.report, length, expected));

        std::vector<std::string> names = {"in.elf"};
        for (unsigned i = 0; i < expected.exported + expected.partial; ++i) {
            names.push_back(name_of(i, "inc"));
            names.push_back(name_of(i, "bin"));
            const std::uint32_t header = field(elf, 28, 4) + field(elf, 42, 2) * i;
            const std::uint32_t offset = field(elf, header + 4, 4);
            const std::uint32_t size = field(elf, header + 16, 4);
            const std::string bin = read_file(dir.file(name_of(i, "bin")));
            if (i < expected.exported) {
                EXPECT_EQ(bin, elf.substr(offset, size)) << name_of(i, "bin");
            } else {
                EXPECT_EQ(bin, offset < length ? elf.substr(offset, length - offset) : "");
            }
            EXPECT_EQ(read_file(dir.file(name_of(i, "inc"))), definitions[i]) << name_of(i, "inc");
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(list_dir(dir.path), names);
    }
}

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
        EXPECT_EQ(run.err.substr(run.err.find('\n') + 1), status_line_of(reference.result));
        const std::vector<std::string> names = list_dir(in_process.path);
        EXPECT_EQ(list_dir(by_program.path), names);
        for (const std::string &name : names) {
            EXPECT_EQ(read_file(by_program.file(name)), read_file(in_process.file(name))) << name;
        }
    }
}

// 65535 program headers read from one place: every index up to 65534 is
// exported, the names growing to five digits.
TEST(LargestHeaderCount, AllFilesUpToProg65534) {
    ScratchDir dir;
    FixtureHeader h;
    h.phentsize = 0;
    h.phnum = 65535;
    write_file(dir.file("in.elf"), elf_header(h) + phdr_bytes({1, 84, 0, 0, 1, 1, 4, 1}) + "z");
    ToolRun run = run_tool(SEGDROP, {"in.elf"}, dir.path);
    ASSERT_EQ(run.status, 0) << run.err.substr(0, 2000);
    EXPECT_EQ(run.err.substr(run.err.find('\n') + 1), "done\n");

    std::vector<std::string> names = {"in.elf"};
    for (unsigned i = 0; i < 65535; ++i) {
        names.push_back(name_of(i, "inc"));
        names.push_back(name_of(i, "bin"));
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(list_dir(dir.path), names);
    EXPECT_EQ(read_file(dir.file("prog65534.bin")), "z");
    EXPECT_EQ(read_file(dir.file("prog65534.inc"))
                  .rfind("; definitions for \"prog65534.bin\"\n\n"
                         "PH65534_ENTRY  EQU 0x08048000\n\n"
                         "PH65534_TYPE   EQU 1\n",
                         0),
              0u);
    const std::string last = "program header #65534:\n";
    ASSERT_NE(run.out.find(last), std::string::npos);
    EXPECT_EQ(run.out.substr(run.out.find(last) + last.size()),
              "  type:   load\n  vaddr:  0x00000000\n  paddr:  0x00000000\n  filesz: 1\n"
              "  memsz:  1\n  flags:  4\n  align:  1\n\n  write include: \"prog65534.inc\"\n"
              "  write file: \"prog65534.bin\"\n\n");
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
};

void PrintTo(const Obstacle &c, std::ostream *os) {
    *os << c.name;
}

const std::string INC_LINE = "  write include: \"prog0000.inc\"\n";
const std::string BIN_LINE = "  write file: \"prog0000.bin\"\n";
const std::string WRITE_ERR = "error: couldnt write file\n";

std::vector<Obstacle> obstacles() {
    return {
        {"inc_links_into_missing_folder",
         [](const ScratchDir &dir) {
             EXPECT_EQ(symlink("missing/prog0000.inc", dir.file("prog0000.inc").c_str()), 0);
             return dir.path;
         },
         "in.elf",
         INC_LINE,
         WRITE_ERR,
         254,
         {"in.elf", "prog0000.inc"}},
        {"bin_links_into_missing_folder",
         [](const ScratchDir &dir) {
             EXPECT_EQ(symlink("missing/prog0000.bin", dir.file("prog0000.bin").c_str()), 0);
             return dir.path;
         },
         "in.elf",
         BIN_LINE,
         WRITE_ERR,
         254,
         {"in.elf", "prog0000.bin", "prog0000.inc"}},
        {"read_only_directory",
         [](const ScratchDir &dir) {
             EXPECT_EQ(chmod(dir.path.c_str(), 0500), 0);
             return can_create_in(dir.path) ? std::string() : dir.path;
         },
         "in.elf",
         INC_LINE,
         WRITE_ERR,
         254,
         {"in.elf"}},
        // A directory where even root cannot make a file, for the case above.
        {"directory_refusing_new_files",
         [](const ScratchDir &) { return std::string("/proc"); },
         "",
         INC_LINE,
         WRITE_ERR,
         254,
         {"in.elf"}},
        {"input_is_a_directory",
         [](const ScratchDir &dir) { return dir.path; },
         ".",
         "\n",
         "error: couldnt read file\n",
         255,
         {"in.elf"}},
    };
}

class SegdropObstacle : public testing::TestWithParam<Obstacle> {};

TEST_P(SegdropObstacle, EndsWithItsErrorAndLeavesNoStrayFile) {
    const Obstacle &c = GetParam();
    ScratchDir dir;
    write_file(dir.file("in.elf"), elf_file({}, {{1, 84, 0x1000, 0x1000, 3, 3, 5, 4}}, "abc"));
    const std::string cwd = c.prepare(dir);
    if (cwd.empty()) {
        GTEST_SKIP() << "running as root, where a directory's mode does not stop new files; "
                        "directory_refusing_new_files covers this case";
    }
    const std::string input = c.input.empty() ? dir.file("in.elf") : c.input;
    ToolRun run = run_tool(SEGDROP, {input}, cwd);

    EXPECT_EQ(run.status, c.exit_code);
    EXPECT_EQ(run.err.substr(run.err.find('\n') + 1), c.status);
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
