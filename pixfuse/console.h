// Console text: everything but the reason lines goes to standard output, one
// formatted print per piece.
#pragma once

// Before the first piece: standard output takes a whole line at once.
void hold_console_lines();

// Prints one piece. The pieces of a line are held until the piece that ends
// it, and the whole line is then written at once, so that runs started
// together (make -j) never mix inside a line.
[[gnu::format(printf, 1, 2)]] void say(const char *format, ...);

// The line "pixfuse: NAME: REASON" on standard error, in one write.
void say_reason(const char *name, const char *reason);
