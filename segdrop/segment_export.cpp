#include "elf_layout.h"
#include "errors.h"
#include "file_streams.h"
#include "platform.h"
#include "report.h"
#include "segdrop.h"

namespace {
constexpr unsigned NAME_BUFFER_SIZE = 260;
constexpr unsigned COPY_CHUNK_SIZE = 4096;
// The stdio buffer of each .bin output. The default of a few KiB costs a
// system call per chunk, which dominates a large segment's copy.
constexpr unsigned OUTPUT_BUFFER_SIZE = 256 * 1024;

// One .bin output is open at a time, so they all share this buffer.
char output_buffer[OUTPUT_BUFFER_SIZE];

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

// Copies size bytes from the input's position; the output stays open on
// failure, for the close-all to remove.
int copy_segment(std::FILE *input, std::FILE *out, std::uint32_t size) {
    unsigned char chunk[COPY_CHUNK_SIZE];
    std::uint32_t remaining = size;
    while (remaining > 0) {
        std::size_t wanted = remaining < COPY_CHUNK_SIZE ? remaining : COPY_CHUNK_SIZE;
        std::size_t got = std::fread(chunk, 1, wanted, input);
        if (got == 0) {
            note_read_failure(input);
            return ERR_READ_FILE;
        }
        if (std::fwrite(chunk, got, 1, out) != 1) {
            note_write_failure(out);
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
        note_read_failure(input);
        return ERR_READ_FILE;
    }
    if (std::fread(record, 1, PROGRAM_HEADER_SIZE, input) != PROGRAM_HEADER_SIZE) {
        note_read_failure(input);
        return ERR_READ_FILE;
    }
    const ProgramHeader ph = decode_program_header(record);
    print_program_header(index, ph);

    char name[NAME_BUFFER_SIZE];
    std::snprintf(name, sizeof name, "prog%04u.inc", unsigned{index});
    print_include_name(name);
    std::FILE *definitions = open_output(name);
    if (definitions == nullptr) {
        return ERR_WRITE_FILE;
    }
    if (write_definitions(definitions, index, entry, ph) != 0) {
        note_write_failure(definitions);
        return ERR_WRITE_FILE;
    }
    if (close_output(definitions) != 0) {
        return ERR_WRITE_FILE;
    }

    if (seek_from_start(input, ph.offset) != 0) {
        note_read_failure(input);
        return ERR_READ_FILE;
    }
    std::snprintf(name, sizeof name, "prog%04u.bin", unsigned{index});
    print_data_file_name(name);
    std::FILE *data = open_output(name);
    if (data == nullptr) {
        return ERR_WRITE_FILE;
    }
    std::setvbuf(data, output_buffer, _IOFBF, sizeof output_buffer);
    int copied = copy_segment(input, data, ph.filesz);
    if (copied != 0) {
        return copied;
    }
    if (close_output(data) != 0) {
        return ERR_WRITE_FILE;
    }
    print_segment_end();
    return 0;
}
