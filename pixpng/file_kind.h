// Whether an open file is a regular one, whose size is known before it is
// read (a pipe or a device tells none): each platform asks differently.
#pragma once

#include <cstdio>

bool is_regular_file(std::FILE *file);
