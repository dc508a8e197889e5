// The parts of the ELF32 layout that segdrop reads. Fields are taken as
// little-endian whatever the file declares.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr unsigned ELF_HEADER_SIZE = 52;
constexpr unsigned PROGRAM_HEADER_SIZE = 32;
constexpr unsigned COPY_CHUNK_SIZE = 4096;
// stdio buffers of the input and of each .bin output. The default of a few KiB
// costs a system call per chunk, which dominates a large segment's copy. The
// input's is smaller, since every seek outside it refills it.
constexpr unsigned INPUT_BUFFER_SIZE = 64 * 1024;
constexpr unsigned OUTPUT_BUFFER_SIZE = 256 * 1024;

inline std::uint16_t read_u16(const unsigned char *bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

inline std::uint32_t read_u32(const unsigned char *bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Reads the ELF file at path, prints its report and exports every program
// header. Returns 0 or the first negative error code; on failure it may leave
// streams open for close_all_streams().
int dump_elf_file(const char *path);

// Reports one program header and writes its prog%04u.inc and prog%04u.bin.
int export_segment(std::FILE *input, std::uint32_t position, std::uint32_t index,
                   std::uint32_t entry);
