// What the tests of every tool share: running a built tool in a scratch
// directory and capturing what it printed, the scratch directory itself, and
// the few checks of a test process on itself.
#pragma once

#include <string>
#include <vector>

struct ToolRun {
    int status; // the exit status as the shell sees it (0 to 255), or -1 if it did not exit
    std::string out;
    std::string err;
};

// The program to test: the environment variable env_name when set, else the built one.
std::string tool_path(const char *env_name, const char *built_path);

// The words that run program with args: behind the TOOL_WRAPPER of the
// environment (an emulator, say) when one is named.
std::vector<std::string> tool_command(const std::string &program,
                                      const std::vector<std::string> &args);

// The argument vector of execv for words, which must outlive it.
std::vector<char *> exec_argv(std::vector<std::string> &words);

// Runs program with args in cwd, standard input from /dev/null. When the
// environment names a TOOL_WRAPPER (an emulator, say), the program runs under it.
// With TOOL_CRLF=1 the console output is expected with CR LF line ends, and
// out and err hold it with single newlines; files the tool writes are untouched.
ToolRun run_tool(const std::string &program, const std::vector<std::string> &args,
                 const std::string &cwd);

// Whether the program under test is a Windows one, run under Wine (TOOL_CRLF=1):
// the few cases whose outcome is the platform's own ask.
bool testing_windows_program();

// Standard descriptors that a hostile caller leaves the program: any of 0, 1
// and 2 closed, or standard output a pipe whose reader has already gone.
struct Console {
    bool closed[3] = {false, false, false};
    bool broken_pipe = false;
};

// run_tool with the console set up so; what reaches a closed or broken
// descriptor is not captured.
ToolRun run_tool_on(const Console &console, const std::string &program,
                    const std::vector<std::string> &args, const std::string &cwd);

// The user and group that a tool runs as where a test needs the permission
// checks that root passes: nobody's.
constexpr unsigned UNPRIVILEGED_ID = 65534;

// Whether run_tool_unprivileged runs the program under the permission
// checks of an ordinary user: this process is one, or it is root and
// UNPRIVILEGED_ID can start the program (the build tree must be open to it).
// Not behind a TOOL_WRAPPER, whose own files (Wine's prefix, say) belong to
// the user who made them.
bool can_run_unprivileged(const std::string &program);

// run_tool, with the child as UNPRIVILEGED_ID when this process is root.
// The program and cwd must then be reachable by that user; a child that
// cannot drop its rights or start says why on standard error, status 127.
ToolRun run_tool_unprivileged(const std::string &program, const std::vector<std::string> &args,
                              const std::string &cwd);

// Takes new files away from the program as run_tool_unprivileged runs it:
// the directory becomes read-only and, under root, UNPRIVILEGED_ID's. False
// when that cannot bind the program here.
bool make_read_only_for(const std::string &dir, const std::string &program);

// Everything after the first line, the banner; "" when there is no newline.
std::string after_banner(const std::string &text);

// The low eight bits of a code as a process exit status shows it.
inline int exit_status_of(int code) {
    return code & 0xFF;
}

// A fresh directory, removed with everything in it at the end of its scope.
struct ScratchDir {
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    std::string path;
    std::string file(const std::string &name) const {
        return path + "/" + name;
    }
};

// Runs the rest of its scope inside a directory and goes back at its end,
// also when an ASSERT leaves the scope early.
struct InsideDir {
    explicit InsideDir(const std::string &path);
    ~InsideDir();
    InsideDir(const InsideDir &) = delete;
    InsideDir &operator=(const InsideDir &) = delete;
    char previous[4096];
};

// The descriptors this process has open, in order.
std::vector<int> open_descriptors();

std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &bytes);
bool file_exists(const std::string &path);
// Whether a new file can be made in a directory, whatever its mode says:
// root may write into a directory without write permission.
bool can_create_in(const std::string &dir);
// Names of the entries of a directory, sorted.
std::vector<std::string> list_dir(const std::string &path);
