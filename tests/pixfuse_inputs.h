// What the pixfuse tests share: the syntax summary the program prints, and
// the raw inputs and obstacles they make.
#pragma once

#include "tool_runner.h"

#include <cstddef>
#include <string>
#include <unistd.h>

const std::string SYNTAX = "syntax: pixfuse <file> [-4|-8]\n"
                           "parameter \"-4\" and \"-8\" selects 4bit or 8bit CLUT output\n"
                           "creates <file>.xxxx from <file>.data.raw and <file>.alpha.raw\n";

// A raw image of one grey level: as an alpha input, that alpha for every pixel.
inline std::string grey(std::size_t pixels, int level) {
    return std::string(pixels * 3, static_cast<char>(level));
}

// Pixel i is (i mod 16, 0, 0): at most 16 colours, so every mode keeps them all.
inline std::string sixteen_colors(std::size_t pixels) {
    std::string data;
    for (std::size_t i = 0; i < pixels; ++i) {
        data += std::string{static_cast<char>(i % 16), '\0', '\0'};
    }
    return data;
}

// Pixel i is (i, 2i, 3i) times step, each channel modulo 256: for step 1, 256
// colours, so that -4 merges and -8 keeps them all; as an alpha input, a ramp.
inline std::string ramp(std::size_t pixels, int step) {
    std::string bytes;
    for (std::size_t i = 0; i < pixels; ++i) {
        for (int c = 1; c <= 3; ++c) {
            bytes += static_cast<char>(i * static_cast<std::size_t>(step * c) & 0xFF);
        }
    }
    return bytes;
}

// A file of that name on which every write fails, as on a full disk.
inline bool link_to_full(const ScratchDir &dir, const char *name) {
    return symlink("/dev/full", dir.file(name).c_str()) == 0;
}
