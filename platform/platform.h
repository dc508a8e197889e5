// What each platform does in its own way, behind one set of calls: the
// guard of the standard descriptors, the seek past 2 GiB, which file a name
// or a stream stands for, outputs written under a unique temporary name and
// renamed over their final name, the clean-up on a termination signal, and
// the error beep. Each call has a POSIX and a Windows file of one name.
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

// An output while it is written: a file of a short name of its own in the
// folder of the file it will replace, until it takes that file's name.
struct PendingFile {
    int folder;                 // POSIX: a descriptor of that folder, -1 when none
    char final_name[PATH_SIZE]; // POSIX: the name in the folder; Windows: the path
    char temp_name[PATH_SIZE];  // the same for the temporary file; "" in place
};

// Opens the output name for binary writing. An existing file there that is
// not a regular file (a device, a FIFO, a terminal, or a link to one) is
// written in place, with temp_name empty. Otherwise a new file, named prefix
// and six random characters, is created in the folder of the file the name
// leads to (symbolic links are followed, so the link stays), with the
// permission bits of the file it will replace; a file of that name that may
// not be written, a folder, or a folder where no file can be made is refused.
// Null with errno set; nothing is left to release then.
std::FILE *open_pending(const char *name, const char *prefix, PendingFile &file);

bool written_in_place(const PendingFile &file);

// Gives the closed temporary file its final name, replacing the file of that
// name. false with errno set.
bool rename_pending(const PendingFile &file);

// Removes the temporary file; safe in a signal handler.
void remove_pending(const PendingFile &file);

// Lets go of the folder; the record then holds nothing.
void release_pending(PendingFile &file);

// From the first call on, SIGINT, SIGTERM and SIGHUP (Ctrl+C and Ctrl+Break
// on Windows) run clean_up, which may use only calls that are safe in a
// signal handler, and then end the process by the same signal.
void on_termination_signals(void (*clean_up)());

// Between these two calls the signals above wait, so that the handler never
// sees a record half made.
void hold_termination_signals();
void release_termination_signals();

// Binary writes on a standard stream: no CR before each LF on Windows.
void set_binary_mode(std::FILE *stream);

bool is_directory(const char *path);

// The size of the open file, or -1 with errno set.
std::int64_t file_size(std::FILE *file);

// Whether an open file is a regular one, whose size is known before it is
// read; a pipe or a device tells none.
bool is_regular_file(std::FILE *file);

// The platform's error alert. Never waits for the sound and reports nothing.
void error_beep();
