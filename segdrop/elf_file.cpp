#include "elf_layout.h"
#include "errors.h"
#include "file_streams.h"
#include "report.h"
#include "segdrop.h"

namespace {
// The input's stdio buffer. The default of a few KiB costs a system call per
// chunk of a large segment's copy; it is smaller than the outputs' buffer,
// since every seek outside it refills it.
constexpr unsigned INPUT_BUFFER_SIZE = 64 * 1024;
char input_buffer[INPUT_BUFFER_SIZE];

bool has_elf_magic(const unsigned char *header) {
    return header[0] == 0x7F && header[1] == 'E' && header[2] == 'L' && header[3] == 'F';
}

} // namespace

int dump_elf_file(const char *path) {
    forget_inputs();
    std::FILE *input = open_stream(path, "rb");
    if (input == nullptr) {
        return ERR_READ_FILE;
    }
    std::setvbuf(input, input_buffer, _IOFBF, sizeof input_buffer);
    unsigned char header[ELF_HEADER_SIZE];
    if (std::fread(header, ELF_HEADER_SIZE, 1, input) != 1) {
        note_read_failure(input);
        return ERR_READ_FILE;
    }
    if (!has_elf_magic(header)) {
        return ERR_UNKNOWN_FORMAT;
    }
    // Read as the 32-bit little-endian layout all the same; the user is told.
    if (header[ELF_CLASS_BYTE] == ELF_CLASS_64) {
        print_warning(path, "a 64-bit ELF file, read with the 32-bit layout");
    }
    if (header[ELF_DATA_BYTE] == ELF_DATA_BIG_ENDIAN) {
        print_warning(path, "a big-endian ELF file, read as little-endian");
    }
    const ElfHeader fields = decode_elf_header(header);
    print_elf_header(fields);

    const std::uint32_t stride = fields.phentsize;
    for (std::uint32_t index = 0; index < fields.phnum; ++index) {
        int result = export_segment(input, fields.phoff + index * stride, index, fields.entry);
        if (result < 0) {
            return result;
        }
    }
    close_stream(input);
    return 0;
}
