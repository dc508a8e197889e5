#include "file_streams.h"

#include "platform.h"

#include <cerrno>
#include <csignal>
#include <cstring>

namespace {
// Copies a name, cut to what a path of the system can hold.
void copy_name(char (&to)[PATH_SIZE], const char *from) {
    std::strncpy(to, from, PATH_SIZE - 1);
    to[PATH_SIZE - 1] = '\0';
}

struct Failure {
    bool noted;
    int error;        // errno, when text is null
    const char *text; // a reason of ours
    char name[PATH_SIZE];
    char reason[PATH_SIZE + 64];
};
Failure failure;

void note(const char *name, int error, const char *text = nullptr) {
    if (failure.noted) {
        return;
    }
    failure.noted = true;
    failure.error = error != 0 ? error : EIO;
    failure.text = text;
    copy_name(failure.name, name);
}

// A run of any program holds at most three files at once besides its outputs.
constexpr unsigned STREAM_SLOTS = 8;
struct StreamRecord {
    std::FILE *stream;
    char name[PATH_SIZE];
};
StreamRecord recorded_streams[STREAM_SLOTS];

// The files the run has read from, kept after they are closed: pixfuse opens
// its CLUT file once both inputs are closed. A run has at most two; a process
// that runs many (a test) forgets them between runs, and should it not, the
// oldest make room.
constexpr unsigned INPUT_SLOTS = 8;
struct InputRecord {
    FileIdentity identity;
    char name[PATH_SIZE];
};
InputRecord input_files[INPUT_SLOTS];
unsigned input_count = 0;

// A run has at most two outputs at once: pixfuse's pixel file and CLUT file,
// or pixpng's pair of raw files.
constexpr unsigned OUTPUT_SLOTS = 4;
constexpr sig_atomic_t FREE = 0;
constexpr sig_atomic_t OPEN = 1;
constexpr sig_atomic_t FINISHED = 2; // closed, waiting under its temporary name
struct OutputRecord {
    // Read by the signal handler; changed only while the signals wait.
    volatile sig_atomic_t state;
    bool standard; // standard output: flushed, never closed
    std::FILE *stream;
    char name[PATH_SIZE];
    PendingFile file;
};
OutputRecord outputs[OUTPUT_SLOTS];

char temporary_prefix[16] = ".output-";

void remember_input(std::FILE *stream, const char *name) {
    FileIdentity identity;
    if (identity_of_stream(stream, identity)) {
        InputRecord &record = input_files[input_count % INPUT_SLOTS];
        record.identity = identity;
        copy_name(record.name, name);
        ++input_count;
    }
}

// The input that name leads to, or nullptr.
const char *input_behind(const char *name) {
    FileIdentity identity;
    if (!identity_of_name(name, identity)) {
        return nullptr;
    }
    const unsigned known = input_count < INPUT_SLOTS ? input_count : INPUT_SLOTS;
    for (unsigned i = 0; i < known; ++i) {
        if (same_file(input_files[i].identity, identity)) {
            return input_files[i].name;
        }
    }
    return nullptr;
}

// Refuses an output that would replace or empty an input; true when refused.
bool refused_as_input(const char *name) {
    const char *input = input_behind(name);
    if (input == nullptr) {
        return false;
    }
    if (!failure.noted) {
        std::snprintf(failure.reason, sizeof failure.reason,
                      "is the input %s, which it would replace", input);
        note(name, 0, failure.reason);
    }
    return true;
}

bool writes(const char *mode) {
    return mode[0] == 'w' || mode[0] == 'a';
}

StreamRecord *record_of(std::FILE *stream) {
    for (StreamRecord &slot : recorded_streams) {
        if (slot.stream == stream) {
            return &slot;
        }
    }
    return nullptr;
}

OutputRecord *output_of(std::FILE *stream) {
    for (OutputRecord &slot : outputs) {
        if (slot.state == OPEN && slot.stream == stream) {
            return &slot;
        }
    }
    return nullptr;
}

const char *name_of(std::FILE *stream) {
    if (const StreamRecord *record = record_of(stream)) {
        return record->name;
    }
    if (const OutputRecord *output = output_of(stream)) {
        return output->name;
    }
    return "?";
}

// The checked close: some C runtimes report success from fclose after a
// failed final flush, so the flush and the error flag are tested on their
// own first. errno is left by the call that failed, 0 if none set it.
int checked_close(std::FILE *stream) {
    errno = 0;
    const int flushed = std::fflush(stream);
    const int error = errno;
    const int failed = std::ferror(stream);
    const int closed = std::fclose(stream);
    if (flushed == 0 && failed == 0 && closed == 0) {
        return 0;
    }
    if (error != 0) {
        errno = error;
    }
    return -1;
}

// The signal handler's clean-up: only calls that are safe there.
void remove_temporary_files() {
    for (const OutputRecord &slot : outputs) {
        if (slot.state != FREE) {
            remove_pending(slot.file);
        }
    }
}

// Lets the slot go; the signals are held and the stream is closed.
void free_slot(OutputRecord &slot) {
    release_pending(slot.file);
    slot.stream = nullptr;
    slot.standard = false;
    slot.state = FREE;
}

// Removes the temporary file and frees the slot; the stream is closed.
void drop(OutputRecord &slot) {
    hold_termination_signals();
    remove_pending(slot.file);
    free_slot(slot);
    release_termination_signals();
}

OutputRecord *valid_output(int output) {
    if (output < 0 || output >= static_cast<int>(OUTPUT_SLOTS) || outputs[output].state == FREE) {
        return nullptr;
    }
    return &outputs[output];
}
} // namespace

std::FILE *open_stream(const char *name, const char *mode) {
    // Opening for writing empties the file, so an input must not be opened so.
    if (writes(mode) && refused_as_input(name)) {
        return nullptr;
    }
    for (StreamRecord &slot : recorded_streams) {
        if (slot.stream == nullptr) {
            slot.stream = std::fopen(name, mode);
            if (slot.stream == nullptr) {
                note(name, errno);
                return nullptr;
            }
            copy_name(slot.name, name);
            if (!writes(mode)) {
                remember_input(slot.stream, name);
            }
            return slot.stream;
        }
    }
    note(name, EMFILE);
    return nullptr;
}

void forget_inputs() {
    input_count = 0;
    forget_failure();
}

int close_stream(std::FILE *stream) {
    if (StreamRecord *record = record_of(stream)) {
        record->stream = nullptr;
        if (checked_close(stream) != 0) {
            note(record->name, errno);
            return -1;
        }
        return 0;
    }
    return checked_close(stream);
}

void close_all_streams() {
    for (StreamRecord &slot : recorded_streams) {
        if (slot.stream != nullptr) {
            std::fclose(slot.stream);
            slot.stream = nullptr;
        }
    }
    for (int i = 0; i < static_cast<int>(OUTPUT_SLOTS); ++i) {
        discard_output(i);
    }
}

unsigned open_stream_count() {
    unsigned count = 0;
    for (const StreamRecord &slot : recorded_streams) {
        count += slot.stream != nullptr;
    }
    for (const OutputRecord &slot : outputs) {
        count += slot.state == OPEN;
    }
    return count;
}

void name_temporary_files(const char *program) {
    std::snprintf(temporary_prefix, sizeof temporary_prefix, ".%.7s-", program);
}

std::FILE *open_output(const char *name) {
    if (refused_as_input(name)) {
        return nullptr;
    }
    for (OutputRecord &slot : outputs) {
        if (slot.state != FREE) {
            continue;
        }
        on_termination_signals(remove_temporary_files);
        hold_termination_signals();
        std::FILE *stream = open_pending(name, temporary_prefix, slot.file);
        const int error = errno;
        if (stream != nullptr) {
            slot.stream = stream;
            slot.standard = false;
            copy_name(slot.name, name);
            slot.state = OPEN;
        }
        release_termination_signals();
        if (stream == nullptr) {
            note(name, error);
        }
        return stream;
    }
    note(name, EMFILE);
    return nullptr;
}

std::FILE *open_standard_output() {
    for (OutputRecord &slot : outputs) {
        if (slot.state == FREE) {
            set_binary_mode(stdout);
            slot.file.folder = -1;
            slot.file.temp_name[0] = '\0';
            slot.stream = stdout;
            slot.standard = true;
            copy_name(slot.name, "standard output");
            slot.state = OPEN;
            return stdout;
        }
    }
    note("standard output", EMFILE);
    return nullptr;
}

int output_number(std::FILE *stream) {
    const OutputRecord *slot = output_of(stream);
    return slot == nullptr ? -1 : static_cast<int>(slot - outputs);
}

int finish_output(std::FILE *stream) {
    OutputRecord *slot = output_of(stream);
    if (slot == nullptr) {
        return close_stream(stream);
    }
    int result = 0;
    if (slot->standard) {
        errno = 0;
        result = std::fflush(stream) == 0 && std::ferror(stream) == 0 ? 0 : -1;
    } else {
        result = checked_close(stream);
    }
    slot->stream = nullptr;
    if (result != 0) {
        note(slot->name, errno);
        drop(*slot);
        return -1;
    }
    slot->state = FINISHED;
    return 0;
}

int commit_output(int output) {
    OutputRecord *slot = valid_output(output);
    if (slot == nullptr) {
        return 0;
    }
    if (slot->state == OPEN && finish_output(slot->stream) != 0) {
        return -1;
    }
    if (written_in_place(slot->file)) {
        drop(*slot);
        return 0;
    }
    hold_termination_signals();
    const bool renamed = rename_pending(slot->file);
    const int error = errno;
    if (!renamed) {
        remove_pending(slot->file);
    }
    free_slot(*slot);
    release_termination_signals();
    if (!renamed) {
        note(slot->name, error);
    }
    return renamed ? 0 : -1;
}

int close_output(std::FILE *stream) {
    const int output = output_number(stream);
    if (finish_output(stream) != 0) {
        return -1;
    }
    return commit_output(output);
}

void discard_output(int output) {
    OutputRecord *slot = valid_output(output);
    if (slot == nullptr) {
        return;
    }
    if (slot->state == OPEN && !slot->standard) {
        // What an output written in place still buffers goes out, as any
        // close-all writes it; a temporary file is removed anyway.
        std::fclose(slot->stream);
    }
    drop(*slot);
}

void note_read_failure(std::FILE *stream) {
    const int error = errno;
    if (std::ferror(stream)) {
        note(name_of(stream), error);
    } else {
        note(name_of(stream), 0, "unexpected end of file");
    }
}

void note_write_failure(std::FILE *stream) {
    note(name_of(stream), errno);
}

void forget_failure() {
    failure.noted = false;
}

const char *failed_file() {
    return failure.noted ? failure.name : nullptr;
}

const char *failure_reason() {
    if (!failure.noted) {
        return nullptr;
    }
    return failure.text != nullptr ? failure.text : std::strerror(failure.error);
}
