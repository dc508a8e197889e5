// What segdrop's main runs: the dump of one ELF file, one program header at a time.
#pragma once

#include <cstdint>
#include <cstdio>

// Reads the ELF file at path, prints its report and exports every program
// header. Returns 0 or the first negative error code; on failure it may leave
// streams open for close_all_streams().
int dump_elf_file(const char *path);

// Reports one program header and writes its prog%04u.inc and prog%04u.bin.
int export_segment(std::FILE *input, std::uint32_t position, std::uint32_t index,
                   std::uint32_t entry);
