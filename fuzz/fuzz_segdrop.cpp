// libFuzzer target: one whole segdrop run with the input bytes as the ELF file,
// in a scratch directory that is emptied after every input.
#include "elf_layout.h"
#include "errors.h"
#include "file_streams.h"
#include "scratch_dir.h"
#include "segdrop.h"

#include <cstdint>
#include <iostream>
#include <streambuf>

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
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    make_scratch_dir("fuzz_segdrop");
    std::cout.rdbuf(&null_buffer);
    // And the warnings of 64-bit and big-endian files.
    std::cerr.rdbuf(&null_buffer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    enter_scratch_dir();
    write_bytes("in.elf", data, size);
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
    leave_scratch_dir();
    return 0;
}
