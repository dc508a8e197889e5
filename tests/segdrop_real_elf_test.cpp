// segdrop on a real linker output, checked against what readelf reports of it.
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace {

// Takes readelf's listing of the example file as an independent answer and holds segdrop's output
// against it. readelf_segments() parses the table into one record per program header, in table
// order, so the position in the vector is also the number in segdrop's file names and report. The
// test skips when that list is empty, and otherwise compares segment bytes, addresses and the
// number of files.
struct ReadelfSegment {
    std::string type;
    unsigned long offset, vaddr, filesz;
};

// The program headers as `readelf -lW` lists them; empty when it cannot run.
std::vector<ReadelfSegment> readelf_segments(const std::string &path) {
    std::vector<ReadelfSegment> segments;
    std::string command = "readelf -lW '" + path + "' 2>/dev/null";
    std::FILE *pipe = popen(command.c_str(), "r");
    // A missing readelf does not show here, since popen starts a shell; it shows as no output and
    // so an empty list.
    if (pipe == nullptr) {
        return segments;
    }
    char line[512];
    bool in_table = false;
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::istringstream words(line);
        std::string type, offset, vaddr, paddr, filesz;
        words >> type;
        if (type == "Type") {
            in_table = true;
            continue;
        }
        // The blank line after the table clears in_table, which keeps the section mapping below it
        // out.
        if (!in_table || type.empty()) {
            in_table = in_table && !type.empty();
            continue;
        }
        // This line belongs to the INTERP entry above it; std::stoul would throw on its words.
        if (type == "[Requesting") {
            continue;
        }
        words >> offset >> vaddr >> paddr >> filesz;
        segments.push_back({type, std::stoul(offset, nullptr, 16), std::stoul(vaddr, nullptr, 16),
                            std::stoul(filesz, nullptr, 16)});
    }
    pclose(pipe);
    return segments;
}

TEST(RealElf, SegmentsMatchReadelf) {
    std::vector<ReadelfSegment> segments = readelf_segments(EXAMPLE_ELF);
    if (segments.empty()) {
        GTEST_SKIP() << "readelf (binutils) is not available; the real ELF file is not checked";
    }
    ASSERT_GE(segments.size(), 3u);
    ScratchDir dir;
    ToolRun run = run_tool(tool_path("SEGDROP", SEGDROP_BUILT), {EXAMPLE_ELF}, dir.path);
    ASSERT_EQ(run.status, 0) << run.err;

    const std::string elf = read_file(EXAMPLE_ELF);
    bool larger_than_a_chunk = false;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "prog%04zu.bin", i);
        const ReadelfSegment &s = segments[i];
        EXPECT_EQ(read_file(dir.file(name)), elf.substr(s.offset, s.filesz))
            << name << " " << s.type;
        char vaddr[32];
        std::snprintf(vaddr, sizeof vaddr, "  vaddr:  0x%08lX\n", s.vaddr);
        // The colon keeps #1 from matching #10.
        std::string block = "program header #" + std::to_string(i) + ":\n";
        std::size_t at = run.out.find(block);
        ASSERT_NE(at, std::string::npos) << block;
        EXPECT_NE(run.out.find(vaddr, at), std::string::npos) << vaddr;
        larger_than_a_chunk = larger_than_a_chunk || s.filesz > 4096;
    }
    EXPECT_TRUE(larger_than_a_chunk) << "the example should hold a segment of more than 4096 bytes";
    // The input lies outside this directory, so only outputs count, including the pair of a
    // segment with filesz 0.
    EXPECT_EQ(list_dir(dir.path).size(), 2 * segments.size());
}

} // namespace
