#include "output_file.h"

#include "file_identity.h"
#include "messages.h"
#include "platform.h"

#include <cerrno>
#include <utility>

OutputFile::OutputFile(std::string final_name) : final_name_(std::move(final_name)) {
    if (is_directory(final_name_)) {
        throw Failure(final_name_, system_reason(EISDIR));
    }
    errno = 0;
    file_ = create_unique_beside(final_name_, temp_name_);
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

void OutputFile::finish() {
    errno = 0;
    int error = 0;
    if (std::fflush(file_) != 0 || std::ferror(file_) != 0) {
        error = errno != 0 ? errno : EIO;
    }
    std::FILE *file = std::exchange(file_, nullptr);
    errno = 0;
    if (std::fclose(file) != 0 && error == 0) {
        error = errno != 0 ? errno : EIO;
    }
    if (error != 0) {
        fail(error);
    }
}

void OutputFile::commit() {
    errno = 0;
    if (!replace_file(temp_name_, final_name_)) {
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
