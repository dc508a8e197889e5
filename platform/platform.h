// What each platform does in its own way, behind one set of calls: the
// guard of the standard descriptors, the seek past 2 GiB, which file a name
// or a stream stands for, new files of unique names, the replacing rename,
// and the error beep. Each call has a POSIX and a Windows file of one name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Ignores broken pipes, so that a console write into a closed pipe fails like
// any other console write, and opens each closed standard descriptor on the
// null device. False when a closed descriptor could not be filled. Called
// before a program writes or opens anything: a standard descriptor left
// closed would make a text of the run land in the first file it opens.
bool guard_standard_streams();

// Seeks to an unsigned 32-bit position from the start; 0 on success.
int seek_from_start(std::FILE *stream, std::uint32_t position);

struct FileIdentity {
    std::uint64_t volume; // device, or volume serial number
    std::uint64_t index;  // inode, or file index
};

// False when the stream's file cannot be told.
bool identity_of_stream(std::FILE *stream, FileIdentity &identity);

// False when no file of that name exists or it cannot be told.
bool identity_of_name(const char *name, FileIdentity &identity);

inline bool same_file(const FileIdentity &a, const FileIdentity &b) {
    return a.volume == b.volume && a.index == b.index;
}

// The longest path the system takes, with its terminating zero.
constexpr std::size_t PATH_SIZE = 4096;

// Creates a new file of a name that no other file has, beside final_name (in
// its folder), open for binary writing. Returns null with errno set on
// failure; temp_name (PATH_SIZE bytes) receives the name.
std::FILE *create_unique_beside(const char *final_name, char *temp_name);

// Renames from to to, replacing a file of that name. false with errno set.
bool replace_file(const char *from, const char *to);

bool is_directory(const char *path);

// The size of the open file, or -1 with errno set.
std::int64_t file_size(std::FILE *file);

// The platform's error alert. Never waits for the sound and reports nothing.
void error_beep();
