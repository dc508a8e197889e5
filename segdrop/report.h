// Every line of the report on standard output. The status line that ends a
// run, on standard error, stays with the words of the codes in messages.cpp.
#pragma once

#include "elf_layout.h"

#include <cstdint>

// "0x" and eight upper-case hex digits, with the terminating zero.
constexpr unsigned ADDRESS_TEXT_SIZE = 11;

void format_address(std::uint32_t value, char (&text)[ADDRESS_TEXT_SIZE]);

// Name of a program header type, or nullptr for a type without one.
const char *segment_type_name(std::uint32_t type);

// The empty line between the banner and the report.
void print_report_start();

void print_elf_header(const ElfHeader &header);

// The block of one program header, up to the empty line before its files.
void print_program_header(std::uint32_t index, const ProgramHeader &ph);

// The line announcing a file that is about to be written.
void print_include_name(const char *name);
void print_data_file_name(const char *name);

// The empty line after a program header whose files were both written.
void print_segment_end();
