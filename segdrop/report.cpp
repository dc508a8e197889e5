/*
 * Writes the report to standard output, one block for the file header and one for each program
 * header. Lines end in std::endl and so are flushed at once: the name of an output file is shown
 * before the file is opened, even if that then fails. Hexadecimal values are made into text by
 * format_address, so std::cout stays in decimal throughout.
 */
#include "report.h"

#include <iostream>

namespace {
void print_address_line(const char *label, std::uint32_t value) {
    char text[ADDRESS_TEXT_SIZE];
    format_address(value, text);
    std::cout << label << text << std::endl;
}

void print_type_line(std::uint32_t type) {
    // Type 1 prints as "load"; a type past the table, say 0x70000001, prints as "unknown
    // (0x70000001)".
    if (const char *name = segment_type_name(type)) {
        std::cout << "  type:   " << name << std::endl;
    } else {
        char text[ADDRESS_TEXT_SIZE];
        format_address(type, text);
        std::cout << "  type:   unknown (" << text << ")" << std::endl;
    }
}
} // namespace

void format_address(std::uint32_t value, char (&text)[ADDRESS_TEXT_SIZE]) {
    static const char digits[] = "0123456789ABCDEF";
    text[0] = '0';
    text[1] = 'x';
    for (unsigned i = 0; i < 8; ++i) {
        // Fills from the right, four bits a digit, and keeps leading zeros. For 0x08048000, i = 3
        // shifts by 12, gets 8 and stores it in text[6].
        text[9 - i] = digits[(value >> (4 * i)) & 0xF];
    }
    text[10] = '\0';
}

const char *segment_type_name(std::uint32_t type) {
    static const char *const names[] = {"null", "load",  "dynamic", "interp",
                                        "note", "shlib", "phdr"};
    // The type itself is the index, so the order of the names matters. Types 0 to 6 have one; from
    // 7 on the result is nullptr.
    return type < sizeof names / sizeof names[0] ? names[type] : nullptr;
}

void print_report_start() {
    std::cout << std::endl;
}

void print_elf_header(const ElfHeader &header) {
    std::cout << "elf header:" << std::endl;
    std::cout << "  type:    " << header.type << std::endl;
    std::cout << "  machine: " << header.machine << std::endl;
    std::cout << "  version: " << header.version << std::endl;
    std::cout << "  num ph:  " << header.phnum << std::endl;
    std::cout << "  num sh:  " << header.shnum << std::endl;
    std::cout << std::endl;
}

void print_program_header(std::uint32_t index, const ProgramHeader &ph) {
    std::cout << "program header #" << index << ":" << std::endl;
    print_type_line(ph.type);
    print_address_line("  vaddr:  ", ph.vaddr);
    print_address_line("  paddr:  ", ph.paddr);
    std::cout << "  filesz: " << ph.filesz << std::endl;
    std::cout << "  memsz:  " << ph.memsz << std::endl;
    // A bit mask shown in decimal: read (4) with execute (1) prints 5.
    std::cout << "  flags:  " << ph.flags << std::endl;
    std::cout << "  align:  " << ph.align << std::endl;
    std::cout << std::endl;
}

void print_include_name(const char *name) {
    std::cout << "  write include: \"" << name << "\"" << std::endl;
}

void print_data_file_name(const char *name) {
    std::cout << "  write file: \"" << name << "\"" << std::endl;
}

void print_segment_end() {
    std::cout << std::endl;
}
