// pixpng on inputs and outputs that are not regular files: a device that
// never ends and pipes, whose size is not known before they are read;
// /dev/null, a FIFO and standard output as show's PNG.
#include "pixpng_images.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

const std::string PIXPNG = tool_path("PIXPNG", PIXPNG_BUILT);

// Writes bytes into a FIFO once a reader opens it, for as long as the reader
// takes them; joined at the end of its scope, after the reader is sure to
// have gone.
class FifoWriter {
  public:
    FifoWriter(const std::string &path, std::string bytes) : path_(path) {
        if (mkfifo(path.c_str(), 0644) != 0) {
            throw std::runtime_error("mkfifo failed");
        }
        writer_ = std::thread([this, bytes] {
            const int fd = open(path_.c_str(), O_WRONLY);
            if (fd < 0) {
                return;
            }
            for (std::size_t done = 0; done < bytes.size();) {
                const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
                if (wrote <= 0) {
                    break; // the reader has gone
                }
                done += static_cast<std::size_t>(wrote);
            }
            close(fd);
        });
    }

    ~FifoWriter() {
        // A writer still waiting for a reader is let through by one of ours.
        const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
        writer_.join();
        if (fd >= 0) {
            close(fd);
        }
    }

  private:
    std::string path_;
    std::thread writer_;
};

TEST(PixpngDevice, EndlessZerosAreRefusedAtOnce) {
    ScratchDir dir;
    const ToolRun run = run_tool(PIXPNG, {"split", "/dev/zero", "img"}, dir.path);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "pixpng: /dev/zero: cannot decode: Image not of any known type, or corrupt\n");
    EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{});
}

// A PNG through a pipe gives what the file gives, and one cut short is
// refused as the file is.
TEST(PixpngPipe, SplitReadsAnImageFromAPipe) {
    const PngImage image = png_of_kind(RGBA, 16, 37, 21, false, false);
    const std::string file = png_file(image);
    ScratchDir dir;
    {
        FifoWriter writer(dir.file("pipe.png"), file);
        const ToolRun run = run_tool(PIXPNG, {"split", "pipe.png", "img"}, dir.path);
        ASSERT_EQ(run.status, 0) << run.err;
    }
    write_file(dir.file("file.png"), file);
    ASSERT_EQ(run_tool(PIXPNG, {"split", "file.png", "ref"}, dir.path).status, 0);
    EXPECT_EQ(read_file(dir.file("img.data.raw")), read_file(dir.file("ref.data.raw")));
    EXPECT_EQ(read_file(dir.file("img.alpha.raw")), read_file(dir.file("ref.alpha.raw")));

    FifoWriter writer(dir.file("cut.png"), file.substr(0, file.size() / 2));
    const ToolRun cut = run_tool(PIXPNG, {"split", "cut.png", "cut"}, dir.path);
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(cut.err, "pixpng: cut.png: cannot decode: end of stream\n");
}

TEST(PixpngPipe, ShowReadsPixelsFromAPipe) {
    ScratchDir dir;
    const std::string rgba = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c";
    FifoWriter writer(dir.file("img.rgba"), rgba);
    const ToolRun run = run_tool(PIXPNG, {"show", "img", "3"}, dir.path);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "wrote img.rgba.png: 3 x 1 pixels\n");
    const Decoded shown = decode_png_file(dir.file("img.rgba.png"));
    EXPECT_EQ(std::string(shown.rgba.begin(), shown.rgba.end()), rgba);
}

// show's PNG to outputs that are not regular files: written in place, and
// "-" standard output, with no report beside the PNG.
class PixpngShowOutput : public ::testing::Test {
  protected:
    void SetUp() override {
        write_file(dir.file("img.rgba"), RGBA);
        ASSERT_EQ(run_tool(PIXPNG, {"show", "img", "3", "-o", "ref.png"}, dir.path).status, 0);
        png = read_file(dir.file("ref.png"));
        ASSERT_EQ(decode_png_bytes(png).rgba, Pixels(RGBA.begin(), RGBA.end()));
    }

    const std::string RGBA = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c";
    ScratchDir dir;
    std::string png;
};

TEST_F(PixpngShowOutput, DevNullStaysTheDevice) {
    const ToolRun run = run_tool(PIXPNG, {"show", "img", "3", "-o", "/dev/null"}, dir.path);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "wrote /dev/null: 3 x 1 pixels\n");
    struct stat info;
    ASSERT_EQ(stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"img.rgba", "ref.png"}));
}

TEST_F(PixpngShowOutput, FifoGetsThePng) {
    ASSERT_EQ(mkfifo(dir.file("out.png").c_str(), 0644), 0);
    std::string got;
    std::thread reader([&] { got = read_file(dir.file("out.png")); });
    const ToolRun run = run_tool(PIXPNG, {"show", "img", "3", "-o", "out.png"}, dir.path);
    reader.join();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(got == png);
    struct stat info;
    ASSERT_EQ(lstat(dir.file("out.png").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"img.rgba", "out.png", "ref.png"}));
}

TEST_F(PixpngShowOutput, DashIsStandardOutput) {
    const ToolRun run = run_tool(PIXPNG, {"show", "img", "3", "-o", "-"}, dir.path);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.out == png);
    EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"img.rgba", "ref.png"}));
}

// Standard output appended to the pixel file would grow it while it is read.
TEST_F(PixpngShowOutput, StandardOutputOntoTheInputIsRefused) {
    const std::string command =
        "cd '" + dir.path + "' && '" + PIXPNG + "' show img 3 -o - >> img.rgba 2> err.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(read_file(dir.file("err.txt")),
              "pixpng: standard output: is the input img.rgba, which it would replace\n");
    EXPECT_EQ(read_file(dir.file("img.rgba")), RGBA);
}

} // namespace
