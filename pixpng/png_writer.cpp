#include "png_writer.h"

#include "messages.h"

#include <exception>
#include <memory>
#include <new>
#include <spng.h>
#include <zlib.h>

namespace {
struct ContextFree {
    void operator()(spng_ctx *context) const {
        spng_ctx_free(context);
    }
};

// A preview, not an archive: every row filtered by Paeth's predictor, then
// compressed in zlib's run-length mode, which looks only for repeats of the
// byte before. On photo-like images that is as small as zlib's fastest level
// with a filter chosen for each row, at a fraction of its time, and on flat
// ones smaller (bench/README.md has the figures).
constexpr int COMPRESSION_LEVEL = 1;

struct Writer {
    const ByteSink &sink;
    // A failure of the sink, kept while the library unwinds in C.
    std::exception_ptr failure;
};

int write_bytes(spng_ctx *, void *user, void *bytes, std::size_t length) {
    auto *writer = static_cast<Writer *>(user);
    try {
        writer->sink(static_cast<const std::uint8_t *>(bytes), length);
        return 0;
    } catch (...) {
        writer->failure = std::current_exception();
        return SPNG_IO_ERROR;
    }
}
} // namespace

void write_png(std::uint32_t width, std::uint32_t height, const RowSource &rows,
               const ByteSink &sink, const std::string &name) {
    Writer writer{sink, nullptr};
    const std::unique_ptr<spng_ctx, ContextFree> context(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!context) {
        throw std::bad_alloc();
    }
    spng_ctx *ctx = context.get();
    const auto check = [&](int result) {
        if (writer.failure) {
            std::rethrow_exception(writer.failure);
        }
        if (result != 0 && result != SPNG_EOI) {
            throw Failure(name, std::string("cannot encode: ") + spng_strerror(result));
        }
    };
    spng_ihdr ihdr{};
    ihdr.width = width;
    ihdr.height = height;
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    check(spng_set_png_stream(ctx, write_bytes, &writer));
    check(spng_set_ihdr(ctx, &ihdr));
    check(spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, COMPRESSION_LEVEL));
    check(spng_set_option(ctx, SPNG_IMG_COMPRESSION_STRATEGY, Z_RLE));
    check(spng_set_option(ctx, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_PAETH));
    check(spng_encode_image(ctx, nullptr, 0, SPNG_FMT_PNG,
                            SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE));
    const std::size_t row_bytes = std::size_t{4} * width;
    for (std::uint32_t y = 0; y < height; ++y) {
        check(spng_encode_row(ctx, rows(y), row_bytes));
    }
}
