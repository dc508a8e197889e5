#include "output_file.h"

#include "file_streams.h"
#include "messages.h"
#include "platform.h"

#include <cerrno>
#include <utility>

OutputFile::OutputFile(std::string final_name) : final_name_(std::move(final_name)) {
    if (is_directory(final_name_)) {
        throw Failure(final_name_, system_reason(EISDIR));
    }
    errno = 0;
    char temp_name[PATH_SIZE];
    file_ = create_unique_beside(final_name_.c_str(), temp_name);
    if (file_ != nullptr) {
        temp_name_ = temp_name;
    }
    if (file_ == nullptr) {
        throw Failure(final_name_, system_reason(errno != 0 ? errno : EIO));
    }
}

OutputFile::~OutputFile() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
    if (!committed_ && !temp_name_.empty()) {
        std::remove(temp_name_.c_str());
    }
}

void OutputFile::fail(int error) {
    throw Failure(final_name_, system_reason(error != 0 ? error : EIO));
}

void OutputFile::write(const void *bytes, std::size_t size) {
    errno = 0;
    if (size != 0 && std::fwrite(bytes, 1, size, file_) != size) {
        fail(errno);
    }
}

// The checked close of the other programs: the flush, the error flag and
// the close. errno is left by the call that failed.
void OutputFile::finish() {
    errno = 0;
    if (close_stream(std::exchange(file_, nullptr)) != 0) {
        fail(errno);
    }
}

void OutputFile::commit() {
    errno = 0;
    if (!replace_file(temp_name_.c_str(), final_name_.c_str())) {
        fail(errno);
    }
    committed_ = true;
}

void refuse_same_file(const std::string &output, const std::string &input) {
    FileIdentity written;
    FileIdentity read;
    if (identity_of_name(output.c_str(), written) && identity_of_name(input.c_str(), read) &&
        same_file(written, read)) {
        throw Failure(output, "is the input " + input + ", which it would replace");
    }
}

bool is_directory(const std::string &path) {
    return is_directory(path.c_str());
}
