#include "png_reader.h"

#include "messages.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <spng.h>
#include <vector>

namespace {
struct ContextFree {
    void operator()(spng_ctx *context) const {
        spng_ctx_free(context);
    }
};
using Context = std::unique_ptr<spng_ctx, ContextFree>;

// Text, ICC profiles and other chunks beside the pixels are held while the
// file is read; a file with more of them than this is refused, so that the
// memory stays that of the image.
constexpr std::size_t CHUNK_MEMORY = std::size_t{32} << 20;

// The first column and the column step of each of the seven passes of an
// interlaced image.
constexpr unsigned PASS_X_START[7] = {0, 4, 0, 2, 0, 1, 0};
constexpr unsigned PASS_X_STEP[7] = {8, 8, 4, 4, 2, 2, 1};

struct Reader {
    ImageInput &input;
    // A read failure, kept while the library unwinds in C.
    std::exception_ptr failure;
    bool ended = false;
};

// The end of the file is reported as a stream error: the library takes the
// code of the end (-1) where it reads a CRC for its own code that drops an
// ancillary chunk, and so accepted a file cut in the CRC of IEND.
int read_bytes(spng_ctx *, void *user, void *dest, std::size_t length) {
    auto *reader = static_cast<Reader *>(user);
    try {
        if (reader->input.read(dest, length) == length) {
            return 0;
        }
        reader->ended = true;
    } catch (...) {
        reader->failure = std::current_exception();
    }
    return SPNG_IO_ERROR;
}

void check(int result, const Reader &reader) {
    if (reader.failure) {
        std::rethrow_exception(reader.failure);
    }
    if (reader.ended) {
        result = SPNG_IO_EOF;
    }
    if (result != 0) {
        throw Failure(reader.input.name(), std::string("cannot decode: ") + spng_strerror(result));
    }
}

// v x 255 / 65535 to the nearest integer: the 8-bit value nearest to the 16-bit one.
std::uint8_t to_8_bits(std::uint16_t value) {
    return static_cast<std::uint8_t>((std::uint32_t{value} * 255 + 32767) / 65535);
}

// The RGBA of each palette entry, tRNS applied; entries from count on are
// not in the file.
struct Palette {
    std::uint8_t rgba[256][4] = {};
    std::uint32_t count = 0;
};

Palette palette_of(spng_ctx *context, const Reader &reader) {
    spng_plte plte{};
    check(spng_get_plte(context, &plte), reader);
    spng_trns trns{};
    const int has_trns = spng_get_trns(context, &trns);
    if (has_trns != SPNG_ECHUNKAVAIL) {
        check(has_trns, reader);
    }
    Palette palette;
    palette.count = plte.n_entries;
    for (std::uint32_t i = 0; i < plte.n_entries; ++i) {
        const bool alpha = has_trns == 0 && i < trns.n_type3_entries;
        palette.rgba[i][0] = plte.entries[i].red;
        palette.rgba[i][1] = plte.entries[i].green;
        palette.rgba[i][2] = plte.entries[i].blue;
        palette.rgba[i][3] = alpha ? trns.type3_alpha[i] : 255;
    }
    return palette;
}

// Sample k of a row of packed samples of depth bits, the first in the high bits.
unsigned packed_sample(const std::uint8_t *row, std::size_t k, unsigned depth) {
    if (depth == 8) {
        return row[k];
    }
    const std::size_t bit = k * depth;
    return row[bit / 8] >> (8 - depth - bit % 8) & ((1u << depth) - 1);
}
} // namespace

struct PngDecoder::State {
    explicit State(ImageInput &input) : reader{input, nullptr, false} {}
    Reader reader;
    Context context;
    spng_ihdr ihdr{};
    int format = 0;
    Palette palette;
    std::vector<std::uint8_t> scanline;
    bool done = false;
};

PngDecoder::PngDecoder(ImageInput &input, std::uint64_t most)
    : state_(std::make_unique<State>(input)) {
    State &s = *state_;
    s.context.reset(spng_ctx_new(0));
    if (!s.context) {
        throw std::bad_alloc();
    }
    spng_ctx *ctx = s.context.get();
    check(spng_set_png_stream(ctx, read_bytes, &s.reader), s.reader);
    check(spng_set_crc_action(ctx, SPNG_CRC_ERROR, SPNG_CRC_ERROR), s.reader);
    check(spng_set_chunk_limits(ctx, CHUNK_MEMORY, CHUNK_MEMORY), s.reader);
    check(spng_get_ihdr(ctx, &s.ihdr), s.reader);
    const std::string refusal = size_refusal(s.ihdr.width, s.ihdr.height, most);
    if (!refusal.empty()) {
        throw Failure(input.name(), refusal);
    }
    // Indexes come as they stand, so that one beyond the palette is seen;
    // 16-bit samples come whole, to be rounded here (the library's 8-bit
    // output drops the low byte).
    const bool indexed = s.ihdr.color_type == SPNG_COLOR_TYPE_INDEXED;
    const bool deep = s.ihdr.bit_depth == 16;
    s.format = indexed ? SPNG_FMT_PNG : deep ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8;
    check(spng_decode_image(ctx, nullptr, 0, s.format, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE),
          s.reader);
    if (indexed) {
        s.palette = palette_of(ctx, s.reader);
    }
    if (interlaced() || s.format != SPNG_FMT_RGBA8) {
        s.scanline.resize(indexed ? (std::size_t{width()} * s.ihdr.bit_depth + 7) / 8
                                  : std::size_t{width()} * (deep ? 8 : 4));
    }
}

PngDecoder::~PngDecoder() = default;

std::uint32_t PngDecoder::width() const {
    return state_->ihdr.width;
}

std::uint32_t PngDecoder::height() const {
    return state_->ihdr.height;
}

bool PngDecoder::interlaced() const {
    return state_->ihdr.interlace_method != SPNG_INTERLACE_NONE;
}

bool PngDecoder::next_scanline(const RowPlace &row_at) {
    State &s = *state_;
    if (s.done) {
        return false;
    }
    spng_ctx *ctx = s.context.get();
    spng_row_info info{};
    check(spng_get_row_info(ctx, &info), s.reader);
    std::uint8_t *row = row_at(info.row_num);
    const std::size_t row_bytes = std::size_t{4} * width();
    // Rows of 8-bit RGBA that are whole come straight into their place.
    const bool direct = s.scanline.empty();
    const int result = direct ? spng_decode_scanline(ctx, row, row_bytes)
                              : spng_decode_scanline(ctx, s.scanline.data(), s.scanline.size());
    if (result != SPNG_EOI) {
        check(result, s.reader);
    }
    if (!direct) {
        place_scanline(info.pass, row);
    }
    if (result == SPNG_EOI) {
        // The chunks after the pixels, to the end: their CRCs are checked too.
        check(spng_decode_chunks(ctx), s.reader);
        s.done = true;
    }
    return true;
}

void PngDecoder::place_scanline(int pass, std::uint8_t *row) {
    State &s = *state_;
    const bool indexed = s.ihdr.color_type == SPNG_COLOR_TYPE_INDEXED;
    const unsigned start = interlaced() ? PASS_X_START[pass] : 0;
    const unsigned step = interlaced() ? PASS_X_STEP[pass] : 1;
    const std::size_t count = width() > start ? (width() - start - 1) / step + 1 : 0;
    const std::uint8_t *scanline = s.scanline.data();
    for (std::size_t k = 0; k < count; ++k) {
        std::uint8_t *pixel = row + 4 * (start + k * step);
        if (indexed) {
            const unsigned index = packed_sample(scanline, k, s.ihdr.bit_depth);
            if (index >= s.palette.count) {
                check(SPNG_EPLTE_IDX, s.reader);
            }
            std::copy(s.palette.rgba[index], s.palette.rgba[index] + 4, pixel);
        } else if (s.format == SPNG_FMT_RGBA16) {
            for (std::size_t channel = 0; channel < 4; ++channel) {
                std::uint16_t sample = 0;
                std::memcpy(&sample, scanline + 8 * k + 2 * channel, 2);
                pixel[channel] = to_8_bits(sample);
            }
        } else {
            std::memcpy(pixel, scanline + 4 * k, 4);
        }
    }
}

DecodedImage decode_png(ImageInput &input, std::uint64_t most) {
    PngDecoder png(input, most);
    return decode_png(png);
}

DecodedImage decode_png(PngDecoder &png) {
    DecodedImage image;
    image.width = png.width();
    image.height = png.height();
    image.channels = 4;
    const std::size_t row_bytes = std::size_t{4} * image.width;
    // Not zeroed: every pixel is written before the image is used, and the
    // pages of a file that fails early are never touched.
    image.pixels.reset(static_cast<std::uint8_t *>(std::malloc(row_bytes * image.height)));
    if (!image.pixels) {
        throw std::bad_alloc();
    }
    std::uint8_t *pixels = image.pixels.get();
    while (png.next_scanline([&](std::uint32_t y) { return pixels + row_bytes * y; })) {
    }
    return image;
}
