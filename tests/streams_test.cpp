// The stream record of the programs: the checked close reports output that
// never reached the file; the close-all closes and flushes whatever a failure
// left open.
#include "file_streams.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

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

namespace {

// Each case is a run of its own: the inputs of earlier cases, whose inodes a
// new file may reuse, no longer count.
class Outputs : public ::testing::Test {
  protected:
    void SetUp() override {
        forget_inputs();
    }
};

// The outputs: a name is taken only by a committed output, whatever else
// happens to the file; the earlier file stays until then.
TEST_F(Outputs, OnlyACommittedOutputTakesItsName) {
    ScratchDir dir;
    write_file(dir.file("out"), "earlier");
    name_temporary_files("test");

    std::FILE *abandoned = open_output(dir.file("out").c_str());
    ASSERT_NE(abandoned, nullptr);
    std::fputs("abandoned", abandoned);
    EXPECT_EQ(open_stream_count(), 1u);
    close_all_streams();
    EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"out"});
    EXPECT_EQ(read_file(dir.file("out")), "earlier");

    std::FILE *finished = open_output(dir.file("out").c_str());
    ASSERT_NE(finished, nullptr);
    const int number = output_number(finished);
    std::fputs("finished", finished);
    ASSERT_EQ(finish_output(finished), 0);
    EXPECT_EQ(read_file(dir.file("out")), "earlier") << "finished is not committed";
    const std::vector<std::string> waiting = list_dir(dir.path);
    ASSERT_EQ(waiting.size(), 2u);
    EXPECT_EQ(waiting[0].rfind(".test-", 0), 0u) << waiting[0];
    EXPECT_EQ(waiting[0].size(), 12u);
    EXPECT_EQ(commit_output(number), 0);
    EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"out"});
    EXPECT_EQ(read_file(dir.file("out")), "finished");
    EXPECT_EQ(open_stream_count(), 0u);
}

// The temporary name does not grow with the final one, so the longest file
// name the system takes still works beside it.
TEST_F(Outputs, NameOf255Bytes) {
    ScratchDir dir;
    const std::string name = dir.file(std::string(255, 'n'));
    std::FILE *out = open_output(name.c_str());
    ASSERT_NE(out, nullptr) << failure_reason();
    std::fputs("long", out);
    EXPECT_EQ(close_output(out), 0);
    EXPECT_EQ(read_file(name), "long");
}

// A failure is noted with the name and the system's reason; the first one
// noted stays until it is forgotten.
TEST_F(Outputs, FailureNamesTheFileAndTheReason) {
    ScratchDir dir;
    forget_failure();
    const std::string missing = dir.file("absent/out");
    EXPECT_EQ(open_output(missing.c_str()), nullptr);
    EXPECT_EQ(open_output(dir.path.c_str()), nullptr);
    ASSERT_NE(failed_file(), nullptr);
    EXPECT_EQ(std::string(failed_file()), missing);
    EXPECT_EQ(std::string(failure_reason()), "No such file or directory");
    forget_failure();
    EXPECT_EQ(open_output(dir.path.c_str()), nullptr);
    EXPECT_EQ(std::string(failure_reason()), "Is a directory");
    forget_failure();
    EXPECT_EQ(failed_file(), nullptr);
}

// A device is written in place: nothing is created beside it, and a write
// that fails there fails the finish.
TEST_F(Outputs, DeviceIsWrittenInPlace) {
    std::FILE *null = open_output("/dev/null");
    ASSERT_NE(null, nullptr);
    std::fputs("gone", null);
    EXPECT_EQ(close_output(null), 0);
    forget_failure();
    std::FILE *full = open_output("/dev/full");
    ASSERT_NE(full, nullptr);
    std::fputs("lost", full);
    EXPECT_EQ(close_output(full), -1);
    EXPECT_EQ(std::string(failure_reason()), "No space left on device");
    EXPECT_EQ(open_stream_count(), 0u);
}

// Standard output as an output: written and flushed, never closed.
TEST_F(Outputs, StandardOutputIsFlushedNotClosed) {
    ScratchDir dir;
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int file = open(dir.file("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(saved, 0);
    ASSERT_GE(file, 0);
    dup2(file, STDOUT_FILENO);
    close(file);
    std::FILE *out = open_standard_output();
    const int number = output_number(out);
    const bool written = out == stdout && std::fputs("to standard output", out) >= 0;
    const int finished = finish_output(out);
    const int committed = commit_output(number);
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);

    EXPECT_TRUE(written);
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(committed, 0);
    EXPECT_EQ(read_file(dir.file("stdout")), "to standard output");
    EXPECT_NE(fcntl(STDOUT_FILENO, F_GETFD), -1);
}

} // namespace
