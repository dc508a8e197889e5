/*
 * Turns a 32-bit value into fixed-width hexadecimal text, and a program header type into its name
 * by table lookup.
 */
#include "report_format.h"

void format_address(std::uint32_t value, char (&text)[ADDRESS_TEXT_SIZE]) {
    static const char digits[] = "0123456789ABCDEF";
    text[0] = '0';
    text[1] = 'x';
    for (unsigned i = 0; i < 8; ++i) {
        // The lowest digit lands in text[9]: 0x2A puts A there and 2 in text[8].
        text[9 - i] = digits[(value >> (4 * i)) & 0xF];
    }
    text[10] = '\0';
}

const char *segment_type_name(std::uint32_t type) {
    static const char *const names[] = {"null", "load",  "dynamic", "interp",
                                        "note", "shlib", "phdr"};
    return type < sizeof names / sizeof names[0] ? names[type] : nullptr;
}
