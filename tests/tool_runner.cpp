/*
 * Runs a tool as a child process and returns its exit status and console output, with helpers for
 * scratch directories and files. The run_tool variants go through run_tool_as, which builds the
 * argument vector, makes two capture files and forks. The child points its standard descriptors at
 * them in start_child and executes, while the parent waits, reads the files back and removes them.
 * Captured output goes through files rather than pipes, so the parent can wait first without a
 * full pipe blocking the child.
 */
#include "tool_runner.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

std::string tool_path(const char *env_name, const char *built_path) {
    const char *given = std::getenv(env_name);
    // A variable set to an empty string counts as unset.
    return given != nullptr && *given != '\0' ? given : built_path;
}

namespace {
std::string capture_file(const char *tag) {
    std::string name = std::string(P_tmpdir) + "/toolrun-" + tag + "-XXXXXX";
    // mkstemp writes the final name over the Xs, so it needs a writable, terminated buffer. The
    // empty file stays behind for the child to open; run_tool_as removes it.
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    int fd = mkstemp(buffer.data());
    if (fd < 0) {
        throw std::runtime_error("mkstemp failed");
    }
    close(fd);
    return buffer.data();
}

// A console in text mode on a CR LF platform ends every line with "\r\n". A
// bare "\n" there is a console left in binary mode, so it is marked to make
// the comparison fail where it happened.
std::string from_console_text(const std::string &text) {
    // "a\r\nb\nc" becomes "a\nb<bare LF>\nc". A carriage return not followed by a newline is kept
    // as it is.
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            lines += "<bare LF>";
        }
        lines += text[i];
    }
    return lines;
}

bool has_wrapper() {
    const char *wrapper = std::getenv("TOOL_WRAPPER");
    return wrapper != nullptr && *wrapper != '\0';
}

bool console_is_crlf() {
    const char *crlf = std::getenv("TOOL_CRLF");
    return crlf != nullptr && std::strcmp(crlf, "1") == 0;
}

// Removes everything in the directory, by descriptor, so that paths longer
// than the system takes whole are removed too. A test may have made a
// directory read-only; its owner gets the rights back first.
void remove_below(int dir_fd) {
    fchmod(dir_fd, 0700);
    // closedir closes the descriptor of its stream, so the stream gets a duplicate; dir_fd stays
    // usable here and is the caller's to close.
    DIR *dir = fdopendir(dup(dir_fd));
    if (dir == nullptr) {
        return;
    }
    while (const dirent *entry = readdir(dir)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            continue;
        }
        struct stat info;
        // The link itself is examined, so a symbolic link to a directory is unlinked and its
        // target left alone.
        if (fstatat(dir_fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode)) {
            const int sub = openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
            if (sub >= 0) {
                remove_below(sub);
                close(sub);
            }
            unlinkat(dir_fd, name, AT_REMOVEDIR);
        } else {
            unlinkat(dir_fd, name, 0);
        }
    }
    closedir(dir);
}
} // namespace

bool testing_windows_program() {
    return console_is_crlf();
}

std::vector<std::string> tool_command(const std::string &program,
                                      const std::vector<std::string> &args) {
    std::vector<std::string> words;
    if (has_wrapper()) {
        // The value is one word, whatever spaces it holds: no shell splits it.
        words.push_back(std::getenv("TOOL_WRAPPER"));
    }
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

std::vector<char *> exec_argv(std::vector<std::string> &words) {
    std::vector<char *> argv;
    for (std::string &word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    return argv;
}

namespace {
// In the child: gives up root for UNPRIVILEGED_ID; false with a message on failure.
bool drop_to_unprivileged() {
    // The order matters: setgroups and setgid need the root rights that setuid gives away, so the
    // user changes last.
    if (setgroups(0, nullptr) == 0 && setgid(UNPRIVILEGED_ID) == 0 &&
        setuid(UNPRIVILEGED_ID) == 0) {
        return true;
    }
    std::perror("run_tool_unprivileged: cannot become the unprivileged user");
    return false;
}

// In the child: the console as asked, the user, then the program.
[[noreturn]] void start_child(const Console &console, bool unprivileged,
                              const std::string &out_name, const std::string &err_name,
                              int pipe_end, const std::string &cwd, std::vector<char *> &argv) {
    // The capture files are opened before the user changes, because mkstemp made them readable and
    // writable by their owner alone.
    const int in = open("/dev/null", O_RDONLY);
    const int out = console.broken_pipe ? pipe_end : open(out_name.c_str(), O_WRONLY | O_TRUNC);
    const int err = open(err_name.c_str(), O_WRONLY | O_TRUNC);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
        _exit(127);
    }
    for (int fd : {in, out, err}) {
        if (fd > 2) {
            close(fd);
        }
    }
    if (unprivileged && !drop_to_unprivileged()) {
        _exit(127);
    }
    if (chdir(cwd.c_str()) != 0) {
        std::perror(("run_tool: cannot enter " + cwd).c_str());
        _exit(127);
    }
    // Closed this late so that the failures above can still report into the err file. With
    // descriptor 2 closed, a failed execvp leaves only status 127.
    for (int fd = 0; fd < 3; ++fd) {
        if (console.closed[fd]) {
            close(fd);
        }
    }
    // As a shell starts it: a broken pipe kills unless the program says otherwise.
    signal(SIGPIPE, SIG_DFL);
    // Returns only on failure. A relative program path is resolved from cwd, since chdir has
    // already happened; a name without a slash is searched for in PATH.
    execvp(argv[0], argv.data());
    std::perror(("run_tool: cannot start " + std::string(argv[0])).c_str());
    _exit(127);
}

ToolRun run_tool_as(const Console &console, const std::string &program,
                    const std::vector<std::string> &args, const std::string &cwd,
                    bool unprivileged) {
    std::vector<std::string> words = tool_command(program, args);
    std::vector<char *> argv = exec_argv(words);

    const std::string out_name = capture_file("out");
    const std::string err_name = capture_file("err");
    int ends[2] = {-1, -1};
    if (console.broken_pipe && pipe(ends) != 0) {
        throw std::runtime_error("pipe failed");
    }
    pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        if (console.broken_pipe) {
            // The child's copy of the read end counts as a reader too; left open, writes to the
            // pipe would not fail.
            close(ends[0]);
        }
        start_child(console, unprivileged, out_name, err_name, ends[1], cwd, argv);
    }
    if (console.broken_pipe) {
        close(ends[0]); // the reader is gone before the program writes
        close(ends[1]);
    }
    int raw = 0;
    waitpid(pid, &raw, 0);
    // A child killed by a signal, SIGPIPE included, gives status -1.
    ToolRun run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(out_name), read_file(err_name)};
    if (console_is_crlf()) {
        run.out = from_console_text(run.out);
        run.err = from_console_text(run.err);
    }
    std::remove(out_name.c_str());
    std::remove(err_name.c_str());
    return run;
}
} // namespace

ToolRun run_tool(const std::string &program, const std::vector<std::string> &args,
                 const std::string &cwd) {
    return run_tool_as(Console{}, program, args, cwd, false);
}

ToolRun run_tool_on(const Console &console, const std::string &program,
                    const std::vector<std::string> &args, const std::string &cwd) {
    return run_tool_as(console, program, args, cwd, false);
}

bool can_run_unprivileged(const std::string &program) {
    // An ordinary user gets true at once, with a wrapper or without; the program itself is not
    // checked.
    if (geteuid() != 0) {
        return true;
    }
    if (has_wrapper()) {
        return false;
    }
    // The rights are given up in a child because this process could not take them back. setuid
    // under root changes the real user as well, which is the one access checks; exit status 0
    // means yes.
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        _exit(setgroups(0, nullptr) == 0 && setgid(UNPRIVILEGED_ID) == 0 &&
                      setuid(UNPRIVILEGED_ID) == 0 && access(program.c_str(), X_OK) == 0
                  ? 0
                  : 1);
    }
    int raw = 0;
    waitpid(pid, &raw, 0);
    return WIFEXITED(raw) && WEXITSTATUS(raw) == 0;
}

ToolRun run_tool_unprivileged(const std::string &program, const std::vector<std::string> &args,
                              const std::string &cwd) {
    return run_tool_as(Console{}, program, args, cwd, geteuid() == 0);
}

bool make_read_only_for(const std::string &dir, const std::string &program) {
    // Root could still create files here itself, so the directory goes to UNPRIVILEGED_ID and 0500
    // leaves that owner no write bit. can_run_unprivileged comes first, so a false from it leaves
    // the directory untouched.
    if (geteuid() == 0) {
        return can_run_unprivileged(program) &&
               chown(dir.c_str(), UNPRIVILEGED_ID, UNPRIVILEGED_ID) == 0 &&
               chmod(dir.c_str(), 0500) == 0;
    }
    return chmod(dir.c_str(), 0500) == 0 && !can_create_in(dir);
}

std::string after_banner(const std::string &text) {
    const std::size_t end = text.find('\n');
    // "v1\nok\n" gives "ok\n".
    return end == std::string::npos ? "" : text.substr(end + 1);
}

InsideDir::InsideDir(const std::string &path) {
    // The old directory must be saved before the change. If either call fails the constructor
    // throws, so the destructor never runs and previous is not used.
    if (getcwd(previous, sizeof previous) == nullptr || chdir(path.c_str()) != 0) {
        throw std::runtime_error("cannot enter " + path);
    }
}

InsideDir::~InsideDir() {
    if (chdir(previous) != 0) {
        std::perror("chdir back");
    }
}

std::vector<int> open_descriptors() {
    // A test process opens far fewer.
    constexpr int LIMIT = 1024;
    std::vector<int> fds;
    for (int fd = 0; fd < LIMIT; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) {
            fds.push_back(fd);
        }
    }
    return fds;
}

ScratchDir::ScratchDir() {
    std::string name = std::string(P_tmpdir) + "/tooltest-XXXXXX";
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path = buffer.data();
}

ScratchDir::~ScratchDir() {
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        remove_below(fd);
        close(fd);
    }
    rmdir(path.c_str());
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    // A file that cannot be opened gives "", the same as an empty one.
    bytes << in.rdbuf();
    return bytes.str();
}

void write_file(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open is caught here too: the write then does nothing and the stream stays in its
    // failed state.
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

bool file_exists(const std::string &path) {
    struct stat info;
    // lstat looks at the link itself, so a symbolic link with a missing target still counts as
    // existing.
    return lstat(path.c_str(), &info) == 0;
}

bool can_create_in(const std::string &dir) {
    // An existing file of this name would be emptied and removed, so dir must not hold one that
    // matters.
    const std::string probe = dir + "/probe";
    std::FILE *file = std::fopen(probe.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    std::fclose(file);
    std::remove(probe.c_str());
    return true;
}

std::vector<std::string> list_dir(const std::string &path) {
    std::vector<std::string> names;
    // A directory that cannot be opened gives an empty list, the same as an empty one.
    if (DIR *dir = opendir(path.c_str())) {
        while (const dirent *entry = readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                names.push_back(entry->d_name);
            }
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}
