// The error beep: one bell on a terminal after each failure message and the
// line that names its file, none for the syntax summary or a success, and
// none when standard error is redirected.
#include "pixfuse_inputs.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <ostream>
#include <pty.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string PIXFUSE = tool_path("PIXFUSE", PIXFUSE_BUILT);

struct TerminalRun {
    int status;
    std::string terminal; // what reached the terminal, in order
};

// Runs the program with standard output on a pseudo-terminal, and standard
// error there too, or in the file err_file when that is not empty.
TerminalRun run_on_terminal(const std::vector<std::string> &args, const std::string &cwd,
                            const std::string &err_file) {
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        throw std::runtime_error("openpty failed");
    }
    // Raw output: newlines arrive as written.
    termios mode;
    tcgetattr(slave, &mode);
    mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tcsetattr(slave, TCSANOW, &mode);

    std::vector<std::string> words = tool_command(PIXFUSE, args);
    std::vector<char *> argv = exec_argv(words);

    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        close(master);
        const int in = open("/dev/null", O_RDONLY);
        const int err =
            err_file.empty() ? slave : open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || err < 0 || dup2(in, 0) < 0 || dup2(slave, 1) < 0 || dup2(err, 2) < 0 ||
            chdir(cwd.c_str()) != 0) {
            _exit(127);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(slave);
    TerminalRun run{-1, ""};
    char chunk[256];
    for (;;) {
        const ssize_t got = read(master, chunk, sizeof chunk);
        if (got > 0) {
            run.terminal.append(chunk, static_cast<std::size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            break; // EIO once the program has closed its end
        }
    }
    close(master);
    int raw = 0;
    waitpid(pid, &raw, 0);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

struct BeepCase {
    std::string name;
    std::vector<std::string> args;
    bool inputs;        // write a two-pixel image pair as img.*
    bool clut_is_dir;   // a directory stands where the CLUT file goes
    std::string shown;  // standard output after the banner
    std::string reason; // the line on standard error that names the file
    int status;
};

// The terminal after the banner: standard output, the reason line, the bell.
std::string terminal_of(const BeepCase &c) {
    const bool beeps = c.name != "syntax_summary_is_silent" && c.name != "success_is_silent";
    return c.shown + c.reason + (beeps ? "\a" : "");
}

// Names the case in failure messages instead of a byte dump.
void PrintTo(const BeepCase &c, std::ostream *out) {
    *out << c.name;
}

const BeepCase BEEP_CASES[] = {
    {"syntax_summary_is_silent", {}, false, false, SYNTAX, "", 255},
    {"success_is_silent",
     {"img"},
     true,
     false,
     "convert \"img\": 2 pixels done\n2 colors used, possible to convert to 4bit clut\n",
     "",
     0},
    {"wrong_syntax", {"img", "-16"}, false, false, "wrong syntax\n", "", 255},
    {"missing_inputs",
     {"img"},
     false,
     false,
     "convert \"img\": file io error\n",
     "pixfuse: img.data.raw: No such file or directory\n",
     255},
    {"clut_file_cannot_be_created",
     {"img", "-8"},
     true,
     true,
     "convert \"img\": 2 pixels done, reduced by 0 colors\nwrite 8bit clut: file io error\n",
     "pixfuse: img.clut: Is a directory\n",
     255},
    {"name_too_long",
     {std::string(4086, 'n')},
     false,
     false,
     "convert \"" + std::string(4086, 'n') + "\": file name too long\n",
     "",
     255},
};

void prepare(const BeepCase &c, const ScratchDir &dir) {
    if (c.inputs) {
        write_file(dir.file("img.data.raw"), "abcdef");
        write_file(dir.file("img.alpha.raw"), std::string(6, '\xFF'));
    }
    if (c.clut_is_dir) {
        ASSERT_EQ(mkdir(dir.file("img.clut").c_str(), 0755), 0);
    }
}

class PixfuseBeep : public ::testing::TestWithParam<BeepCase> {};

TEST_P(PixfuseBeep, OneBellAfterEachFailureMessage) {
    const BeepCase &c = GetParam();
    ScratchDir dir;
    prepare(c, dir);
    const TerminalRun run = run_on_terminal(c.args, dir.path, "");
    EXPECT_EQ(after_banner(run.terminal), terminal_of(c));
    EXPECT_EQ(run.status, c.status);
}

// The bell keys on standard error alone, whatever standard output is.
TEST_P(PixfuseBeep, NoBellWhenStandardErrorIsRedirected) {
    const BeepCase &c = GetParam();
    ScratchDir dir;
    ScratchDir elsewhere;
    prepare(c, dir);
    const TerminalRun run = run_on_terminal(c.args, dir.path, elsewhere.file("err"));
    EXPECT_EQ(read_file(elsewhere.file("err")), c.reason);
    EXPECT_EQ(after_banner(run.terminal), c.shown);
    EXPECT_EQ(run.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(Cases, PixfuseBeep, ::testing::ValuesIn(BEEP_CASES),
                         [](const auto &info) { return info.param.name; });

} // namespace
