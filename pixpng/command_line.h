// The command line of pixpng: help, version, the two commands, exit statuses.
#pragma once

#include <ostream>

// 0 on success, 1 after a failure, 2 after a usage error.
int run_pixpng(int argc, char **argv);

// The same on given streams, for tests.
int run_pixpng(int argc, char **argv, std::ostream &out, std::ostream &err);
