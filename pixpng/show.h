// pixpng show BASE WIDTH [-4|-8] [-o OUT]: pixfuse's output as a PNG.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

enum class ShowMode { Rgba, Indexes8, Indexes4 };

// The file names that belong to a mode: the pixels, the CLUT (none for RGBA)
// and the default output.
struct ShowFiles {
    std::string pixels;
    std::string clut;
    std::string output;
};
ShowFiles show_files(const std::string &base, ShowMode mode);

// Checks pixfuse's output against its layout: whole pixels, whole CLUT
// records, and a record for every index. Returns the number of pixels; a
// mismatch throws Failure naming the file at fault. files.output is not used.
std::size_t check_layout(ShowMode mode, const std::vector<std::uint8_t> &pixels,
                         const std::vector<std::uint8_t> &clut, const ShowFiles &files);

// The RGBA of count pixels from pixel first on, into rgba (4 x count bytes),
// of an output that check_layout has passed.
void layout_pixels(ShowMode mode, const std::vector<std::uint8_t> &pixels,
                   const std::vector<std::uint8_t> &clut, std::size_t first, std::size_t count,
                   std::uint8_t *rgba);

void run_show(const std::string &base, std::uint32_t width, ShowMode mode, std::string output,
              std::ostream &out);
