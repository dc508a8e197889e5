// One whole run of pixfuse: command line, conversion, summary, CLUT file.
#pragma once

// Returns the exit status: 0 after a complete conversion, -1 on any failure.
int run_pixfuse(int argc, char **argv);
