// Text forms used by the console report.
#pragma once

#include <cstdint>

// "0x" and eight upper-case hex digits, with the terminating zero.
constexpr unsigned ADDRESS_TEXT_SIZE = 11;

void format_address(std::uint32_t value, char (&text)[ADDRESS_TEXT_SIZE]);

// Name of a program header type, or nullptr for a type without one.
const char *segment_type_name(std::uint32_t type);
