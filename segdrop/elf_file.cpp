#include "elf_layout.h"
#include "errors.h"
#include "file_streams.h"

#include <iostream>

namespace {
char input_buffer[INPUT_BUFFER_SIZE];

bool has_elf_magic(const unsigned char *header) {
    return header[0] == 0x7F && header[1] == 'E' && header[2] == 'L' && header[3] == 'F';
}

void print_header_report(const unsigned char *header) {
    std::cout << "elf header:" << std::endl;
    std::cout << "  type:    " << read_u16(header + 16) << std::endl;
    std::cout << "  machine: " << read_u16(header + 18) << std::endl;
    std::cout << "  version: " << read_u32(header + 20) << std::endl;
    std::cout << "  num ph:  " << read_u16(header + 44) << std::endl;
    std::cout << "  num sh:  " << read_u16(header + 48) << std::endl;
    std::cout << std::endl;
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
        return ERR_READ_FILE;
    }
    if (!has_elf_magic(header)) {
        return ERR_UNKNOWN_FORMAT;
    }
    print_header_report(header);

    const std::uint32_t entry = read_u32(header + 24);
    const std::uint32_t table = read_u32(header + 28);
    const std::uint32_t stride = read_u16(header + 42);
    const std::uint32_t count = read_u16(header + 44);
    for (std::uint32_t index = 0; index < count; ++index) {
        int result = export_segment(input, table + index * stride, index, entry);
        if (result < 0) {
            return result;
        }
    }
    close_stream(input);
    return 0;
}
