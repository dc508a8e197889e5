// The bytes of an image file as the decoders take them: in order, each once,
// from a file or from memory, with the first bytes at hand beforehand so that
// the format and the declared size are known before a decoder starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// More than any image within pixpng's 1 GiB of RGBA pixels needs: 2^28
// pixels of 16-bit RGBA are 2 GiB of PNG samples, stored without
// compression; a run-length TGA of 32-bit pixels takes at most 1.25 GiB.
constexpr std::uint64_t MAX_INPUT_BYTES = std::uint64_t{3} << 30;

class ImageInput {
  public:
    // The first bytes kept at hand: more than the header of every format read.
    static constexpr std::size_t HEAD_BYTES = 512;

    // Opens the file of that name; throws Failure naming it.
    explicit ImageInput(const std::string &name);
    // Bytes in memory, which must outlive the input, named name in messages.
    ImageInput(const std::uint8_t *bytes, std::size_t size, std::string name);
    ~ImageInput();
    ImageInput(const ImageInput &) = delete;
    ImageInput &operator=(const ImageInput &) = delete;

    const std::string &name() const {
        return name_;
    }
    // The first HEAD_BYTES bytes, or the whole input when it is shorter;
    // reading does not change them.
    const std::uint8_t *head() const {
        return head_;
    }
    std::size_t head_size() const {
        return head_size_;
    }

    // Up to size bytes into dest, fewer only at the end. Throws Failure on a
    // read error and when the input grows past MAX_INPUT_BYTES.
    std::size_t read(void *dest, std::size_t size);

    // Bytes read so far.
    std::uint64_t position() const {
        return position_;
    }

    // The size of the whole input when it is known beforehand (a regular
    // file, memory), else -1.
    std::int64_t known_size() const {
        return known_size_;
    }

  private:
    std::size_t read_more(std::uint8_t *dest, std::size_t size);
    void fill_head();

    std::string name_;
    std::FILE *file_ = nullptr;
    const std::uint8_t *memory_ = nullptr;
    std::size_t memory_left_ = 0;
    std::uint8_t head_[HEAD_BYTES] = {};
    std::size_t head_size_ = 0;
    std::uint64_t position_ = 0;
    std::uint64_t fetched_ = 0; // bytes taken from the file or memory
    std::int64_t known_size_ = -1;
};
