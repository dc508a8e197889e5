#include "split.h"

#include "messages.h"
#include "output_file.h"
#include "pixfuse_files.h"
#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
std::uint32_t pixel_key(const std::uint8_t *rgba) {
    return std::uint32_t{rgba[0]} << 24 | std::uint32_t{rgba[1]} << 16 |
           std::uint32_t{rgba[2]} << 8 | rgba[3];
}

// Two passes of 16 bits: linear in the pixel count, where a comparison sort
// of a large image takes several times as long.
void radix_sort(std::vector<std::uint32_t> &keys) {
    std::vector<std::uint32_t> other(keys.size());
    for (int shift = 0; shift < 32; shift += 16) {
        std::vector<std::size_t> start(65537, 0);
        for (std::uint32_t key : keys) {
            ++start[(key >> shift & 0xFFFF) + 1];
        }
        for (std::size_t digit = 1; digit < start.size(); ++digit) {
            start[digit] += start[digit - 1];
        }
        for (std::uint32_t key : keys) {
            other[start[key >> shift & 0xFFFF]++] = key;
        }
        keys.swap(other);
    }
}

std::vector<std::uint8_t> read_whole_file(const std::string &path) {
    if (is_directory(path)) {
        throw Failure(path, system_reason(EISDIR));
    }
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        throw Failure(path, system_reason(errno));
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t block[65536];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
        bytes.insert(bytes.end(), block, block + got);
    }
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    std::fclose(file);
    if (failed) {
        throw Failure(path, system_reason(error != 0 ? error : EIO));
    }
    return bytes;
}

// pixfuse takes the mean of the three alpha bytes, so the same value three
// times gives it back exactly.
void write_raw_pair(const RgbaImage &image, OutputFile &data, OutputFile &alpha) {
    constexpr std::size_t BLOCK_PIXELS = 16384;
    std::vector<std::uint8_t> colour_block(3 * BLOCK_PIXELS);
    std::vector<std::uint8_t> alpha_block(3 * BLOCK_PIXELS);
    const std::uint8_t *pixel = image.pixels.get();
    for (std::size_t done = 0; done < image.pixel_count();) {
        const std::size_t count = std::min(BLOCK_PIXELS, image.pixel_count() - done);
        for (std::size_t i = 0; i < count; ++i, pixel += 4) {
            std::memcpy(&colour_block[3 * i], pixel, 3);
            std::memset(&alpha_block[3 * i], pixel[3], 3);
        }
        data.write(colour_block.data(), 3 * count);
        alpha.write(alpha_block.data(), 3 * count);
        done += count;
    }
}
} // namespace

std::uint64_t count_colours(const RgbaImage &image) {
    std::vector<std::uint32_t> keys(image.pixel_count());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        keys[i] = pixel_key(image.pixels.get() + 4 * i);
    }
    radix_sort(keys);
    return static_cast<std::uint64_t>(std::unique(keys.begin(), keys.end()) - keys.begin());
}

std::string colour_advice(std::uint64_t colours, const std::string &image,
                          const std::string &base) {
    if (colours <= 16) {
        return "at most 16 colours: \"pixfuse " + base + " -4\" and \"pixfuse " + base +
               " -8\" keep the image exact, as \"pixfuse " + base + "\" (RGBA) always does";
    }
    if (colours <= 256) {
        return "at most 256 colours: \"pixfuse " + base +
               " -8\" keeps the image exact, as \"pixfuse " + base +
               "\" (RGBA) always does; -4 would merge colours";
    }
    return "more than 256 colours: only \"pixfuse " + base +
           "\" (RGBA) keeps the image exact; -8 and -4 would merge colours. Reduce them first, "
           "for example with ImageMagick: convert " +
           image +
           " +dither -colors 256 reduced.png (or -colors 16), then pixpng split reduced.png " +
           base;
}

void run_split(const std::string &image_path, const std::string &base, std::ostream &out) {
    const std::string data_name = base + DATA_SUFFIX;
    const std::string alpha_name = base + ALPHA_SUFFIX;
    const std::vector<std::uint8_t> bytes = read_whole_file(image_path);
    refuse_same_file(data_name, image_path);
    refuse_same_file(alpha_name, image_path);
    const RgbaImage image = decode_image(bytes.data(), bytes.size(), image_path);

    OutputFile data(data_name);
    OutputFile alpha(alpha_name);
    write_raw_pair(image, data, alpha);
    data.finish();
    alpha.finish();
    data.commit();
    alpha.commit();

    const std::uint64_t colours = count_colours(image);
    out << image_path << ": " << image.width << " x " << image.height << " pixels, " << colours
        << (colours == 1 ? " RGBA colour\n" : " RGBA colours\n");
    out << "wrote " << data_name << " and " << alpha_name << "\n";
    out << colour_advice(colours, image_path, base) << "\n";
}
