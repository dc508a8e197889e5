#include "split.h"

#include "color_count.h"
#include "decode.h"
#include "messages.h"
#include "output_file.h"
#include "pixfuse_files.h"
#include "png_reader.h"
#include "workers.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {
// The two raw files, written a run of pixels at a time. pixfuse takes the
// mean of the three alpha bytes, so the same value three times gives it back
// exactly.
class RawPair {
  public:
    RawPair(const std::string &data_name, const std::string &alpha_name)
        : data_(data_name), alpha_(alpha_name), color_block_(RAW_PIXEL_SIZE * BLOCK_PIXELS),
          alpha_block_(RAW_PIXEL_SIZE * BLOCK_PIXELS) {}

    void write(const std::uint8_t *pixel, std::size_t count, unsigned channels) {
        const bool grey = channels < 3;
        const bool has_alpha = channels == 2 || channels == 4;
        for (std::size_t done = 0; done < count;) {
            const std::size_t block = std::min(BLOCK_PIXELS, count - done);
            for (std::size_t i = 0; i < block; ++i, pixel += channels) {
                std::uint8_t *color = &color_block_[RAW_PIXEL_SIZE * i];
                color[0] = pixel[0];
                color[1] = pixel[grey ? 0 : 1];
                color[2] = pixel[grey ? 0 : 2];
                std::fill_n(&alpha_block_[RAW_PIXEL_SIZE * i], RAW_PIXEL_SIZE,
                            has_alpha ? pixel[channels - 1] : 255);
            }
            data_.write(color_block_.data(), RAW_PIXEL_SIZE * block);
            alpha_.write(alpha_block_.data(), RAW_PIXEL_SIZE * block);
            done += block;
        }
    }

    void finish() {
        data_.finish();
        alpha_.finish();
    }

    void commit() {
        data_.commit();
        alpha_.commit();
    }

  private:
    static constexpr std::size_t BLOCK_PIXELS = 16384;
    OutputFile data_;
    OutputFile alpha_;
    std::vector<std::uint8_t> color_block_;
    std::vector<std::uint8_t> alpha_block_;
};

struct Split {
    std::uint32_t width;
    std::uint32_t height;
    std::uint64_t colors;
};

// Rows that come whole and in order are written and stored for the count,
// on another thread, while the next ones are decoded; the image is never
// held in the order of its rows.
Split split_png_rows(PngDecoder &png, RawPair &pair) {
    const std::uint32_t width = png.width();
    ColorStore store(std::size_t{width} * png.height());
    RowPipeline rows(std::size_t{4} * width, [&](const std::uint8_t *block, std::size_t count) {
        pair.write(block, count * width, 4);
        store.add(block, count * width);
    });
    while (png.next_scanline([&](std::uint32_t) { return rows.next_row(); })) {
    }
    rows.finish();
    pair.finish();
    return {width, png.height(), store.count()};
}

// The whole image: written, then counted in place.
Split split_image(DecodedImage image, RawPair &pair) {
    pair.write(image.pixels.get(), image.pixel_count(), image.channels);
    pair.finish();
    return {image.width, image.height, count_colors(image)};
}

std::string quoted_command(const std::string &command) {
    return "\"" + command + "\"";
}
} // namespace

std::string split_advice(std::uint64_t colors, std::uint32_t width, std::uint32_t height,
                         const std::string &image, const std::string &base) {
    const std::string fuse = "pixfuse " + base;
    // The 4-bit mode packs pixels in pairs, and refuses an odd count.
    const std::uint64_t pixels = std::uint64_t{width} * height;
    const bool pairs = pixels % 2 == 0;
    const std::string no_pairs = "-4 cannot be used: " + std::to_string(pixels) +
                                 (pixels == 1 ? " pixel is" : " pixels are") +
                                 " an odd count, and -4 packs pixels in pairs";
    std::string advice;
    std::string mode;
    if (colors <= 16 && pairs) {
        advice = "at most 16 colours: " + quoted_command(fuse + " -4") + " and " +
                 quoted_command(fuse + " -8") + " keep the image exact, as " +
                 quoted_command(fuse) + " (RGBA) always does";
        mode = " -4";
    } else if (colors <= 256) {
        advice = (colors <= 16 ? "at most 16 colours: " : "at most 256 colours: ") +
                 quoted_command(fuse + " -8") + " keeps the image exact, as " +
                 quoted_command(fuse) + " (RGBA) always does; " +
                 (pairs ? "-4 would merge colours" : no_pairs);
        mode = " -8";
    } else {
        advice =
            "more than 256 colours: only " + quoted_command(fuse) +
            " (RGBA) keeps the image exact; " +
            (pairs ? "-8 and -4 would merge colours" : "-8 would merge colours and " + no_pairs) +
            ". Reduce them first, for example with ImageMagick: convert " + image +
            " +dither -colors 256 reduced.png" + (pairs ? " (or -colors 16)" : "") +
            ", then pixpng split reduced.png " + base;
    }
    return advice + "\nthen see pixfuse's output with: pixpng show " + base + " " +
           std::to_string(width) + mode;
}

void run_split(const std::string &image_path, const std::string &base, std::ostream &out) {
    const std::string data_name = base + DATA_SUFFIX;
    const std::string alpha_name = base + ALPHA_SUFFIX;
    ImageInput input(image_path);
    refuse_same_file(data_name, image_path);
    refuse_same_file(alpha_name, image_path);
    // The files take their names only after the count, the last step that
    // can fail. Until the image is whole, only rows that come whole and in
    // order are written.
    Split split{};
    std::unique_ptr<PngDecoder> png;
    if (is_png(input)) {
        png = std::make_unique<PngDecoder>(input, MAX_RGBA_BYTES);
    }
    if (png && !png->interlaced()) {
        RawPair pair(data_name, alpha_name);
        split = split_png_rows(*png, pair);
        pair.commit();
    } else {
        DecodedImage image = png ? decode_png(*png) : decode_image(input);
        RawPair pair(data_name, alpha_name);
        split = split_image(std::move(image), pair);
        pair.commit();
    }
    out << image_path << ": " << split.width << " x " << split.height << " pixels, " << split.colors
        << (split.colors == 1 ? " RGBA colour\n" : " RGBA colours\n");
    out << "wrote " << data_name << " and " << alpha_name << "\n";
    out << split_advice(split.colors, split.width, split.height, image_path, base) << "\n";
}
