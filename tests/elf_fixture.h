// Builds small ELF32 files byte by byte for the segdrop tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct FixturePhdr {
    std::uint32_t type, offset, vaddr, paddr, filesz, memsz, flags, align;
};

inline std::string le16(std::uint32_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

inline std::string le32(std::uint32_t v) {
    return le16(v & 0xFFFF) + le16(v >> 16);
}

struct FixtureHeader {
    std::uint32_t entry = 0x08048000;
    std::uint32_t phoff = 52;
    std::uint32_t phentsize = 32;
    std::uint32_t phnum = 0;
    std::uint32_t shnum = 0;
    std::uint32_t type = 2;
    std::uint32_t machine = 3;
    std::uint32_t version = 1;
};

// The 52-byte file header.
inline std::string elf_header(const FixtureHeader &h) {
    std::string bytes = "\x7f"
                        "ELF";
    bytes += std::string("\x01\x01\x01", 3) + std::string(9, '\0');
    bytes += le16(h.type) + le16(h.machine) + le32(h.version) + le32(h.entry) + le32(h.phoff);
    bytes += le32(0) + le32(0) + le16(52) + le16(h.phentsize) + le16(h.phnum) + le16(40);
    bytes += le16(h.shnum) + le16(0);
    return bytes;
}

inline std::string phdr_bytes(const FixturePhdr &p) {
    return le32(p.type) + le32(p.offset) + le32(p.vaddr) + le32(p.paddr) + le32(p.filesz) +
           le32(p.memsz) + le32(p.flags) + le32(p.align);
}

// A file header, its program headers right after it, then the payload.
inline std::string elf_file(FixtureHeader h, const std::vector<FixturePhdr> &phdrs,
                            const std::string &payload = "") {
    h.phnum = static_cast<std::uint32_t>(phdrs.size());
    std::string bytes = elf_header(h);
    for (const FixturePhdr &p : phdrs) {
        bytes += phdr_bytes(p);
    }
    return bytes + payload;
}

// Bytes 0, 1, 2, ... wrapping at 251 so that a misplaced block shows.
inline std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(i % 251);
    }
    return bytes;
}

// The name segdrop gives a file of program header index: prog%04u.inc or .bin.
inline std::string name_of(unsigned index, const char *suffix) {
    char text[32];
    std::snprintf(text, sizeof text, "prog%04u.%s", index, suffix);
    return text;
}
