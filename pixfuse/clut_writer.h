// Writes the colour table as the CLUT file of the indexed modes.
#pragma once

#include <cstdio>

// Writes one 4-byte RGBA record per table position: entry order in the 4-bit
// mode, block order in the 8-bit mode. Returns the number of records written,
// zero records included, or -1 for another mode or a record the stream refused.
// The stream stays open.
int write_clut(std::FILE *stream);
