// The stream record of both programs: the checked close reports output that
// never reached the file; the close-all closes and flushes whatever a failure
// left open.
#include "file_streams.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

TEST(FileStreams, CheckedCloseOfAWrittenFileSucceeds) {
    ScratchDir dir;
    std::FILE *out = open_stream(dir.file("out").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fputs("abc", out);
    EXPECT_EQ(close_stream(out), 0);
    EXPECT_EQ(open_stream_count(), 0u);
    EXPECT_EQ(read_file(dir.file("out")), "abc");
}

// The bytes sit in the buffer until the close, whose flush fails.
TEST(FileStreams, CheckedCloseReportsAFailedFlush) {
    std::FILE *full = open_stream("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    EXPECT_GE(std::fputs("abc", full), 0);
    EXPECT_EQ(close_stream(full), -1);
    EXPECT_EQ(open_stream_count(), 0u);
}

TEST(FileStreams, OpenFailureIsNotRecorded) {
    ScratchDir dir;
    EXPECT_EQ(open_stream(dir.file("missing").c_str(), "rb"), nullptr);
    EXPECT_EQ(open_stream_count(), 0u);
}

TEST(FileStreams, CloseAllFlushesAndClosesEveryOpenFile) {
    ScratchDir dir;
    write_file(dir.file("in"), "xyz");
    std::FILE *in = open_stream(dir.file("in").c_str(), "rb");
    std::FILE *out = open_stream(dir.file("out").c_str(), "wb");
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    std::fputs("kept", out);
    EXPECT_EQ(open_stream_count(), 2u);
    close_all_streams();
    EXPECT_EQ(open_stream_count(), 0u);
    EXPECT_EQ(read_file(dir.file("out")), "kept");
}

} // namespace
