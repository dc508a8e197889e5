// pixpng split IMAGE BASE: the image as pixfuse's two raw inputs.
#pragma once

#include "decode.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

// The number of distinct RGBA values among the pixels.
std::uint64_t count_colours(const RgbaImage &image);

// The line that says which pixfuse mode keeps an image of that many colours
// exact, or how to reduce them first.
std::string colour_advice(std::uint64_t colours, const std::string &image, const std::string &base);

// Writes base.data.raw and base.alpha.raw from the image file and reports on out.
void run_split(const std::string &image_path, const std::string &base, std::ostream &out);
