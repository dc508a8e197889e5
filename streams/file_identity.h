// Which file a name or an open stream stands for, whatever links lead to it,
// so that an output is never opened over one of the run's inputs.
#pragma once

#include <cstdint>
#include <cstdio>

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
