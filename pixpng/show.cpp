#include "show.h"

#include "decode.h"
#include "messages.h"
#include "output_file.h"
#include "pixfuse_files.h"
#include "platform.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <stb_image_write.h>

namespace {
constexpr std::size_t RECORD = CLUT_RECORD_SIZE;
// Far more than any mode writes, so that the record count names the fault.
constexpr std::uint64_t CLUT_READ_LIMIT = 1 << 20;

std::string plural(std::uint64_t count, const char *one, const char *many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Reads a whole file of at most limit bytes; a larger one is refused before
// anything is allocated for it.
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
    const std::size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file);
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

void put_record(std::vector<std::uint8_t> &rgba, const std::vector<std::uint8_t> &clut,
                std::size_t pixel, unsigned index, unsigned position, std::size_t records,
                const ShowFiles &files) {
    if (position >= records) {
        throw Failure(files.pixels, "pixel " + std::to_string(pixel) + " has index " +
                                        std::to_string(index) + ", which stands at record " +
                                        std::to_string(position) + " of " + files.clut +
                                        "; the file holds " + plural(records, "record", "records"));
    }
    for (std::size_t channel = 0; channel < RECORD; ++channel) {
        rgba[RECORD * pixel + channel] = clut[RECORD * position + channel];
    }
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

std::vector<std::uint8_t> decode_layout(ShowMode mode, const std::vector<std::uint8_t> &pixels,
                                        const std::vector<std::uint8_t> &clut,
                                        const ShowFiles &files) {
    if (mode == ShowMode::Rgba) {
        if (pixels.size() % RECORD != 0) {
            throw Failure(files.pixels, plural(pixels.size(), "byte is", "bytes are") +
                                            " not whole pixels of 4 bytes");
        }
        return pixels;
    }
    if (mode == ShowMode::Indexes8) {
        const std::size_t records = clut_records(clut, 256, files);
        std::vector<std::uint8_t> rgba(RECORD * pixels.size());
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            put_record(rgba, clut, i, pixels[i], clut_position_8bit(pixels[i]), records, files);
        }
        return rgba;
    }
    const std::size_t records = clut_records(clut, 16, files);
    std::vector<std::uint8_t> rgba(2 * RECORD * pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const unsigned first = first_of_4bit_pair(pixels[i]);
        const unsigned second = second_of_4bit_pair(pixels[i]);
        put_record(rgba, clut, 2 * i, first, first, records, files);
        put_record(rgba, clut, 2 * i + 1, second, second, records, files);
    }
    return rgba;
}

namespace {
void append_bytes(void *context, void *data, int size) {
    auto *png = static_cast<std::vector<std::uint8_t> *>(context);
    const auto *bytes = static_cast<const std::uint8_t *>(data);
    png->insert(png->end(), bytes, bytes + size);
}

// The encoder sums up to 128 per byte of a row in an int to choose each row's
// filter; rows too wide for that get the plain filter instead.
constexpr std::uint32_t WIDEST_ESTIMATED_ROW = INT_MAX / 128 / RECORD;
} // namespace

std::vector<std::uint8_t> encode_png(const std::vector<std::uint8_t> &rgba, std::uint32_t width,
                                     const std::string &name) {
    const std::size_t height = rgba.size() / RECORD / width;
    const std::string refusal = size_refusal(width, height);
    if (!refusal.empty()) {
        throw Failure(name, refusal);
    }
    stbi_write_force_png_filter = width > WIDEST_ESTIMATED_ROW ? 0 : -1;
    std::vector<std::uint8_t> png;
    const int written = stbi_write_png_to_func(append_bytes, &png, static_cast<int>(width),
                                               static_cast<int>(height), 4, rgba.data(),
                                               static_cast<int>(width * RECORD));
    if (written == 0) {
        throw Failure(name, "the encoder could not write the PNG (out of memory)");
    }
    return png;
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
    const std::vector<std::uint8_t> rgba = decode_layout(mode, pixels, clut, files);
    const std::size_t count = rgba.size() / RECORD;
    if (count == 0) {
        throw Failure(files.pixels, "holds no pixels");
    }
    if (count % width != 0) {
        throw Failure(files.pixels, plural(count, "pixel is", "pixels are") +
                                        " not whole rows of " + std::to_string(width));
    }
    refuse_same_file(output, files.pixels);
    if (!files.clut.empty()) {
        refuse_same_file(output, files.clut);
    }
    const std::vector<std::uint8_t> png = encode_png(rgba, width, output);
    OutputFile file(output);
    file.write(png.data(), png.size());
    file.finish();
    file.commit();
    out << "wrote " << output << ": " << width << " x " << count / width << " pixels\n";
}
