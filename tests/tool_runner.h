// Runs a built tool in a scratch directory and captures what it printed.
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

std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &bytes);
bool file_exists(const std::string &path);
// Whether a new file can be made in a directory, whatever its mode says:
// root may write into a directory without write permission.
bool can_create_in(const std::string &dir);
// Names of the entries of a directory, sorted.
std::vector<std::string> list_dir(const std::string &path);
