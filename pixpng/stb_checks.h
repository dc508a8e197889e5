// What stb_image's TGA and BMP readers take without a word: an index beyond
// the colour map (the TGA reader gives it the first entry, the BMP reader
// whatever its stack held) and a TGA run-length packet that runs past the
// last pixel. A check is shown every byte that the reader is given, in file
// order, and keeps the first fault it finds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class StreamCheck {
  public:
    virtual ~StreamCheck() = default;
    // size bytes of the file, from position at on.
    virtual void see(const std::uint8_t *bytes, std::size_t size, std::uint64_t at) = 0;
    // The first fault, or empty.
    const std::string &fault() const {
        return fault_;
    }

  protected:
    std::string fault_;
};

// The check of a file that starts with these bytes (the whole header), read
// as the TGA and BMP readers read it; null when there is nothing to check.
std::unique_ptr<StreamCheck> stream_check_for(const std::uint8_t *head, std::size_t size);
