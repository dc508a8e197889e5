/*
 * Gives a process one temporary directory, moves the working directory into it and back, and
 * clears it. make_scratch_dir comes first: it sets the path and the descriptor of the starting
 * directory, which entering, leaving and the exit handler share.
 */
#include "scratch_dir.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {
std::string scratch_dir;
int home_dir = -1;

void remove_scratch_dir() {
    if (fchdir(home_dir) == 0 && chdir(scratch_dir.c_str()) == 0) {
        empty_current_dir();
        if (fchdir(home_dir) == 0) {
            rmdir(scratch_dir.c_str());
        }
    }
}
} // namespace

void make_scratch_dir(const char *tag) {
    std::string name = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : P_tmpdir;
    // mkdtemp replaces the X's in place, so the name is stored only after the call.
    name = name + "/" + tag + "-XXXXXX";
    if (mkdtemp(name.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    scratch_dir = name;
    home_dir = open(".", O_RDONLY | O_DIRECTORY);
    std::atexit(remove_scratch_dir);
}

void enter_scratch_dir() {
    if (chdir(scratch_dir.c_str()) != 0) {
        std::abort();
    }
}

void leave_scratch_dir() {
    if (fchdir(home_dir) != 0) {
        std::abort();
    }
}

unsigned empty_current_dir() {
    unsigned removed = 0;
    // Unlinking while reading can make readdir miss entries, so the directory is reopened until a
    // pass removes nothing. A subdirectory aborts, since unlink refuses it.
    for (bool again = true; again;) {
        again = false;
        DIR *dir = opendir(".");
        if (dir == nullptr) {
            std::abort();
        }
        while (const dirent *entry = readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
                continue;
            }
            if (unlink(entry->d_name) != 0) {
                std::abort();
            }
            ++removed;
            again = true;
        }
        closedir(dir);
    }
    return removed;
}

void write_bytes(const char *name, const std::uint8_t *data, std::size_t size) {
    std::FILE *file = std::fopen(name, "wb");
    // Buffered bytes may fail only at fclose, so its result counts too.
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
        std::abort();
    }
}
