// The whole run of segdrop, from the banner to the status line.
#pragma once

// Returns the exit status: 0, -1 for a wrong argument count, or the run's code.
int run_segdrop(int argc, char **argv);
