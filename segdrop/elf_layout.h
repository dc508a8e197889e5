// The parts of the ELF32 layout that segdrop reads. Fields are taken as
// little-endian whatever the file declares.
#pragma once

#include <cstdint>

constexpr unsigned ELF_HEADER_SIZE = 52;
constexpr unsigned PROGRAM_HEADER_SIZE = 32;

// The bytes of e_ident that say how the file is laid out, and the values
// that segdrop does not read as declared.
constexpr unsigned ELF_CLASS_BYTE = 4;
constexpr unsigned ELF_DATA_BYTE = 5;
constexpr unsigned char ELF_CLASS_64 = 2;
constexpr unsigned char ELF_DATA_BIG_ENDIAN = 2;

inline std::uint16_t read_u16(const unsigned char *bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

inline std::uint32_t read_u32(const unsigned char *bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// The fields of the file header that segdrop reports or follows.
struct ElfHeader {
    std::uint16_t type;
    std::uint16_t machine;
    std::uint32_t version;
    std::uint32_t entry;
    std::uint32_t phoff;
    std::uint16_t phentsize;
    std::uint16_t phnum;
    std::uint16_t shnum;
};

inline ElfHeader decode_elf_header(const unsigned char *bytes) {
    return ElfHeader{read_u16(bytes + 16), read_u16(bytes + 18), read_u32(bytes + 20),
                     read_u32(bytes + 24), read_u32(bytes + 28), read_u16(bytes + 42),
                     read_u16(bytes + 44), read_u16(bytes + 48)};
}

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

inline ProgramHeader decode_program_header(const unsigned char *record) {
    return ProgramHeader{read_u32(record),      read_u32(record + 4),  read_u32(record + 8),
                         read_u32(record + 12), read_u32(record + 16), read_u32(record + 20),
                         read_u32(record + 24), read_u32(record + 28)};
}
