#include "stb_reader.h"

#include "messages.h"
#include "stb_checks.h"

#include <cstdlib>
#include <exception>
#include <stb_image.h>

namespace {
struct Stream {
    Stream(ImageInput &input_, StreamCheck *check_) : input(input_), check(check_) {}
    ImageInput &input;
    StreamCheck *check;
    // The reader's own buffer: the target of its first read, and of every
    // read made to refill it.
    const char *refill_buffer = nullptr;
    bool cut = false;
    std::exception_ptr failure;
};

std::size_t take(Stream &stream, char *dest, std::size_t size) {
    const std::uint64_t at = stream.input.position();
    const std::size_t got = stream.input.read(dest, size);
    if (stream.check != nullptr) {
        stream.check->see(reinterpret_cast<const std::uint8_t *>(dest), got, at);
    }
    return got;
}

// A refill is made when the reader needs one more byte and asks for a
// whole buffer; any other read asks for exactly what it needs.
int read_bytes(void *user, char *dest, int size) {
    auto &stream = *static_cast<Stream *>(user);
    if (stream.refill_buffer == nullptr) {
        stream.refill_buffer = dest;
    }
    if (stream.failure || size <= 0) {
        return 0;
    }
    try {
        const std::size_t got = take(stream, dest, static_cast<std::size_t>(size));
        const std::size_t needed =
            dest == stream.refill_buffer ? 1 : static_cast<std::size_t>(size);
        if (got < needed) {
            stream.cut = true;
        }
        return static_cast<int>(got);
    } catch (...) {
        stream.failure = std::current_exception();
        return 0;
    }
}

void skip_bytes(void *user, int count) {
    auto &stream = *static_cast<Stream *>(user);
    char block[4096];
    try {
        for (int left = count; left > 0 && !stream.failure;) {
            const std::size_t want = std::min<std::size_t>(sizeof block, left);
            const std::size_t got = take(stream, block, want);
            if (got < want) {
                stream.cut = true;
                return;
            }
            left -= static_cast<int>(got);
        }
    } catch (...) {
        stream.failure = std::current_exception();
    }
}

// Asked only by readers that are not built.
int at_end(void *user) {
    return static_cast<Stream *>(user)->cut ? 1 : 0;
}

[[noreturn]] void refuse(const ImageInput &input, const std::string &reason) {
    throw Failure(input.name(), "cannot decode: " + reason);
}

void refuse_size(const ImageInput &input, std::int64_t width, std::int64_t height,
                 std::uint64_t most) {
    if (width <= 0 || height <= 0) {
        refuse(input, "the image declares no pixels");
    }
    const std::string refusal =
        size_refusal(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), most);
    if (!refusal.empty()) {
        throw Failure(input.name(), refusal);
    }
}

// No TGA or BMP holds its pixels in fewer bytes than a 64th of their count:
// a run-length packet of a TGA covers at most 128 pixels with a byte and a
// value of one byte or more, a BMP takes at least a bit a pixel. A file known
// to be shorter is cut, and is refused before the reader fills an image of
// that size with nothing.
constexpr std::uint64_t PIXELS_A_BYTE_AT_MOST = 64;
constexpr std::uint64_t SHORTEST_HEADER = 18;
} // namespace

DecodedImage decode_tga_or_bmp(ImageInput &input, std::uint64_t most) {
    // The size first, from the header at hand, so that a huge one is refused
    // before the reader allocates anything for it. A top-down BMP declares a
    // negative height.
    const int head_size = static_cast<int>(input.head_size());
    int width = 0;
    int height = 0;
    int channels = 0;
    if (stbi_info_from_memory(input.head(), head_size, &width, &height, &channels) != 0) {
        const std::int64_t rows = std::llabs(static_cast<long long>(height));
        refuse_size(input, width, rows, most);
        const std::uint64_t pixels =
            static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(rows);
        if (input.known_size() >= 0 && static_cast<std::uint64_t>(input.known_size()) <
                                           SHORTEST_HEADER + pixels / PIXELS_A_BYTE_AT_MOST) {
            refuse(input, "the file ends before its last pixel");
        }
    }
    const std::unique_ptr<StreamCheck> check = stream_check_for(input.head(), input.head_size());
    Stream stream(input, check.get());
    const stbi_io_callbacks callbacks{read_bytes, skip_bytes, at_end};
    forget_stb_failure_reason();
    // The file's own channels: an expansion to four here would take a second
    // buffer of the whole image.
    PixelBytes pixels(stbi_load_from_callbacks(&callbacks, &stream, &width, &height, &channels, 0));
    if (stream.failure) {
        std::rethrow_exception(stream.failure);
    }
    if (!pixels) {
        const char *reason = stbi_failure_reason();
        refuse(input, reason != nullptr ? reason : "the decoder failed without a reason");
    }
    refuse_size(input, width, height, most);
    if (stream.cut) {
        refuse(input, "the file ends before its last pixel");
    }
    if (check && !check->fault().empty()) {
        refuse(input, check->fault());
    }
    if (channels < 1 || channels > 4) {
        refuse(input, "the decoder gave " + std::to_string(channels) + " channels");
    }
    DecodedImage image;
    image.width = static_cast<std::uint32_t>(width);
    image.height = static_cast<std::uint32_t>(height);
    image.channels = static_cast<unsigned>(channels);
    image.pixels = std::move(pixels);
    return image;
}
