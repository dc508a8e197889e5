#include "elf_layout.h"
#include "errors.h"
#include "file_streams.h"
#include "report_format.h"
#include "seek.h"

#include <iostream>

namespace {
constexpr unsigned NAME_BUFFER_SIZE = 260;

// One .bin output is open at a time, so they all share this buffer.
char output_buffer[OUTPUT_BUFFER_SIZE];

struct ProgramHeader {
    std::uint32_t type;
    std::uint32_t offset;
    std::uint32_t vaddr;
    std::uint32_t paddr;
    std::uint32_t filesz;
    std::uint32_t memsz;
    std::uint32_t flags;
    std::uint32_t align;
};

ProgramHeader decode_program_header(const unsigned char *record) {
    return ProgramHeader{read_u32(record),      read_u32(record + 4),  read_u32(record + 8),
                         read_u32(record + 12), read_u32(record + 16), read_u32(record + 20),
                         read_u32(record + 24), read_u32(record + 28)};
}

void print_address_line(const char *label, std::uint32_t value) {
    char text[ADDRESS_TEXT_SIZE];
    format_address(value, text);
    std::cout << label << text << std::endl;
}

void print_header_block(std::uint32_t index, const ProgramHeader &ph) {
    std::cout << "program header #" << index << ":" << std::endl;
    if (const char *name = segment_type_name(ph.type)) {
        std::cout << "  type:   " << name << std::endl;
    } else {
        char text[ADDRESS_TEXT_SIZE];
        format_address(ph.type, text);
        std::cout << "  type:   unknown (" << text << ")" << std::endl;
    }
    print_address_line("  vaddr:  ", ph.vaddr);
    print_address_line("  paddr:  ", ph.paddr);
    std::cout << "  filesz: " << ph.filesz << std::endl;
    std::cout << "  memsz:  " << ph.memsz << std::endl;
    std::cout << "  flags:  " << ph.flags << std::endl;
    std::cout << "  align:  " << ph.align << std::endl;
    std::cout << std::endl;
}

// The nine formatted writes of a definitions file; 0 when all of them took.
int write_definitions(std::FILE *out, unsigned index, unsigned entry, const ProgramHeader &ph) {
    int failed = 0;
    failed |= std::fprintf(out, "; definitions for \"prog%04u.bin\"\n\n", index) < 0;
    failed |= std::fprintf(out, "PH%u_ENTRY  EQU 0x0%X\n\n", index, entry) < 0;
    failed |= std::fprintf(out, "PH%u_TYPE   EQU %u\n", index, unsigned{ph.type}) < 0;
    failed |= std::fprintf(out, "PH%u_VADDR  EQU 0x0%X\n", index, unsigned{ph.vaddr}) < 0;
    failed |= std::fprintf(out, "PH%u_PADDR  EQU 0x0%X\n", index, unsigned{ph.paddr}) < 0;
    failed |= std::fprintf(out, "PH%u_FILESZ EQU %u\n", index, unsigned{ph.filesz}) < 0;
    failed |= std::fprintf(out, "PH%u_MEMSZ  EQU %u\n", index, unsigned{ph.memsz}) < 0;
    failed |= std::fprintf(out, "PH%u_FLAGS  EQU %u\n", index, unsigned{ph.flags}) < 0;
    failed |= std::fprintf(out, "PH%u_ALIGN  EQU %u\n", index, unsigned{ph.align}) < 0;
    return failed ? -1 : 0;
}

// Copies size bytes from the input's position; the output stays open on failure.
int copy_segment(std::FILE *input, std::FILE *out, std::uint32_t size) {
    unsigned char chunk[COPY_CHUNK_SIZE];
    std::uint32_t remaining = size;
    while (remaining > 0) {
        std::size_t wanted = remaining < COPY_CHUNK_SIZE ? remaining : COPY_CHUNK_SIZE;
        std::size_t got = std::fread(chunk, 1, wanted, input);
        if (got == 0) {
            return ERR_READ_FILE;
        }
        if (std::fwrite(chunk, got, 1, out) != 1) {
            return ERR_WRITE_FILE;
        }
        remaining -= static_cast<std::uint32_t>(got);
    }
    return 0;
}
} // namespace

int export_segment(std::FILE *input, std::uint32_t position, std::uint32_t index,
                   std::uint32_t entry) {
    unsigned char record[PROGRAM_HEADER_SIZE];
    if (seek_from_start(input, position) != 0) {
        return ERR_READ_FILE;
    }
    if (std::fread(record, 1, PROGRAM_HEADER_SIZE, input) != PROGRAM_HEADER_SIZE) {
        return ERR_READ_FILE;
    }
    const ProgramHeader ph = decode_program_header(record);
    print_header_block(index, ph);

    char name[NAME_BUFFER_SIZE];
    std::snprintf(name, sizeof name, "prog%04u.inc", unsigned{index});
    std::cout << "  write include: \"" << name << "\"" << std::endl;
    std::FILE *definitions = open_stream(name, "wb");
    if (definitions == nullptr) {
        return ERR_WRITE_FILE;
    }
    if (write_definitions(definitions, index, entry, ph) != 0) {
        return ERR_WRITE_FILE;
    }
    if (close_stream(definitions) != 0) {
        return ERR_WRITE_FILE;
    }

    if (seek_from_start(input, ph.offset) != 0) {
        return ERR_READ_FILE;
    }
    std::snprintf(name, sizeof name, "prog%04u.bin", unsigned{index});
    std::cout << "  write file: \"" << name << "\"" << std::endl;
    std::FILE *data = open_stream(name, "wb");
    if (data == nullptr) {
        return ERR_WRITE_FILE;
    }
    std::setvbuf(data, output_buffer, _IOFBF, sizeof output_buffer);
    int copied = copy_segment(input, data, ph.filesz);
    if (copied != 0) {
        return copied;
    }
    if (close_stream(data) != 0) {
        return ERR_WRITE_FILE;
    }
    std::cout << std::endl;
    return 0;
}
