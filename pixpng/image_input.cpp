/*
 * Feeds a decoder one forward stream of bytes, from a file or from memory. Both constructors fetch
 * the first bytes into head_, and read hands those out before it asks read_more for new ones, so
 * looking at the head takes nothing away from the decoder. position_ counts what the decoder has
 * taken and fetched_ what has left the source, which is ahead while part of the head is unread.
 */
#include "image_input.h"

#include "platform.h"
#include "messages.h"
#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {
std::string too_large() {
    return "larger than the " + std::to_string(MAX_INPUT_BYTES >> 30) +
           " GiB that an image within pixpng's 1 GiB of RGBA pixels needs";
}

// Large reads: the decoders ask for a few KiB at a time.
constexpr std::size_t READ_BUFFER_BYTES = 1 << 18;
} // namespace

ImageInput::ImageInput(const std::string &name) : name_(name) {
    if (is_directory(name.c_str())) {
        throw Failure(name, system_reason(EISDIR));
    }
    // The C standard does not oblige fopen to set errno, so it is cleared first and EIO stands in
    // if it is still 0.
    errno = 0;
    file_ = std::fopen(name.c_str(), "rb");
    if (file_ == nullptr) {
        throw Failure(name, system_reason(errno != 0 ? errno : EIO));
    }
    // The buffer has to be set before the first read of the stream.
    std::setvbuf(file_, nullptr, _IOFBF, READ_BUFFER_BYTES);
    // A regular file tells its size, so that one too large is refused before
    // it is read; other files (a pipe, a device) say 0 and are counted as they
    // are read.
    const std::int64_t size = file_size(file_);
    if (size < 0) {
        // Saved first, because fclose may change errno. The destructor does not run for a
        // constructor that throws, hence the fclose here.
        const int error = errno;
        std::fclose(file_);
        throw Failure(name, system_reason(error != 0 ? error : EIO));
    }
    if (static_cast<std::uint64_t>(size) > MAX_INPUT_BYTES) {
        std::fclose(file_);
        throw Failure(name, too_large());
    }
    if (is_regular_file(file_)) {
        known_size_ = size;
    }
    fill_head();
}

ImageInput::ImageInput(const std::uint8_t *bytes, std::size_t size, std::string name)
    : name_(std::move(name)), memory_(bytes), memory_left_(size),
      known_size_(static_cast<std::int64_t>(size)) {
    fill_head();
}

ImageInput::~ImageInput() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

void ImageInput::fill_head() {
    head_size_ = read_more(head_, HEAD_BYTES);
}

std::size_t ImageInput::read_more(std::uint8_t *dest, std::size_t size) {
    std::size_t got = 0;
    if (file_ != nullptr) {
        errno = 0;
        got = std::fread(dest, 1, size, file_);
        if (got < size && std::ferror(file_) != 0) {
            throw Failure(name_, system_reason(errno != 0 ? errno : EIO));
        }
    } else {
        got = std::min(size, memory_left_);
        // An empty input may come with a null pointer, which memcpy must not be given even for 0
        // bytes.
        if (got != 0) {
            std::memcpy(dest, memory_, got);
        }
        memory_ += got;
        memory_left_ -= got;
    }
    fetched_ += got;
    if (fetched_ > MAX_INPUT_BYTES) {
        throw Failure(name_, too_large());
    }
    return got;
}

std::size_t ImageInput::read(void *dest, std::size_t size) {
    auto *bytes = static_cast<std::uint8_t *>(dest);
    std::size_t got = 0;
    if (position_ < head_size_) {
        got = std::min(size, head_size_ - static_cast<std::size_t>(position_));
        std::memcpy(bytes, head_ + position_, got);
    }
    // What the head could not supply comes from the source: with a head of 512 bytes, position 500
    // and size 100, 12 bytes are copied above and 88 are read here.
    if (got < size && position_ + got >= head_size_) {
        got += read_more(bytes + got, size - got);
    }
    position_ += got;
    return got;
}
