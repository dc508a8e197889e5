// The one seek segdrop makes, in each platform's 64-bit form.
#pragma once

#include <cstdint>
#include <cstdio>

// Seeks to an unsigned 32-bit position from the start; 0 on success.
int seek_from_start(std::FILE *stream, std::uint32_t position);
