// Console text: everything goes to standard output, one formatted print per piece.
#pragma once

// Prints one piece and flushes it, so a piece without a newline stands on the
// screen while the work it announces runs.
[[gnu::format(printf, 1, 2)]] void say(const char *format, ...);
