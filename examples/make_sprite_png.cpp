// Writes the demo's sprite, sprite.png, into the directory given as the
// argument (default: the current one): a 48 x 48 ball in two colours, lit from
// the top left in steps, on a transparent ground, with an edge that fades out
// in four steps and a half-transparent shadow. It has real alpha and fewer
// than 256 RGBA colours (more than 16), so that pixfuse's 8-bit mode keeps it
// exactly and the 4-bit mode shows what merging does.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The encoder that wrote the committed sprite, so that it can be written anew
// byte for byte; pixpng itself writes with libspng.
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {
constexpr int SIZE = 48;

struct Rgba {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
    std::uint8_t alpha;
};

// Squared distances in quarter-pixel units from pixel centres, integers only.
int squared_distance(int x, int y, int centre_x4, int centre_y4) {
    const int dx = 4 * x + 2 - centre_x4;
    const int dy = 4 * y + 2 - centre_y4;
    return dx * dx + dy * dy;
}

// Six light levels, brightest near the top left of the ball.
int light_level(int x, int y) {
    const int squared = squared_distance(x, y, 4 * 17, 4 * 15);
    int level = 5;
    for (int radius = 8; radius <= 48; radius += 8) {
        if (squared > 16 * radius * radius) {
            --level;
        }
    }
    return level < 0 ? 0 : level;
}

Rgba ball(int x, int y, std::uint8_t alpha) {
    const int level = light_level(x, y);
    // A band across the middle in a second colour.
    const bool band = y >= 20 && y < 27;
    const int lift = 28 * level;
    if (band) {
        return Rgba{static_cast<std::uint8_t>(90 + lift), static_cast<std::uint8_t>(70 + lift),
                    static_cast<std::uint8_t>(20 + lift / 2), alpha};
    }
    return Rgba{static_cast<std::uint8_t>(20 + lift / 2), static_cast<std::uint8_t>(60 + lift),
                static_cast<std::uint8_t>(110 + lift), alpha};
}

Rgba pixel_at(int x, int y) {
    // Opaque within a radius of 18, then one step less opaque per pixel to 22.
    const int squared = squared_distance(x, y, 4 * 24, 4 * 22);
    const std::uint8_t alphas[] = {255, 192, 128, 64, 32};
    for (int step = 0; step < 5; ++step) {
        const int radius = 18 + step;
        if (squared <= 16 * radius * radius) {
            return ball(x, y, alphas[step]);
        }
    }
    // The shadow: a flat ellipse below the ball, half transparent.
    const int dx = 2 * x + 1 - 48;
    const int dy = 2 * y + 1 - 92;
    if (dx * dx + 16 * dy * dy <= 34 * 34) {
        return Rgba{0, 0, 0, 96};
    }
    return Rgba{0, 0, 0, 0};
}

void append(void *context, void *data, int size) {
    auto *file = static_cast<std::FILE **>(context);
    if (*file != nullptr && std::fwrite(data, 1, static_cast<std::size_t>(size), *file) !=
                                static_cast<std::size_t>(size)) {
        std::fclose(*file);
        *file = nullptr;
    }
}
} // namespace

int main(int argc, char **argv) {
    const std::string dir = argc > 1 ? argv[1] : ".";
    std::vector<Rgba> pixels;
    for (int y = 0; y < SIZE; ++y) {
        for (int x = 0; x < SIZE; ++x) {
            pixels.push_back(pixel_at(x, y));
        }
    }
    const std::string name = dir + "/sprite.png";
    std::FILE *file = std::fopen(name.c_str(), "wb");
    const bool encoded = file != nullptr && stbi_write_png_to_func(append, &file, SIZE, SIZE, 4,
                                                                   pixels.data(), SIZE * 4) != 0;
    const bool closed = file != nullptr && std::fclose(file) == 0;
    if (!encoded || !closed) {
        std::fprintf(stderr, "make_sprite_png: cannot write %s\n", name.c_str());
        return 1;
    }
    return 0;
}
