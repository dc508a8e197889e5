// The files that pixfuse reads and writes, and that pixpng makes for it and
// reads back: their names and their layouts, written down once.
#pragma once

#include <cstddef>
#include <cstdint>

// Every name is the base name followed directly by one of these.
constexpr const char DATA_SUFFIX[] = ".data.raw";
constexpr const char ALPHA_SUFFIX[] = ".alpha.raw";
constexpr const char RGBA_SUFFIX[] = ".rgba";
constexpr const char INDEX_8BIT_SUFFIX[] = ".8bit";
constexpr const char INDEX_4BIT_SUFFIX[] = ".4bit";
constexpr const char CLUT_SUFFIX[] = ".clut";
constexpr std::size_t LONGEST_SUFFIX_LENGTH = sizeof ALPHA_SUFFIX - 1;

// Both raw inputs hold 3 bytes a pixel: R, G, B of the colour, and of the
// alpha image three bytes whose mean is the alpha.
constexpr std::size_t RAW_PIXEL_SIZE = 3;

// One colour: a pixel of the .rgba output, a colour table entry and a record
// of the .clut file alike, its bytes in this order.
struct RgbaPixel {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
    std::uint8_t alpha;
};
constexpr std::size_t CLUT_RECORD_SIZE = 4;
static_assert(sizeof(RgbaPixel) == CLUT_RECORD_SIZE, "a record is the four channels, unpadded");

// The record of the 8-bit CLUT that holds table entry index: the second and
// third run of eight in every 32 trade places, which is bits 3 and 4
// exchanged. The exchange is its own inverse, so it also gives the entry that
// a record position holds.
constexpr std::uint32_t clut_position_8bit(std::uint32_t index) {
    return (index & ~0x18u) | ((index & 0x08u) << 1) | ((index & 0x10u) >> 1);
}

// A byte of the .4bit output holds two pixels: the first of the pair in the
// low half.
constexpr std::uint8_t pack_4bit_pair(unsigned first, unsigned second) {
    return static_cast<std::uint8_t>(first | second << 4);
}
constexpr unsigned first_of_4bit_pair(std::uint8_t byte) {
    return byte & 0x0Fu;
}
constexpr unsigned second_of_4bit_pair(std::uint8_t byte) {
    return byte >> 4;
}
