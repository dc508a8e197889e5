// A tool run that a signal ends: started in the background, signalled once
// the run has reached the state a test asks for, and waited for.
#pragma once

#include "tool_runner.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

struct SignalledRun {
    bool reached; // the state came before the run ended
    int wait_status;
};

// Runs program with args in cwd, its console on /dev/null; sends signal as
// soon as reached() holds, or lets the run end when it never does in 60 s.
inline SignalledRun run_tool_until(const std::string &program, const std::vector<std::string> &args,
                                   const std::string &cwd, const std::function<bool()> &reached,
                                   int signal) {
    std::vector<std::string> words = tool_command(program, args);
    std::vector<char *> argv = exec_argv(words);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0 ||
            chdir(cwd.c_str()) != 0) {
            _exit(127);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    SignalledRun run{false, 0};
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < give_up) {
        if (waitpid(pid, &run.wait_status, WNOHANG) == pid) {
            return run;
        }
        if (reached()) {
            run.reached = true;
            kill(pid, signal);
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    waitpid(pid, &run.wait_status, 0);
    return run;
}

// Whether a name in dir begins with prefix.
inline bool has_entry_starting(const std::string &dir, const std::string &prefix) {
    for (const std::string &name : list_dir(dir)) {
        if (name.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

// A file of size bytes that holds almost nothing on disk; false where the
// file system has no sparse files.
inline bool make_sparse(const std::string &path, off_t size) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        return false;
    }
    struct stat info;
    const bool sparse = ftruncate(fd, size) == 0 && fstat(fd, &info) == 0 && info.st_blocks < 1024;
    close(fd);
    return sparse;
}
