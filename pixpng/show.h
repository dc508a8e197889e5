// pixpng show BASE WIDTH [-4|-8] [-o OUT]: pixfuse's output as a PNG.
#pragma once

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

// The RGBA pixels that pixfuse's output stands for, checked against its
// layout; a mismatch throws Failure naming the file at fault. files.output is
// not used.
std::vector<std::uint8_t> decode_layout(ShowMode mode, const std::vector<std::uint8_t> &pixels,
                                        const std::vector<std::uint8_t> &clut,
                                        const ShowFiles &files);

// The PNG of rgba, width pixels a row; throws Failure naming name.
std::vector<std::uint8_t> encode_png(const std::vector<std::uint8_t> &rgba, std::uint32_t width,
                                     const std::string &name);

void run_show(const std::string &base, std::uint32_t width, ShowMode mode, std::string output,
              std::ostream &out);
