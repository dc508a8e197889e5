// segdrop on many program headers: 20002 and 131070 files in one directory.
#include "elf_fixture.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Feeds segdrop inputs of 85 bytes that claim thousands of program headers. With phentsize 0 the
// step from one header to the next is zero, so the single header behind the ELF header serves for
// every index. Each test runs the program in a fresh directory, then checks the last pair of
// files, the report and the directory listing, where indexes outgrow the four digits that names
// are padded to.
const std::string SEGDROP = tool_path("SEGDROP", SEGDROP_BUILT);

// 65535 program headers read from one place: every index up to 65534 is
// exported, the names growing to five digits.
TEST(LargestHeaderCount, AllFilesUpToProg65534) {
    ScratchDir dir;
    FixtureHeader h;
    h.phentsize = 0;
    h.phnum = 65535;
    // Offset 84 is 52 bytes of ELF header plus 32 of program header, so the one-byte segment is
    // the "z" behind them.
    write_file(dir.file("in.elf"), elf_header(h) + phdr_bytes({1, 84, 0, 0, 1, 1, 4, 1}) + "z");
    ToolRun run = run_tool(SEGDROP, {"in.elf"}, dir.path);
    ASSERT_EQ(run.status, 0) << run.err.substr(0, 2000);
    EXPECT_EQ(after_banner(run.err), "done\n");

    std::vector<std::string> names = {"in.elf"};
    for (unsigned i = 0; i < 65535; ++i) {
        names.push_back(name_of(i, "inc"));
        names.push_back(name_of(i, "bin"));
    }
    // Index order is not character order: prog10000.bin sorts between prog1000.inc and
    // prog1001.bin.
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
    // The comparison runs to the end of the output, so anything printed after the last header's
    // block fails it.
    EXPECT_EQ(run.out.substr(run.out.find(last) + last.size()),
              "  type:   load\n  vaddr:  0x00000000\n  paddr:  0x00000000\n  filesz: 1\n"
              "  memsz:  1\n  flags:  4\n  align:  1\n\n  write include: \"prog65534.inc\"\n"
              "  write file: \"prog65534.bin\"\n\n");
}

// Index 10000 needs five digits in both names and in the symbol prefix.
TEST(FiveDigitIndex, NamesAndSymbols) {
    ScratchDir dir;
    FixtureHeader h;
    h.phentsize = 0;
    h.phnum = 10001;
    // filesz 1 and memsz 17 differ, as do the two addresses, so swapped fields would show.
    write_file(dir.file("in.elf"),
               elf_header(h) + phdr_bytes({1, 84, 0x1000, 0x2000, 1, 17, 5, 4096}) + "z");
    ToolRun run = run_tool(SEGDROP, {"in.elf"}, dir.path);
    ASSERT_EQ(run.status, 0) << run.err.substr(0, 2000);
    EXPECT_EQ(read_file(dir.file("prog10000.inc")),
              "; definitions for \"prog10000.bin\"\n\nPH10000_ENTRY  EQU 0x08048000\n\n"
              "PH10000_TYPE   EQU 1\nPH10000_VADDR  EQU 0x01000\nPH10000_PADDR  EQU 0x02000\n"
              "PH10000_FILESZ EQU 1\nPH10000_MEMSZ  EQU 17\nPH10000_FLAGS  EQU 5\n"
              "PH10000_ALIGN  EQU 4096\n");
    EXPECT_EQ(read_file(dir.file("prog10000.bin")), "z");
    EXPECT_NE(run.out.find("program header #10000:\n  type:   load\n  vaddr:  0x00001000\n"
                           "  paddr:  0x00002000\n  filesz: 1\n  memsz:  17\n  flags:  5\n"
                           "  align:  4096\n\n  write include: \"prog10000.inc\"\n"
                           "  write file: \"prog10000.bin\"\n\n"),
              std::string::npos);
    // 20002 outputs and in.elf make 20003 entries.
    EXPECT_EQ(list_dir(dir.path).size(), 2u * 10001 + 1);
}

} // namespace
