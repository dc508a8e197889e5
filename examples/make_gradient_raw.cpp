// Writes the demo's raw image pair into the directory given as the argument
// (default: the current one): gradient.data.raw, a 128 x 128 colour gradient
// in steps with two flat areas, and gradient.alpha.raw, a grey round mask
// whose soft edge falls off in five steps.
#include <cstdint>
#include <cstdio>
#include <string>

namespace {
constexpr int SIZE = 128;

struct Rgb {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

bool inside(int x, int y, int left, int top, int width, int height) {
    return x >= left && x < left + width && y >= top && y < top + height;
}

// Eight steps across and down, so the image stays within an 8-bit table.
Rgb color_at(int x, int y) {
    if (inside(x, y, 12, 84, 32, 32)) {
        return Rgb{20, 40, 120};
    }
    if (inside(x, y, 76, 14, 40, 14)) {
        return Rgb{230, 200, 40};
    }
    const int column = x / 16;
    const int row = y / 16;
    return Rgb{static_cast<std::uint8_t>(40 + 30 * column),
               static_cast<std::uint8_t>(40 + 28 * row),
               static_cast<std::uint8_t>(200 - 10 * (column + row))};
}

// Opaque within a radius of 52 pixels, clear beyond 60, stepped in between.
// Distances are taken between pixel centres in half-pixel units, so all of it
// is integer arithmetic.
std::uint8_t alpha_at(int x, int y) {
    const int dx = 2 * x + 1 - SIZE;
    const int dy = 2 * y + 1 - SIZE;
    const int squared = dx * dx + dy * dy;
    int alpha = 255;
    for (int radius = 52; radius < 62; radius += 2) {
        if (squared > 4 * radius * radius) {
            alpha -= 51;
        }
    }
    return static_cast<std::uint8_t>(alpha);
}

bool write_images(const std::string &dir) {
    std::FILE *data = std::fopen((dir + "/gradient.data.raw").c_str(), "wb");
    std::FILE *alpha = std::fopen((dir + "/gradient.alpha.raw").c_str(), "wb");
    bool written = data != nullptr && alpha != nullptr;
    for (int y = 0; written && y < SIZE; ++y) {
        for (int x = 0; x < SIZE; ++x) {
            const Rgb color = color_at(x, y);
            const std::uint8_t level = alpha_at(x, y);
            std::putc(color.red, data);
            std::putc(color.green, data);
            std::putc(color.blue, data);
            std::putc(level, alpha);
            std::putc(level, alpha);
            std::putc(level, alpha);
        }
    }
    if (data != nullptr && std::fclose(data) != 0) {
        written = false;
    }
    if (alpha != nullptr && std::fclose(alpha) != 0) {
        written = false;
    }
    return written;
}
} // namespace

int main(int argc, char **argv) {
    const std::string dir = argc > 1 ? argv[1] : ".";
    if (!write_images(dir)) {
        std::fprintf(stderr, "make_gradient_raw: cannot write the images into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
