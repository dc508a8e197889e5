/*
 * Writes an output in steps that the caller takes in order: write as often as needed, finish to
 * close the stream, commit to put the result in place. number_ identifies the output to the shared
 * layer after the stream is gone, and the destructor uses it to discard what was not committed.
 * Older failures noted by the layer are forgotten before a new one is reported, so that fail gives
 * the right reason.
 */
#include "output_file.h"

#include "file_streams.h"
#include "messages.h"
#include "platform.h"

#include <cerrno>
#include <utility>

OutputFile::OutputFile(std::string final_name) : final_name_(std::move(final_name)) {
    name_temporary_files("pixpng");
    forget_failure();
    file_ = open_output(final_name_.c_str());
    if (file_ == nullptr) {
        fail();
    }
    number_ = output_number(file_);
}

OutputFile::OutputFile(ToStandardOutput) : final_name_("standard output") {
    forget_failure();
    file_ = open_standard_output();
    if (file_ == nullptr) {
        fail();
    }
    number_ = output_number(file_);
}

OutputFile::~OutputFile() {
    if (!committed_) {
        discard_output(number_);
    }
}

void OutputFile::fail() {
    const char *reason = failure_reason();
    throw Failure(final_name_, reason != nullptr ? reason : system_reason(EIO));
}

void OutputFile::write(const void *bytes, std::size_t size) {
    if (size != 0 && std::fwrite(bytes, 1, size, file_) != size) {
        forget_failure();
        note_write_failure(file_);
        fail();
    }
}

void OutputFile::finish() {
    forget_failure();
    // file_ is null from here on, whatever the result, so no write may follow.
    const int result = finish_output(std::exchange(file_, nullptr));
    if (result != 0) {
        committed_ = true; // the layer has removed the temporary file
        fail();
    }
}

void OutputFile::commit() {
    forget_failure();
    // Set before the attempt, so the destructor does not discard the output after a failed commit
    // either.
    committed_ = true;
    if (commit_output(number_) != 0) {
        fail();
    }
}

void refuse_same_file(const std::string &output, const std::string &input) {
    FileIdentity written;
    FileIdentity read;
    // Files are compared by identity, so two spellings of one path are caught; a name that yields
    // no identity passes.
    if (identity_of_name(output.c_str(), written) && identity_of_name(input.c_str(), read) &&
        same_file(written, read)) {
        throw Failure(output, "is the input " + input + ", which it would replace");
    }
}

bool is_directory(const std::string &path) {
    return is_directory(path.c_str());
}
