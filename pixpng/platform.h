// The few file operations that each platform names differently.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Creates a new file of a name that no other file has, beside final_name (in
// its folder), open for binary writing. Returns null with errno set on failure;
// temp_name receives the name.
std::FILE *create_unique_beside(const std::string &final_name, std::string &temp_name);

// Renames from to to, replacing a file of that name. false with errno set.
bool replace_file(const std::string &from, const std::string &to);

bool is_directory(const std::string &path);

// The size of the open file, or -1 with errno set.
std::int64_t file_size(std::FILE *file);
