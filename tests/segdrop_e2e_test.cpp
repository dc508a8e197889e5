// End-to-end cases: the built segdrop on small ELF files, in a fresh directory.
#include "elf_fixture.h"
#include "tool_runner.h"
#include "version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string SEGDROP = tool_path("SEGDROP", SEGDROP_BUILT);

std::string hex8(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

std::string header_report(const FixtureHeader &h) {
    return "\nelf header:\n  type:    " + std::to_string(h.type) +
           "\n  machine: " + std::to_string(h.machine) +
           "\n  version: " + std::to_string(h.version) + "\n  num ph:  " + std::to_string(h.phnum) +
           "\n  num sh:  " + std::to_string(h.shnum) + "\n\n";
}

std::string type_text(std::uint32_t type) {
    const char *names[] = {"null", "load", "dynamic", "interp", "note", "shlib", "phdr"};
    return type < 7 ? names[type] : "unknown (" + hex8(type) + ")";
}

// Lines 1 to 10 of a program header's block.
std::string block_head(unsigned index, const FixturePhdr &p) {
    return "program header #" + std::to_string(index) + ":\n  type:   " + type_text(p.type) +
           "\n  vaddr:  " + hex8(p.vaddr) + "\n  paddr:  " + hex8(p.paddr) +
           "\n  filesz: " + std::to_string(p.filesz) + "\n  memsz:  " + std::to_string(p.memsz) +
           "\n  flags:  " + std::to_string(p.flags) + "\n  align:  " + std::to_string(p.align) +
           "\n\n  write include: \"" + name_of(index, "inc") + "\"\n";
}

std::string block_file_line(unsigned index) {
    return "  write file: \"" + name_of(index, "bin") + "\"\n";
}

std::string block(unsigned index, const FixturePhdr &p) {
    return block_head(index, p) + block_file_line(index) + "\n";
}

std::string definitions(unsigned index, std::uint32_t entry, const FixturePhdr &p) {
    char text[1024];
    std::snprintf(text, sizeof text,
                  "; definitions for \"prog%04u.bin\"\n\nPH%u_ENTRY  EQU 0x0%X\n\n"
                  "PH%u_TYPE   EQU %u\nPH%u_VADDR  EQU 0x0%X\nPH%u_PADDR  EQU 0x0%X\n"
                  "PH%u_FILESZ EQU %u\nPH%u_MEMSZ  EQU %u\nPH%u_FLAGS  EQU %u\n"
                  "PH%u_ALIGN  EQU %u\n",
                  index, index, entry, index, p.type, index, p.vaddr, index, p.paddr, index,
                  p.filesz, index, p.memsz, index, p.flags, index, p.align);
    return text;
}

struct Case {
    std::string name;
    std::vector<std::string> args; // the input file is written as in.elf
    std::string input;             // contents of in.elf; no file when empty
    std::string out;
    std::string status; // standard error after the banner
    int exit_code;
    std::map<std::string, std::string> files; // everything the run leaves besides in.elf
    // Names made symbolic links to /dev/full before the run, to simulate a full disk.
    std::vector<std::string> full = {};
    // Names made directories before the run, so that they cannot be created as files.
    std::vector<std::string> dirs = {};
    // Names that hold 5000 bytes of stale data before the run.
    std::vector<std::string> stale = {};
};

void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name;
}

const std::vector<std::string> IN = {"in.elf"};
const std::string DONE = "done\n";
const std::string READ_ERR = "error: couldnt read file\n";
const std::string WRITE_ERR = "error: couldnt write file\n";
const std::string SYNTAX = "syntax: segdrop [file.elf]\n";

// The line that names the file and the reason, before the status line.
std::string reason(const std::string &file, const std::string &text) {
    return "segdrop: " + file + ": " + text + "\n";
}
const std::string CUT = reason("in.elf", "unexpected end of file") + READ_ERR;

FixturePhdr segment(std::uint32_t type, std::uint32_t offset, std::uint32_t filesz) {
    return FixturePhdr{type, offset, 0x1000, 0x2000, filesz, filesz + 16, 5, 4096};
}

// The .bin of a segment that could not be copied whole: not kept.
const std::string ABSENT = "(absent)";

// One header at 52, its segment right after it.
Case single(std::string name, FixturePhdr p, std::string payload, std::string status, int code,
            std::string bin) {
    FixtureHeader h;
    h.phnum = 1;
    Case c{name,
           IN,
           elf_file(h, {p}, payload),
           header_report(h) + block_head(0, p) + block_file_line(0) + (code == 0 ? "\n" : ""),
           status,
           code,
           {{"prog0000.inc", definitions(0, h.entry, p)}, {"prog0000.bin", bin}}};
    if (bin == ABSENT) {
        c.files.erase("prog0000.bin");
    }
    return c;
}

// A successful run that exports every program header of the file.
Case exported(std::string name, FixtureHeader h, const std::vector<FixturePhdr> &ps,
              const std::string &payload) {
    const std::string file = elf_file(h, ps, payload);
    h.phnum = static_cast<std::uint32_t>(ps.size());
    Case c{name, IN, file, header_report(h), DONE, 0, {}};
    for (unsigned i = 0; i < ps.size(); ++i) {
        c.out += block(i, ps[i]);
        c.files[name_of(i, "inc")] = definitions(i, h.entry, ps[i]);
        c.files[name_of(i, "bin")] = file.substr(ps[i].offset, ps[i].filesz);
    }
    return c;
}

std::vector<Case> cases() {
    std::vector<Case> all;
    FixtureHeader h;
    all.push_back({"no_argument", {}, "", "", SYNTAX, 255, {}});
    all.push_back({"two_arguments", {"in.elf", "in.elf"}, "x", "", SYNTAX, 255, {}});
    all.push_back({"missing_file",
                   IN,
                   "",
                   "\n",
                   reason("in.elf", "No such file or directory") + READ_ERR,
                   255,
                   {}});
    all.push_back({"dash_is_a_path",
                   {"-v"},
                   "",
                   "\n",
                   reason("-v", "No such file or directory") + READ_ERR,
                   255,
                   {}});
    all.push_back({"wrong_magic",
                   IN,
                   std::string("\x7f"
                               "elf") +
                       std::string(60, '\0'),
                   "\n",
                   "error: unknown file format\n",
                   253,
                   {}});
    all.push_back({"short_header", IN, elf_header(h).substr(0, 51), "\n", CUT, 255, {}});
    all.push_back({"no_program_headers", IN, elf_header(h), header_report(h), DONE, 0, {}});

    FixtureHeader one = h;
    one.phnum = 1;
    all.push_back({"header_table_past_end", IN, elf_header(one), header_report(one), CUT, 255, {}});
    FixtureHeader high = one;
    high.phoff = 0x80000000u;
    all.push_back({"header_at_2_gib", IN, elf_header(high), header_report(high), CUT, 255, {}});

    const std::string payload = pattern(5000);
    all.push_back(single("filesz_0", segment(1, 84, 0), payload, DONE, 0, ""));
    all.push_back(
        single("filesz_4096", segment(1, 84, 4096), payload, DONE, 0, payload.substr(0, 4096)));
    all.push_back(
        single("filesz_4097", segment(1, 84, 4097), payload, DONE, 0, payload.substr(0, 4097)));
    all.push_back(single("segment_past_end", segment(1, 100, 6000), payload, CUT, 255, ABSENT));
    all.push_back(single("offset_past_end", segment(1, 90000, 10), payload, CUT, 255, ABSENT));
    all.push_back(
        single("offset_2_gib_filesz_0", segment(1, 0x80000000u, 0), payload, DONE, 0, ""));
    all.push_back(single("filesz_2_gib", segment(1, 84, 0x80000000u), payload, CUT, 255, ABSENT));
    all.push_back(single("type_7", segment(7, 84, 1), payload, DONE, 0, payload.substr(0, 1)));
    all.push_back(
        single("type_max", segment(0xFFFFFFFFu, 84, 1), payload, DONE, 0, payload.substr(0, 1)));

    { // The same header exported under three indexes; entry 0 is written 0x00.
        FixtureHeader zero = h;
        zero.entry = 0;
        zero.phentsize = 0;
        zero.phnum = 3;
        FixturePhdr p = segment(0, 84, 3);
        Case c{"phentsize_0",
               IN,
               elf_header(zero) + phdr_bytes(p) + "abc",
               header_report(zero),
               DONE,
               0,
               {}};
        for (unsigned i = 0; i < 3; ++i) {
            c.out += block(i, p);
            c.files[name_of(i, "inc")] = definitions(i, 0, p);
            c.files[name_of(i, "bin")] = "abc";
        }
        all.push_back(c);
    }
    { // Blocks of several types, in index order, each from its own offset.
        FixtureHeader three = h;
        std::vector<FixturePhdr> ps = {segment(6, 52, 96), segment(1, 148, 200),
                                       segment(4, 300, 7)};
        ps[1].vaddr = 0xDEADBEEF;
        Case c = exported("three_segments", three, ps, payload);
        three.phnum = 3;
        all.push_back(c);
        // The second export fails; the first one's files stay.
        Case broken = c;
        broken.name = "second_segment_unwritable";
        broken.dirs = {"prog0001.bin"};
        broken.out =
            header_report(three) + block(0, ps[0]) + block_head(1, ps[1]) + block_file_line(1);
        broken.status = reason("prog0001.bin", "Is a directory") + WRITE_ERR;
        broken.exit_code = 254;
        broken.files.erase("prog0002.inc");
        broken.files.erase("prog0002.bin");
        broken.files["prog0001.bin"] = "(dir)";
        all.push_back(broken);
    }

    { // Segments larger than the stream buffers, at odd offsets and out of file order, so
      // that seeks land outside what the input buffer holds.
        FixtureHeader two = h;
        std::vector<FixturePhdr> ps = {segment(1, 400013, 300001), segment(1, 117, 333333)};
        all.push_back(exported("segments_beyond_buffers", two, ps, pattern(700001)));
    }
    {
        const std::string large = pattern(700001);
        all.push_back(
            single("large_segment_past_end", segment(1, 100, 800000), large, CUT, 255, ABSENT));
    }

    // The C runtime of Windows writes a formatted print to a device at once and
    // sets no errno when that fails, so the program knows no more than that.
    const std::string FULL =
        reason("prog0000.inc",
               testing_windows_program() ? "Input/output error" : "No space left on device") +
        WRITE_ERR;
    Case inc_full = single("inc_on_full_disk", segment(1, 84, 10), payload, FULL, 254, "");
    inc_full.out = header_report(one) + block_head(0, segment(1, 84, 10));
    inc_full.files = {{"prog0000.inc", "(link)"}};
    inc_full.full = {"prog0000.inc"};
    all.push_back(inc_full);

    Case inc_dir = inc_full;
    inc_dir.name = "inc_cannot_be_created";
    inc_dir.full = {};
    inc_dir.dirs = {"prog0000.inc"};
    inc_dir.status = reason("prog0000.inc", "Is a directory") + WRITE_ERR;
    inc_dir.files = {{"prog0000.inc", "(dir)"}};
    all.push_back(inc_dir);

    // Small sizes fail only when the output is closed, the large one while it is copied.
    for (std::uint32_t size : {10u, 5000u, 600000u}) {
        Case bin_full =
            single("bin_on_full_disk_" + std::to_string(size), segment(1, 84, size),
                   size > payload.size() ? pattern(size) : payload,
                   reason("prog0000.bin", "No space left on device") + WRITE_ERR, 254, "(link)");
        bin_full.full = {"prog0000.bin"};
        all.push_back(bin_full);
    }

    Case overwrite =
        single("overwrites_existing", segment(1, 84, 2), payload, DONE, 0, payload.substr(0, 2));
    overwrite.stale = {"prog0000.inc", "prog0000.bin"};
    all.push_back(overwrite);
    return all;
}

class SegdropRun : public testing::TestWithParam<Case> {};

TEST_P(SegdropRun, Matches) {
    const Case &c = GetParam();
    ScratchDir dir;
    if (!c.input.empty()) {
        write_file(dir.file("in.elf"), c.input);
    }
    for (const std::string &name : c.full) {
        ASSERT_EQ(symlink("/dev/full", dir.file(name).c_str()), 0);
    }
    for (const std::string &name : c.dirs) {
        ASSERT_EQ(mkdir(dir.file(name).c_str(), 0700), 0);
    }
    for (const std::string &name : c.stale) {
        write_file(dir.file(name), std::string(5000, 'x'));
    }

    ToolRun run = run_tool(SEGDROP, c.args, dir.path);

    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err.rfind(std::string("segdrop ") + TOOLS_VERSION + " - ", 0), 0u) << run.err;
    EXPECT_EQ(after_banner(run.err), c.status) << run.err;
    EXPECT_EQ(run.status, c.exit_code);
    std::vector<std::string> expected_names;
    for (const auto &[name, bytes] : c.files) {
        expected_names.push_back(name);
        if (bytes != "(link)" && bytes != "(dir)") {
            EXPECT_EQ(read_file(dir.file(name)), bytes) << name;
        }
    }
    std::vector<std::string> names = list_dir(dir.path);
    names.erase(std::remove(names.begin(), names.end(), "in.elf"), names.end());
    EXPECT_EQ(names, expected_names);
}

INSTANTIATE_TEST_SUITE_P(Cases, SegdropRun, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case> &info) { return info.param.name; });

TEST(SegdropBanner, IsOneLineNamingTheTool) {
    ScratchDir dir;
    ToolRun run = run_tool(SEGDROP, {}, dir.path);
    ASSERT_NE(run.err.find('\n'), std::string::npos);
    EXPECT_EQ(run.err.rfind("segdrop", 0), 0u) << run.err;
}

TEST(SegdropBigEndian, IsReadAsLittleEndian) {
    ScratchDir dir;
    FixtureHeader h;
    std::string file = elf_header(h);
    file[16] = 0; // e_type 2 stored big-endian
    file[17] = 2;
    write_file(dir.file("in.elf"), file);
    ToolRun run = run_tool(SEGDROP, IN, dir.path);
    EXPECT_NE(run.out.find("  type:    512\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.status, 0);
}

// Bytes 4 and 5 of the file, the class and the data encoding, change nothing
// that is read: the report, the files and the status are those of the file
// with 1 and 1 there. A class of 2 or data of 2 adds a warning line each
// before the report; no other value does.
struct Layout {
    std::string name;
    unsigned char elf_class;
    unsigned char data;
    std::string warnings;
};

void PrintTo(const Layout &c, std::ostream *os) {
    *os << c.name;
}

const std::string WARN_64 =
    "segdrop: in.elf: warning: a 64-bit ELF file, read with the 32-bit layout\n";
const std::string WARN_BIG =
    "segdrop: in.elf: warning: a big-endian ELF file, read as little-endian\n";

const Layout LAYOUTS[] = {
    {"class_64", 2, 1, WARN_64},
    {"big_endian", 1, 2, WARN_BIG},
    {"class_64_big_endian", 2, 2, WARN_64 + WARN_BIG},
    {"class_and_data_0", 0, 0, ""},
    {"class_and_data_3", 3, 3, ""},
};

class SegdropLayout : public testing::TestWithParam<Layout> {};

TEST_P(SegdropLayout, WarnsAndReadsAsThe32BitLittleEndianLayout) {
    const Layout &c = GetParam();
    const std::string plain = elf_file({}, {segment(1, 84, 5)}, "abcde");
    std::string declared = plain;
    declared[4] = static_cast<char>(c.elf_class);
    declared[5] = static_cast<char>(c.data);
    ScratchDir reference;
    ScratchDir dir;
    write_file(reference.file("in.elf"), plain);
    write_file(dir.file("in.elf"), declared);

    const ToolRun expected = run_tool(SEGDROP, IN, reference.path);
    const ToolRun run = run_tool(SEGDROP, IN, dir.path);

    EXPECT_EQ(run.out, expected.out);
    EXPECT_EQ(after_banner(run.err), c.warnings + DONE);
    EXPECT_EQ(run.status, 0);
    for (const char *name : {"prog0000.inc", "prog0000.bin"}) {
        EXPECT_EQ(read_file(dir.file(name)), read_file(reference.file(name))) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SegdropLayout, testing::ValuesIn(LAYOUTS),
                         [](const testing::TestParamInfo<Layout> &info) {
                             return info.param.name;
                         });

} // namespace

namespace {

// --help and --version alone print on standard output and touch nothing; a
// file of such a name is reached by a path with a directory part.
TEST(SegdropAskedText, HelpAndVersionTouchNoFile) {
    const std::string help = std::string("segdrop ") + TOOLS_VERSION +
                             " - dumps ELF program headers into .inc and .bin files\n"
                             "syntax: segdrop [file.elf]\n";
    const std::pair<std::string, std::string> asked[] = {
        {"--help", help},
        {"--version", std::string("segdrop ") + TOOLS_VERSION + "\n"},
    };
    for (const auto &[argument, start] : asked) {
        ScratchDir dir;
        write_file(dir.file(argument), elf_file({}, {segment(1, 84, 1)}, "z"));
        ToolRun run = run_tool(SEGDROP, {argument}, dir.path);
        EXPECT_EQ(run.out.substr(0, start.size()), start) << argument;
        EXPECT_EQ(run.err, "") << argument;
        EXPECT_EQ(run.status, 0) << argument;
        EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{argument}) << argument;

        run = run_tool(SEGDROP, {"./" + argument}, dir.path);
        EXPECT_EQ(after_banner(run.err), DONE) << argument;
        EXPECT_EQ(read_file(dir.file("prog0000.bin")), "z") << argument;
    }
}

} // namespace
