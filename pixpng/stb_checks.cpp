#include "stb_checks.h"

#include <algorithm>
#include <cstdlib>

namespace {
std::uint32_t le16(const std::uint8_t *bytes) {
    return bytes[0] | std::uint32_t{bytes[1]} << 8;
}

std::uint32_t le32(const std::uint8_t *bytes) {
    return le16(bytes) | le16(bytes + 2) << 16;
}

std::string index_fault(std::uint32_t index, std::uint32_t entries) {
    return "pixel index " + std::to_string(index) + " is beyond the " + std::to_string(entries) +
           (entries == 1 ? " entry" : " entries") + " of the colour map";
}

// The indexes of a BMP of 1, 4 or 8 bits a pixel whose colour map has fewer
// entries than the indexes can name. Rows start at the pixel offset, each
// padded to 4 bytes; the first pixel of a byte is in its high bits.
class BmpIndexCheck : public StreamCheck {
  public:
    BmpIndexCheck(std::uint64_t offset, std::uint32_t width, std::uint32_t height, unsigned bits,
                  std::uint32_t entries)
        : offset_(offset), width_(width), height_(height), bits_(bits), entries_(entries),
          row_bytes_((std::uint64_t{width} * bits + 7) / 8),
          stride_(row_bytes_ + (-row_bytes_ & 3)) {
        if (entries == 0) {
            fault_ = "the colour map has no entries";
        }
    }

    void see(const std::uint8_t *bytes, std::size_t size, std::uint64_t at) override {
        for (std::size_t i = at < offset_ ? static_cast<std::size_t>(
                                                std::min<std::uint64_t>(offset_ - at, size))
                                          : 0;
             i < size && fault_.empty(); ++i) {
            const std::uint64_t place = at + i - offset_;
            if (place / stride_ >= height_) {
                return;
            }
            const std::uint64_t column = place % stride_;
            if (column < row_bytes_) {
                check_byte(bytes[i], column);
            }
        }
    }

  private:
    void check_byte(std::uint8_t byte, std::uint64_t column) {
        const unsigned per_byte = 8 / bits_;
        for (unsigned k = 0; k < per_byte && column * per_byte + k < width_; ++k) {
            const unsigned index = byte >> (8 - bits_ * (k + 1)) & ((1u << bits_) - 1);
            if (index >= entries_) {
                fault_ = index_fault(index, entries_);
                return;
            }
        }
    }

    std::uint64_t offset_;
    std::uint32_t width_;
    std::uint32_t height_;
    unsigned bits_;
    std::uint32_t entries_;
    std::uint64_t row_bytes_;
    std::uint64_t stride_;
};

// The header as the BMP reader takes it: the colour map fills the bytes
// between the header and the pixel offset.
std::unique_ptr<StreamCheck> bmp_check(const std::uint8_t *head, std::size_t size) {
    if (size < 30) {
        return nullptr;
    }
    const std::int64_t offset = static_cast<std::int32_t>(le32(head + 10));
    const std::uint32_t header = le32(head + 14);
    std::int64_t width = 0;
    std::int64_t height = 0;
    unsigned bits = 0;
    std::int64_t entries = 0;
    if (header == 12) {
        width = le16(head + 18);
        height = le16(head + 20);
        bits = le16(head + 24);
        entries = (offset - 14 - 24) / 3;
    } else if (header == 40 || header == 56 || header == 108 || header == 124) {
        width = static_cast<std::int32_t>(le32(head + 18));
        height = std::llabs(static_cast<std::int32_t>(le32(head + 22)));
        bits = le16(head + 28);
        // The reader shifts a signed number: the quotient rounded down.
        const std::int64_t map_bytes = offset - 14 - static_cast<std::int64_t>(header);
        entries = map_bytes >= 0 ? map_bytes / 4 : -((3 - map_bytes) / 4);
    } else {
        return nullptr;
    }
    // Other depths have no map, and a map of 0 or more than 256 entries the
    // reader refuses. One of fewer than 0 it takes as none, and every pixel
    // then takes bytes of its stack.
    if (offset < 0 || (bits != 1 && bits != 4 && bits != 8) || entries == 0 || entries > 256 ||
        entries >= (std::int64_t{1} << bits) || width <= 0 || height <= 0) {
        return nullptr;
    }
    return std::make_unique<BmpIndexCheck>(
        static_cast<std::uint64_t>(offset), static_cast<std::uint32_t>(width),
        static_cast<std::uint32_t>(height), bits,
        static_cast<std::uint32_t>(std::max<std::int64_t>(entries, 0)));
}

// The pixel data of a TGA with a colour map or run-length packets. Between
// packets stands a header byte: the low 7 bits are the pixel count less one,
// the high bit says one value repeated rather than count values. A file
// without packets is one run of values.
class TgaCheck : public StreamCheck {
  public:
    TgaCheck(std::uint64_t start, std::uint64_t pixels, bool packets, unsigned value_bytes,
             std::uint32_t entries)
        : start_(start), pixels_left_(packets ? pixels : 0),
          value_bytes_left_(packets ? 0 : pixels * value_bytes), value_bytes_(value_bytes),
          entries_(entries) {}

    void see(const std::uint8_t *bytes, std::size_t size, std::uint64_t at) override {
        std::size_t i =
            at < start_ ? static_cast<std::size_t>(std::min<std::uint64_t>(start_ - at, size)) : 0;
        while (i < size && fault_.empty()) {
            if (value_bytes_left_ == 0) {
                if (pixels_left_ == 0) {
                    return; // every pixel read; what follows is no concern of the reader
                }
                const unsigned count = (bytes[i] & 0x7F) + 1u;
                const bool repeated = (bytes[i] & 0x80) != 0;
                ++i;
                if (count > pixels_left_) {
                    fault_ = "a run-length packet of " + std::to_string(count) +
                             " pixels runs past the last pixel";
                    return;
                }
                pixels_left_ -= count;
                value_bytes_left_ = std::uint64_t{repeated ? 1 : count} * value_bytes_;
                continue;
            }
            const std::size_t take =
                static_cast<std::size_t>(std::min<std::uint64_t>(size - i, value_bytes_left_));
            if (entries_ != 0) {
                for (std::size_t k = 0; k < take; ++k) {
                    take_index_byte(bytes[i + k]);
                }
            }
            i += take;
            value_bytes_left_ -= take;
        }
    }

  private:
    // Indexes of 2 bytes are little-endian.
    void take_index_byte(std::uint8_t byte) {
        value_ |= std::uint32_t{byte} << (8 * value_have_);
        if (++value_have_ == value_bytes_) {
            if (value_ >= entries_ && fault_.empty()) {
                fault_ = index_fault(value_, entries_);
            }
            value_ = 0;
            value_have_ = 0;
        }
    }

    std::uint64_t start_;
    std::uint64_t pixels_left_;
    std::uint64_t value_bytes_left_;
    unsigned value_bytes_;
    std::uint32_t entries_; // 0 without a colour map
    std::uint32_t value_ = 0;
    unsigned value_have_ = 0;
};

// Bytes a pixel value (or an entry of the colour map) of that depth takes in
// the file, or 0 for a depth the TGA reader refuses.
unsigned tga_value_bytes(unsigned bits) {
    switch (bits) {
    case 8:
        return 1;
    case 15:
    case 16:
        return 2;
    case 24:
        return 3;
    case 32:
        return 4;
    default:
        return 0;
    }
}

// The layout as the TGA reader takes it: the 18-byte header, the image ID,
// then in a mapped image first as many bytes as the first entry's number
// and the entries, then the pixels.
std::unique_ptr<StreamCheck> tga_check(const std::uint8_t *head, std::size_t size) {
    if (size < 18 || head[1] > 1) {
        return nullptr;
    }
    const bool mapped = head[1] == 1;
    const bool packets = head[2] >= 8;
    const std::uint32_t first_entry = le16(head + 3);
    const std::uint32_t entries = le16(head + 5);
    const std::uint64_t pixels = std::uint64_t{le16(head + 12)} * le16(head + 14);
    const unsigned bits = head[16];
    if (!mapped && !packets) {
        return nullptr;
    }
    std::uint64_t start = 18 + std::uint64_t{head[0]};
    unsigned value_bytes = 0;
    if (mapped) {
        const unsigned entry_bytes = tga_value_bytes(head[7]);
        if ((bits != 8 && bits != 16) || entry_bytes == 0 || entries == 0) {
            return nullptr;
        }
        start += first_entry + std::uint64_t{entries} * entry_bytes;
        value_bytes = bits / 8;
    } else {
        value_bytes = tga_value_bytes(bits);
        if (value_bytes == 0) {
            return nullptr;
        }
    }
    return std::make_unique<TgaCheck>(start, pixels, packets, value_bytes, mapped ? entries : 0);
}
} // namespace

std::unique_ptr<StreamCheck> stream_check_for(const std::uint8_t *head, std::size_t size) {
    if (size >= 2 && head[0] == 'B' && head[1] == 'M') {
        return bmp_check(head, size);
    }
    return tga_check(head, size);
}
