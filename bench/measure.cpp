// Runs one command and prints "<seconds> <peak resident KiB> <exit status>":
// the wall time from start to exit and the child's own maximum resident set,
// which a driver in a larger process could not tell apart from its own.
//   bench_measure <stdout file> <program> [arguments...]
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
double seconds_now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// In the child: standard output to the file, standard error discarded.
[[noreturn]] void run_child(const char *out_path, char **argv) {
    const int out = open(out_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = open("/dev/null", O_WRONLY);
    if (out < 0 || null < 0 || dup2(out, 1) < 0 || dup2(null, 2) < 0) {
        _exit(126);
    }
    close(out);
    close(null);
    execvp(argv[0], argv);
    _exit(127);
}
} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_measure <stdout file> <program> [arguments...]\n");
        return 2;
    }
    const double start = seconds_now();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        return 1;
    }
    if (pid == 0) {
        run_child(argv[1], argv + 2);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
        std::perror("wait4");
        return 1;
    }
    const double elapsed = seconds_now() - start;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::printf("%.6f %ld %d\n", elapsed, static_cast<long>(usage.ru_maxrss), code);
    return 0;
}
