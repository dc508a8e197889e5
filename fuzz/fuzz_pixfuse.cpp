// libFuzzer target for pixfuse. Every input is used twice:
//  - as a sequence of 4-byte pixels fed to map_color and, in pieces, to
//    map_colors and the runs of the full tables, mixed, in each table
//    capacity with each kernel that the processor has, checked step by step against the literal
//    scans of a table kept here, and then written by write_clut;
//  - split into a data input and an alpha input that whole runs convert in
//    all three modes, in a scratch directory emptied after each run.
// The program's state is process-wide, so it is reset here before every use.
#include "clut_writer.h"
#include "color_table.h"
#include "file_streams.h"
#include "kernels/registry.h"
#include "literal_color_table.h"
#include "pixel_loop.h"
#include "run_pixfuse.h"
#include "scratch_dir.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The kernel that the table's inputs run on.
const char *kernel_tried = "the fastest";

void check(bool holds, const char *what) {
    if (!holds) {
        std::fprintf(stderr, "fuzz_pixfuse: %s (kernel %s)\n", what, kernel_tried);
        std::abort();
    }
}

void reset_pixfuse(std::uint32_t mode) {
    clear_color_table(mode);
    pixel_count = 0;
    input_ended = 0;
}

bool same(const RgbaPixel &a, const RgbaPixel &b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

// The table as the literal linear scans build it.
RgbaPixel reference[PALETTE_SIZE];
std::uint32_t reference_count = 0;
std::uint64_t reference_merges = 0;

int reference_map(const RgbaPixel &pixel, std::uint32_t capacity) {
    return literal_map_color(LiteralTable{reference, reference_count, reference_merges, capacity},
                             pixel);
}

// Records in the 8-bit order for n entries in use, counted by the rule of the
// last position in use rather than by walking the positions.
std::uint32_t block_record_count(std::uint32_t n) {
    const std::uint32_t r = n % 32;
    if (r >= 9 && r <= 16) {
        return n + 8;
    }
    if (r >= 17 && r <= 24) {
        return n - r + 24;
    }
    return n;
}

void check_clut(std::uint32_t mode) {
    unsigned char bytes[4 * 256 + 4] = {};
    std::FILE *stream = fmemopen(bytes, sizeof bytes, "wb");
    check(stream != nullptr, "fmemopen");
    std::setvbuf(stream, nullptr, _IONBF, 0);
    const int written = write_clut(stream);
    const long length = std::ftell(stream);
    std::fclose(stream);

    if (palette_count == 0 || mode == CLUT_MODE_RGBA) {
        check(written == (palette_count == 0 ? 0 : -1), "write_clut result without a CLUT");
        check(length == 0, "write_clut wrote without a CLUT");
        return;
    }
    const std::uint32_t records =
        mode == CLUT_MODE_4BIT ? palette_count : block_record_count(palette_count);
    check(written == static_cast<int>(records), "write_clut record count");
    check(length == 4 * static_cast<long>(records), "CLUT length");
    for (std::uint32_t k = 0; k < records; ++k) {
        std::uint32_t index = k;
        if (mode == CLUT_MODE_8BIT) {
            index = (k & ~0x18u) | (k & 0x08u) << 1 | (k & 0x10u) >> 1;
        }
        const RgbaPixel expected = index < palette_count ? palette[index] : RgbaPixel{0, 0, 0, 0};
        const unsigned char *record = bytes + 4 * k;
        check(record[0] == expected.red && record[1] == expected.green &&
                  record[2] == expected.blue && record[3] == expected.alpha,
              "CLUT record");
    }
}

void fuzz_table(const std::uint8_t *data, std::size_t size, std::uint32_t mode) {
    reset_pixfuse(mode);
    reference_count = 0;
    reference_merges = 0;
    for (std::size_t at = 0; at + 4 <= size; at += 4) {
        // The full tables of the indexed modes also take whole pieces, of 1 to
        // 8 pixels here for 16 entries and 1 to 64 for 256.
        if (mode != CLUT_MODE_RGBA && palette_count == mode && (at / 4) % 5 == 2) {
            const std::size_t longest = mode == CLUT_MODE_4BIT ? 8 : 64;
            const std::size_t count =
                std::min<std::size_t>(1 + data[at] % longest, (size - at) / 4);
            unsigned char indexes[64];
            if ((at / 4) % 2 == 1) {
                check(map_colors(data + at, count, indexes) == count, "a piece without an index");
            } else if (mode == CLUT_MODE_4BIT) {
                map_colors_into_small_table(data + at, count, indexes);
            } else {
                map_colors_into_large_table(data + at, count, indexes);
            }
            for (std::size_t k = 0; k < count; ++k) {
                const std::uint8_t *p = data + at + 4 * k;
                check(indexes[k] == reference_map(RgbaPixel{p[0], p[1], p[2], p[3]}, mode),
                      "index of a piece differs from the literal scans");
            }
            check(merge_count == reference_merges,
                  "merges of a piece differ from the literal scans");
            at += 4 * (count - 1);
            continue;
        }
        const RgbaPixel pixel = {data[at], data[at + 1], data[at + 2], data[at + 3]};
        const int expected = reference_map(pixel, mode);
        // The RGBA mode's count, which gives no index, while the table has room.
        if (mode == CLUT_MODE_RGBA && palette_count < mode && (at / 4) % 3 == 1) {
            count_colors(data + at, 1);
            check(palette_count == reference_count, "count differs from the literal scans");
            continue;
        }
        // A piece of one pixel for the indexed modes; the RGBA mode, whose
        // indexes reach 256, calls map_color alone.
        unsigned char piece_index = 0;
        const int index = (at / 4) % 3 == 0 || mode == CLUT_MODE_RGBA   ? map_color(pixel)
                          : map_colors(data + at, 1, &piece_index) == 1 ? piece_index
                                                                        : -1;
        check(index >= 0 && static_cast<std::uint32_t>(index) < mode, "index out of range");
        check(palette_count <= mode, "palette_count above clut_mode");
        check(index == expected, "index differs from the literal scans");
        check(palette_count == reference_count && merge_count == reference_merges,
              "counts differ from the literal scans");
        check(same(palette[index], reference[index]), "entry differs from the literal scans");
    }
    for (std::uint32_t i = 0; i < PALETTE_SIZE; ++i) {
        const RgbaPixel expected = i < reference_count ? reference[i] : RgbaPixel{0, 0, 0, 0};
        check(same(palette[i], expected), "final table differs from the literal scans");
    }
    check_clut(mode);
}

long size_of(const char *name) {
    struct stat info;
    return stat(name, &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

struct Mode {
    const char *option; // nullptr for the RGBA mode
    const char *output;
    std::uint32_t clut_mode;
};

const Mode MODES[] = {
    {nullptr, "img.rgba", CLUT_MODE_RGBA},
    {"-8", "img.8bit", CLUT_MODE_8BIT},
    {"-4", "img.4bit", CLUT_MODE_4BIT},
};

void check_rgba(const std::uint8_t *data, const std::uint8_t *alpha, std::uint32_t pixels) {
    std::FILE *file = std::fopen("img.rgba", "rb");
    check(file != nullptr, "no RGBA output");
    for (std::uint32_t i = 0; i < pixels; ++i) {
        const std::uint8_t *a = alpha + 3 * i;
        const int expected[4] = {data[3 * i], data[3 * i + 1], data[3 * i + 2],
                                 (a[0] + a[1] + a[2]) / 3};
        for (int value : expected) {
            check(std::getc(file) == value, "RGBA output byte");
        }
    }
    check(std::getc(file) == EOF, "RGBA output too long");
    std::fclose(file);
}

// Whole runs on one split of the input: they succeed exactly when both inputs
// hold the same number of whole pixels (an even number in the 4-bit mode).
void fuzz_conversion(const std::uint8_t *data, std::size_t size) {
    if (size == 0) {
        return;
    }
    const std::size_t rest = size - 1;
    const long wanted = (static_cast<long>(rest) + static_cast<std::int8_t>(data[0])) / 2;
    const std::size_t data_size = wanted < 0 ? 0 : std::min<std::size_t>(wanted, rest);
    const std::uint8_t *rgb = data + 1;
    const std::uint8_t *alpha = rgb + data_size;
    const std::size_t alpha_size = rest - data_size;
    const std::uint32_t pixels = static_cast<std::uint32_t>(data_size / 3);
    const bool paired = data_size / 3 == alpha_size / 3;

    enter_scratch_dir();
    for (const Mode &mode : MODES) {
        write_bytes("img.data.raw", rgb, data_size);
        write_bytes("img.alpha.raw", alpha, alpha_size);
        reset_pixfuse(CLUT_MODE_RGBA);
        char program[] = "pixfuse", base[] = "img", option[3] = {};
        char *argv[] = {program, base, option, nullptr};
        if (mode.option != nullptr) {
            std::memcpy(option, mode.option, 2);
        }
        const int status = run_pixfuse(mode.option != nullptr ? 3 : 2, argv);
        check(open_stream_count() == 0, "a stream stayed open");
        const bool fits = paired && (mode.clut_mode != CLUT_MODE_4BIT || pixels % 2 == 0);
        check(status == (fits ? 0 : -1), "exit status");
        check(palette_count <= mode.clut_mode, "palette_count above clut_mode");
        if (fits) {
            check(pixel_count == pixels, "pixel count");
            if (mode.clut_mode == CLUT_MODE_RGBA) {
                check_rgba(rgb, alpha, pixels);
            } else {
                const long per_pixel = mode.clut_mode == CLUT_MODE_4BIT ? pixels / 2 : pixels;
                check(size_of(mode.output) == per_pixel, "index output length");
                const long records = mode.clut_mode == CLUT_MODE_4BIT
                                         ? palette_count
                                         : block_record_count(palette_count);
                check(size_of("img.clut") == 4 * records, "CLUT file length");
            }
        }
        empty_current_dir();
    }
    leave_scratch_dir();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    make_scratch_dir("fuzz_pixfuse");
    // The console text of every run; libFuzzer itself reports on standard error.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) {
        std::exit(1);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    for (std::size_t k = 0; k < KERNEL_COUNT; ++k) {
        kernel_tried = kernel_name(k);
        if (use_kernel(kernel_tried) != KERNEL_CHOSEN) {
            continue;
        }
        for (const Mode &mode : MODES) {
            fuzz_table(data, size, mode.clut_mode);
        }
    }
    kernel_tried = "the fastest";
    use_kernel(nullptr);
    fuzz_conversion(data, size);
    return 0;
}
