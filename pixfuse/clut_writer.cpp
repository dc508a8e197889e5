/*
 * Writes the colour table's entries in use to a stream, in an order chosen by clut_mode. Both
 * orders read the shared palette and palette_count, so the table must be complete beforehand. The
 * first refused record ends the write, leaving earlier ones in the stream.
 */
#include "clut_writer.h"

#include "color_table.h"
#include "pixfuse_files.h"

#include <cstdint>

namespace {
constexpr std::uint32_t POSITIONS_8BIT = 256;
constexpr RgbaPixel ZERO_RECORD = {0, 0, 0, 0};

bool write_record(std::FILE *stream, const RgbaPixel &pixel) {
    const unsigned char record[CLUT_RECORD_SIZE] = {pixel.red, pixel.green, pixel.blue,
                                                    pixel.alpha};
    return std::fwrite(record, sizeof record, 1, stream) == 1;
}

int write_entries_in_order(std::FILE *stream) {
    for (std::uint32_t i = 0; i < palette_count; ++i) {
        if (!write_record(stream, palette[i])) {
            return -1;
        }
    }
    return static_cast<int>(palette_count);
}

// Positions whose entry is not in use get a zero record; the file ends with
// the last entry in use.
int write_entries_in_blocks(std::FILE *stream) {
    std::uint32_t entries = 0;
    std::uint32_t zeros = 0;
    // With 10 entries, positions 0 to 7 take entries 0 to 7, positions 8 to 15 map to unused 16 to
    // 23 and get zeros, and positions 16 and 17 take entries 8 and 9: 18 records.
    for (std::uint32_t position = 0; position < POSITIONS_8BIT; ++position) {
        const std::uint32_t index = clut_position_8bit(position);
        if (index < palette_count) {
            if (!write_record(stream, palette[index])) {
                return -1;
            }
            ++entries;
            if (entries == palette_count) {
                return static_cast<int>(entries + zeros);
            }
        } else {
            if (!write_record(stream, ZERO_RECORD)) {
                return -1;
            }
            ++zeros;
        }
    }
    return -1;
}
} // namespace

int write_clut(std::FILE *stream) {
    // The block order tests for its end only after writing an entry, so an empty table must stop
    // here.
    if (palette_count == 0) {
        return 0;
    }
    if (clut_mode == CLUT_MODE_4BIT) {
        return write_entries_in_order(stream);
    }
    if (clut_mode == CLUT_MODE_8BIT) {
        return write_entries_in_blocks(stream);
    }
    return -1;
}
