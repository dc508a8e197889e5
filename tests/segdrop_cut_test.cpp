// segdrop's run in this process on the example file cut at every length: each
// cut ends cleanly, with the segments inside the cut exported whole and no
// part of the segment it cuts.
#include "elf_fixture.h"
#include "elf_layout.h"
#include "segdrop_in_process.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace {

std::uint32_t field(const std::string &bytes, std::size_t at, unsigned size) {
    std::uint32_t value = 0;
    for (unsigned i = size; i-- > 0;) {
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

// Everything but the input, removed between in-process runs.
void remove_outputs(const ScratchDir &dir) {
    for (const std::string &name : list_dir(dir.path)) {
        if (name != "in.elf") {
            std::remove(dir.file(name).c_str());
        }
    }
}

// What a run on the first `length` bytes of a file must leave, derived from
// the program headers of the whole file.
struct CutOutcome {
    int result;
    unsigned exported; // program headers whose two files are complete
    bool partial;      // the next one has its .inc; its .bin, cut short, is not kept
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
            EXPECT_EQ(read_file(dir.file(name_of(i, "inc"))), definitions[i]) << name_of(i, "inc");
            if (i < expected.exported) {
                names.push_back(name_of(i, "bin"));
                const std::uint32_t header = field(elf, 28, 4) + field(elf, 42, 2) * i;
                const std::uint32_t offset = field(elf, header + 4, 4);
                const std::uint32_t size = field(elf, header + 16, 4);
                EXPECT_EQ(read_file(dir.file(name_of(i, "bin"))), elf.substr(offset, size))
                    << name_of(i, "bin");
            }
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(list_dir(dir.path), names);
    }
}

} // namespace
