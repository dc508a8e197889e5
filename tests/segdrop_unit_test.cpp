// The text forms, the status line and the close-all of segdrop, tested in-process.
#include "elf_fixture.h"
#include "elf_layout.h"
#include "errors.h"
#include "file_streams.h"
#include "report.h"
#include "segdrop.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <iostream>
#include <sstream>
#include <unistd.h>

namespace {

// Calls segdrop's formatting functions and its dump directly, without starting the program. The
// first three tests walk tables of inputs and expected text. The last makes a dump fail halfway
// and follows the open streams and descriptors from before the run, through the failure, to the
// state after close_all_streams().
TEST(AddressFormat, EightUpperCaseDigits) {
    const std::pair<std::uint32_t, const char *> table[] = {
        {0, "0x00000000"},          {0x1000, "0x00001000"}, {0xDEADBEEF, "0xDEADBEEF"},
        {0xFFFFFFFF, "0xFFFFFFFF"}, {7, "0x00000007"},      {0x6474E551, "0x6474E551"},
    };
    for (const auto &[value, text] : table) {
        // The text takes 11 bytes: "0x", eight digits and the terminating null.
        char buffer[ADDRESS_TEXT_SIZE];
        format_address(value, buffer);
        EXPECT_STREQ(buffer, text);
    }
}

// Types 0 to 6 have names; the others tried here give a null pointer, which a caller must test for
// before printing.
TEST(SegmentTypeName, NamedAndUnknown) {
    const std::pair<std::uint32_t, const char *> table[] = {
        {0, "null"},  {1, "load"}, {2, "dynamic"}, {3, "interp"},         {4, "note"},
        {5, "shlib"}, {6, "phdr"}, {7, nullptr},   {0x6474E551, nullptr}, {0xFFFFFFFF, nullptr},
    };
    for (const auto &[type, name] : table) {
        const char *got = segment_type_name(type);
        if (name == nullptr) {
            EXPECT_EQ(got, nullptr) << type;
        } else {
            EXPECT_STREQ(got, name) << type;
        }
    }
}

// 0 and 1 both count as success, and a code without words of its own is printed as a number. The
// lowest int is written as a subtraction because 2147483648 does not fit in an int.
TEST(StatusLine, EveryCodeHasItsWords) {
    const std::pair<int, const char *> table[] = {
        {0, "done\n"},
        {1, "done\n"},
        {ERR_READ_FILE, "error: couldnt read file\n"},
        {ERR_WRITE_FILE, "error: couldnt write file\n"},
        {ERR_UNKNOWN_FORMAT, "error: unknown file format\n"},
        {ERR_FILE_CORRUPTED, "error: file corrupted\n"},
        {ERR_OUT_OF_MEMORY, "error: out of mem\n"},
        {-5, "error: unknown (-5)\n"},
        {-99, "error: unknown (-99)\n"},
        {-101, "error: unknown (-101)\n"},
        {-2147483647 - 1, "error: unknown (-2147483648)\n"},
    };
    for (const auto &[code, line] : table) {
        std::ostringstream status;
        write_status_line(status, code);
        EXPECT_EQ(status.str(), line) << code;
    }
}

// A failed run leaves its input and the segment file open; the close-all
// must close both and nothing else.
TEST(CloseAll, ClosesWhatAFailedRunLeftOpen) {
    ScratchDir dir;
    FixtureHeader h;
    // The header promises 100 bytes at offset 84 but only the five of "short" follow, so the read
    // fails after the definitions file is complete.
    write_file(dir.file("in.elf"), elf_file(h, {{1, 84, 0, 0, 100, 100, 0, 0}}, "short"));
    InsideDir inside(dir.path);

    // Taken after both directory helpers are set up, so any descriptors they hold are in both
    // lists.
    const std::vector<int> before = open_descriptors();
    std::ostringstream report;
    std::streambuf *console = std::cout.rdbuf(report.rdbuf());
    int result = dump_elf_file("in.elf");
    // std::cout must get its own buffer back before report is destroyed, or it would write into a
    // dead object.
    std::cout.rdbuf(console);
    EXPECT_EQ(result, ERR_READ_FILE);
    EXPECT_EQ(open_stream_count(), 2u);
    // The input, the output and the output's folder.
    EXPECT_EQ(open_descriptors().size(), before.size() + 3);

    close_all_streams();
    EXPECT_EQ(open_stream_count(), 0u);
    EXPECT_EQ(open_descriptors(), before);
    for (int fd = 0; fd <= 2; ++fd) {
        EXPECT_NE(fcntl(fd, F_GETFD), -1) << "standard stream " << fd << " was closed";
    }
    EXPECT_GE(std::fputs("", stdout), 0);
    EXPECT_EQ(std::fflush(stdout), 0);
    EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"in.elf", "prog0000.inc"}))
        << "the segment cut short is not kept, nor its temporary file";
}

} // namespace
