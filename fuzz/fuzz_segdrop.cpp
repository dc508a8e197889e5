// libFuzzer target: one whole segdrop run with the input bytes as the ELF file,
// in a scratch directory that is emptied after every input.
#include "elf_layout.h"
#include "errors.h"
#include "file_streams.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iostream>
#include <streambuf>
#include <string>
#include <unistd.h>

namespace {

// Swallows the report: a run with 65535 program headers prints 786,000 lines.
struct NullBuffer : std::streambuf {
    int overflow(int c) override {
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char *, std::streamsize count) override {
        return count;
    }
};

NullBuffer null_buffer;
std::string scratch_dir;
int home_dir = -1;

// Removes every entry of the current directory; returns how many there were.
unsigned empty_current_dir() {
    unsigned removed = 0;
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

void remove_scratch_dir() {
    if (fchdir(home_dir) == 0 && chdir(scratch_dir.c_str()) == 0) {
        empty_current_dir();
        if (fchdir(home_dir) == 0) {
            rmdir(scratch_dir.c_str());
        }
    }
}

// A tmpfs keeps the 131,070 files of the largest input off the disk.
void make_scratch_dir() {
    std::string name = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : P_tmpdir;
    name += "/fuzz_segdrop-XXXXXX";
    if (mkdtemp(name.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    scratch_dir = name;
    home_dir = open(".", O_RDONLY | O_DIRECTORY);
    std::atexit(remove_scratch_dir);
}

void write_input(const std::uint8_t *data, std::size_t size) {
    std::FILE *file = std::fopen("in.elf", "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    make_scratch_dir();
    std::cout.rdbuf(&null_buffer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // Only here, not for the whole process: libFuzzer reads and writes its
    // corpus and artifacts by paths relative to where it was started.
    if (chdir(scratch_dir.c_str()) != 0) {
        std::abort();
    }
    write_input(data, size);
    const int result = dump_elf_file("in.elf");
    close_all_streams();
    if (open_stream_count() != 0) {
        std::abort();
    }
    // Nothing can stop a write in the scratch directory, so only these remain.
    if (result != 0 && result != ERR_READ_FILE && result != ERR_UNKNOWN_FORMAT) {
        std::abort();
    }
    const unsigned files = empty_current_dir();
    if (result == 0 && files != 2u * read_u16(data + 44) + 1) {
        std::abort();
    }
    if (fchdir(home_dir) != 0) {
        std::abort();
    }
    return 0;
}
