#include "show.h"

#include "decode.h"
#include "messages.h"
#include "output_file.h"
#include "pixfuse_files.h"
#include "platform.h"
#include "png_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {
constexpr std::size_t RECORD = CLUT_RECORD_SIZE;
// Far more than any mode writes, so that the record count names the fault.
constexpr std::uint64_t CLUT_READ_LIMIT = 1 << 20;

std::string plural(std::uint64_t count, const char *one, const char *many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Reads a whole file of at most limit bytes; a larger one is refused before
// anything is allocated for it, or, when its size is not known beforehand (a
// pipe), once it has passed the limit.
std::vector<std::uint8_t> read_limited(const std::string &path, std::uint64_t limit,
                                       const std::string &too_large) {
    if (is_directory(path)) {
        throw Failure(path, system_reason(EISDIR));
    }
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        throw Failure(path, system_reason(errno));
    }
    const std::int64_t size = file_size(file);
    if (size < 0 || static_cast<std::uint64_t>(size) > limit) {
        const int error = errno;
        std::fclose(file);
        throw Failure(path, size < 0 ? system_reason(error) : too_large);
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file);
    // A file that says 0 may hold more (a pipe); one that grew keeps to the limit.
    for (std::uint8_t block[65536]; got == bytes.size() && std::ferror(file) == 0;) {
        const std::size_t more = std::fread(block, 1, sizeof block, file);
        if (more == 0) {
            break;
        }
        if (bytes.size() + more > limit) {
            std::fclose(file);
            throw Failure(path, too_large);
        }
        bytes.insert(bytes.end(), block, block + more);
        got = bytes.size();
    }
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    std::fclose(file);
    if (failed) {
        throw Failure(path, system_reason(error != 0 ? error : EIO));
    }
    bytes.resize(got); // a file that shrank since its size was taken
    return bytes;
}

// Records in the CLUT, checked against the most that the mode writes.
std::size_t clut_records(const std::vector<std::uint8_t> &clut, std::size_t most,
                         const ShowFiles &files) {
    if (clut.size() % RECORD != 0) {
        throw Failure(files.clut, plural(clut.size(), "byte is", "bytes are") +
                                      " not whole records of 4 bytes");
    }
    const std::size_t records = clut.size() / RECORD;
    if (records > most) {
        throw Failure(files.clut, plural(records, "record", "records") + ", more than the " +
                                      std::to_string(most) + " that this mode writes");
    }
    return records;
}

// Standard output that is a file of the inputs (">>" of the shell) would
// grow it while it is read.
void refuse_standard_output_onto(const std::string &input) {
    FileIdentity written;
    FileIdentity read;
    if (identity_of_stream(stdout, written) && identity_of_name(input.c_str(), read) &&
        same_file(written, read)) {
        throw Failure("standard output", "is the input " + input + ", which it would replace");
    }
}

[[noreturn]] void refuse_index(std::size_t pixel, unsigned index, unsigned position,
                               std::size_t records, const ShowFiles &files) {
    throw Failure(files.pixels, "pixel " + std::to_string(pixel) + " has index " +
                                    std::to_string(index) + ", which stands at record " +
                                    std::to_string(position) + " of " + files.clut +
                                    "; the file holds " + plural(records, "record", "records"));
}

// The record of an index in a mode's CLUT.
unsigned position_of(ShowMode mode, unsigned index) {
    return mode == ShowMode::Indexes8 ? clut_position_8bit(index) : index;
}

// The index of pixel p of an indexed output.
unsigned index_of(ShowMode mode, const std::vector<std::uint8_t> &pixels, std::size_t p) {
    if (mode == ShowMode::Indexes8) {
        return pixels[p];
    }
    const std::uint8_t byte = pixels[p / 2];
    return p % 2 == 0 ? first_of_4bit_pair(byte) : second_of_4bit_pair(byte);
}
} // namespace

ShowFiles show_files(const std::string &base, ShowMode mode) {
    switch (mode) {
    case ShowMode::Indexes8:
        return {base + INDEX_8BIT_SUFFIX, base + CLUT_SUFFIX, base + INDEX_8BIT_SUFFIX + ".png"};
    case ShowMode::Indexes4:
        return {base + INDEX_4BIT_SUFFIX, base + CLUT_SUFFIX, base + INDEX_4BIT_SUFFIX + ".png"};
    case ShowMode::Rgba:
        break;
    }
    return {base + RGBA_SUFFIX, "", base + RGBA_SUFFIX + ".png"};
}

std::size_t check_layout(ShowMode mode, const std::vector<std::uint8_t> &pixels,
                         const std::vector<std::uint8_t> &clut, const ShowFiles &files) {
    if (mode == ShowMode::Rgba) {
        if (pixels.size() % RECORD != 0) {
            throw Failure(files.pixels, plural(pixels.size(), "byte is", "bytes are") +
                                            " not whole pixels of 4 bytes");
        }
        return pixels.size() / RECORD;
    }
    const bool eight = mode == ShowMode::Indexes8;
    const std::size_t records = clut_records(clut, eight ? 256 : 16, files);
    // Which byte values name only records that the CLUT holds.
    bool known[256];
    for (unsigned byte = 0; byte < 256; ++byte) {
        known[byte] = eight ? clut_position_8bit(byte) < records
                            : first_of_4bit_pair(static_cast<std::uint8_t>(byte)) < records &&
                                  second_of_4bit_pair(static_cast<std::uint8_t>(byte)) < records;
    }
    const std::size_t per_byte = eight ? 1 : 2;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        if (!known[pixels[i]]) {
            for (std::size_t p = per_byte * i;; ++p) {
                const unsigned index = index_of(mode, pixels, p);
                const unsigned position = position_of(mode, index);
                if (position >= records) {
                    refuse_index(p, index, position, records, files);
                }
            }
        }
    }
    return per_byte * pixels.size();
}

void layout_pixels(ShowMode mode, const std::vector<std::uint8_t> &pixels,
                   const std::vector<std::uint8_t> &clut, std::size_t first, std::size_t count,
                   std::uint8_t *rgba) {
    if (mode == ShowMode::Rgba) {
        if (count != 0) {
            std::memcpy(rgba, pixels.data() + RECORD * first, RECORD * count);
        }
        return;
    }
    for (std::size_t k = 0; k < count; ++k) {
        const unsigned position = position_of(mode, index_of(mode, pixels, first + k));
        std::memcpy(rgba + RECORD * k, clut.data() + RECORD * position, RECORD);
    }
}

void run_show(const std::string &base, std::uint32_t width, ShowMode mode, std::string output,
              std::ostream &out) {
    const ShowFiles files = show_files(base, mode);
    if (output.empty()) {
        output = files.output;
    }
    // The pixels must fit in 1 GiB as RGBA: a quarter of that in RGBA bytes,
    // one byte a pixel, or half a byte a pixel.
    const std::uint64_t most = mode == ShowMode::Rgba       ? MAX_RGBA_BYTES
                               : mode == ShowMode::Indexes8 ? MAX_RGBA_BYTES / 4
                                                            : MAX_RGBA_BYTES / 8;
    const std::vector<std::uint8_t> pixels =
        read_limited(files.pixels, most,
                     "more pixels than the 1 GiB of RGBA that pixpng takes (" +
                         std::to_string(most) + " bytes at most in this mode)");
    const std::vector<std::uint8_t> clut =
        mode == ShowMode::Rgba ? std::vector<std::uint8_t>{}
                               : read_limited(files.clut, CLUT_READ_LIMIT, "more than 256 records");
    const std::size_t count = check_layout(mode, pixels, clut, files);
    if (count == 0) {
        throw Failure(files.pixels, "holds no pixels");
    }
    if (count % width != 0) {
        throw Failure(files.pixels, plural(count, "pixel is", "pixels are") +
                                        " not whole rows of " + std::to_string(width));
    }
    // "-o -": the PNG is standard output, and the report is left out.
    const bool to_standard_output = output == "-";
    const std::string output_name = to_standard_output ? "standard output" : output;
    for (const std::string &input : {files.pixels, files.clut}) {
        if (input.empty()) {
            continue;
        }
        if (to_standard_output) {
            refuse_standard_output_onto(input);
        } else {
            refuse_same_file(output, input);
        }
    }
    const std::uint32_t height = static_cast<std::uint32_t>(count / width);
    const std::string refusal = size_refusal(width, height);
    if (!refusal.empty()) {
        throw Failure(output_name, refusal);
    }
    // Rows of RGBA are the file's own; the others are looked up one row at a time.
    std::vector<std::uint8_t> row(mode == ShowMode::Rgba ? 0 : RECORD * width);
    const RowSource rows = [&](std::uint32_t y) -> const std::uint8_t * {
        if (mode == ShowMode::Rgba) {
            return pixels.data() + RECORD * width * std::size_t{y};
        }
        layout_pixels(mode, pixels, clut, std::size_t{width} * y, width, row.data());
        return row.data();
    };
    std::optional<OutputFile> file;
    if (to_standard_output) {
        file.emplace(ToStandardOutput{});
    } else {
        file.emplace(output);
    }
    write_png(
        width, height, rows,
        [&](const std::uint8_t *bytes, std::size_t size) { file->write(bytes, size); },
        output_name);
    file->finish();
    file->commit();
    if (!to_standard_output) {
        out << "wrote " << output << ": " << width << " x " << height << " pixels\n";
    }
}
