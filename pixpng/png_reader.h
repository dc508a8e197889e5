// PNG files through libspng: every chunk's CRC and the zlib checksum checked,
// an index beyond the palette refused, scanline by scanline.
#pragma once

#include "decode.h"

#include <functional>
#include <memory>

// Where row y of the image goes: 4 x width bytes of RGBA.
using RowPlace = std::function<std::uint8_t *(std::uint32_t y)>;

class PngDecoder {
  public:
    // Reads the signature and the header; an image of more than most bytes
    // of RGBA is refused. Failures throw Failure naming the input.
    PngDecoder(ImageInput &input, std::uint64_t most);
    ~PngDecoder();
    PngDecoder(const PngDecoder &) = delete;
    PngDecoder &operator=(const PngDecoder &) = delete;

    std::uint32_t width() const;
    std::uint32_t height() const;
    // Whether the rows come in seven passes, each pass giving part of the
    // pixels of some rows; else each scanline is the next row, whole.
    bool interlaced() const;

    // Decodes the next scanline into the row that row_at gives for it (its
    // other pixels left as they are); after the last one, reads the rest of
    // the file. False once every scanline has been decoded.
    bool next_scanline(const RowPlace &row_at);

  private:
    struct State;
    void place_scanline(int pass, std::uint8_t *row);
    std::unique_ptr<State> state_;
};

// The whole image.
DecodedImage decode_png(PngDecoder &png);
DecodedImage decode_png(ImageInput &input, std::uint64_t most);
