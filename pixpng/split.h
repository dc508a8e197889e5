// pixpng split IMAGE BASE: the image as pixfuse's two raw inputs.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

// The lines after the image's size and the files written: which pixfuse mode
// keeps an image of that many colours and pixels exact, or how to reduce the
// colours first; then the command that shows pixfuse's output.
std::string split_advice(std::uint64_t colors, std::uint32_t width, std::uint32_t height,
                         const std::string &image, const std::string &base);

// Writes base.data.raw and base.alpha.raw from the image file and reports on out.
void run_split(const std::string &image_path, const std::string &base, std::ostream &out);
