// PNG files of 8-bit RGBA through libspng, written row by row as they come.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Gives row y of the image (4 x width bytes), for y = 0, 1, ... in order.
using RowSource = std::function<const std::uint8_t *(std::uint32_t y)>;
// Takes the next bytes of the file.
using ByteSink = std::function<void(const std::uint8_t *bytes, std::size_t size)>;

// Writes the PNG of width x height pixels to sink; throws Failure naming name
// when the encoder fails, and whatever the sink or the source throws.
void write_png(std::uint32_t width, std::uint32_t height, const RowSource &rows,
               const ByteSink &sink, const std::string &name);
