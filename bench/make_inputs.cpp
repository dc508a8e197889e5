// Writes the benchmark's inputs from a fixed seed, so every run and every
// machine gets the same bytes.
//   bench_make_inputs image <kind> <width> <bytes> <data.raw> <alpha.raw> [seed]
//   (kind: few, texture, photo, rgba16, rgba256, sprite, noise, fractal, scene,
//   unique or static; another seed gives another image of the same kind)
//   bench_make_inputs elf <segment bytes> <file.elf>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr std::uint64_t SEED = 0x5EEDBE4C4u;
constexpr std::size_t BLOCK_SIZE = 1 << 16;

std::uint64_t random_state = SEED;
// The state an image started from, which its lattice noise is drawn from too.
std::uint64_t start_state = SEED;

// splitmix64: small, and the same sequence everywhere.
std::uint64_t next_random() {
    std::uint64_t z = (random_state += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

unsigned random_below(unsigned limit) {
    return static_cast<unsigned>(next_random() % limit);
}

// Buffered output that reports a failed write once, at the end.
struct Output {
    std::FILE *file;
    unsigned char block[BLOCK_SIZE];
    std::size_t used;
    bool failed;
};

void put(Output &out, unsigned value) {
    out.block[out.used++] = static_cast<unsigned char>(value);
    if (out.used == BLOCK_SIZE) {
        out.failed |= std::fwrite(out.block, out.used, 1, out.file) != 1;
        out.used = 0;
    }
}

bool finish(Output &out) {
    if (out.used > 0) {
        out.failed |= std::fwrite(out.block, out.used, 1, out.file) != 1;
    }
    return std::fclose(out.file) == 0 && !out.failed;
}

Output data_out;
Output alpha_out;

// A colour of a fixed set: RGB in the data image, a grey whose mean is the alpha.
struct Color {
    unsigned red, green, blue, alpha;
};

constexpr unsigned MAX_COLORS = 256;
Color colors[MAX_COLORS];
unsigned palette_size = 0; // of an image whose pixels pick among the colours

// Distinct as RGBA, so the image holds exactly count colours once each is used.
// The alpha is one of four levels, or any level with any_alpha.
void pick_colors(unsigned count, bool any_alpha) {
    for (unsigned i = 0; i < count; ++i) {
        bool fresh = false;
        while (!fresh) {
            colors[i] = Color{random_below(256), random_below(256), random_below(256),
                              any_alpha ? random_below(256) : random_below(4) * 85};
            fresh = true;
            for (unsigned j = 0; j < i; ++j) {
                fresh &= std::memcmp(&colors[i], &colors[j], sizeof(Color)) != 0;
            }
        }
    }
}

unsigned clamp_byte(int value) {
    return value < 0 ? 0u : value > 255 ? 255u : static_cast<unsigned>(value);
}

// A triangle wave between 0 and 255: smooth gradients that keep turning.
int wave(unsigned long position) {
    const int phase = static_cast<int>(position % 510);
    return phase < 255 ? phase : 510 - phase;
}

int noise() {
    return static_cast<int>(random_below(13)) - 6;
}

// Gradients with a little noise, so that nearly every pixel is a new colour.
void photo_pixel(unsigned long x, unsigned long y, unsigned (&rgb)[3], unsigned (&grey)[3]) {
    rgb[0] = clamp_byte(wave(x / 7 + y / 13) + noise());
    rgb[1] = clamp_byte(wave(y / 5 + 3 * x / 29) + noise());
    rgb[2] = clamp_byte(wave((x + 2 * y) / 11) + noise());
    const int level = wave(x / 3 + 400 + y / 9);
    for (unsigned &byte : grey) {
        byte = clamp_byte(level + noise());
    }
}

// Every pixel picks one of the colours at random; the first ones take each in
// turn, so every colour occurs.
void palette_pixel(unsigned long index, unsigned count, unsigned (&rgb)[3], unsigned (&grey)[3]) {
    const Color &c = colors[index < count ? index : random_below(count)];
    rgb[0] = c.red;
    rgb[1] = c.green;
    rgb[2] = c.blue;
    grey[0] = grey[1] = grey[2] = c.alpha;
}

// Flat bands of colour under a round mask whose edge fades out over a few
// pixels, as a sprite cut out of its background: few colours inside and
// outside, and every band's colour at many alpha levels along the edge.
constexpr unsigned SPRITE_BANDS = 40;
constexpr double SPRITE_EDGE = 6.0;

void sprite_pixel(unsigned long x, unsigned long y, unsigned long width, unsigned long height,
                  unsigned (&rgb)[3], unsigned (&grey)[3]) {
    const Color &band = colors[y * SPRITE_BANDS / height];
    rgb[0] = band.red;
    rgb[1] = band.green;
    rgb[2] = band.blue;
    const double dx = static_cast<double>(x) - static_cast<double>(width) / 2;
    const double dy = static_cast<double>(y) - static_cast<double>(height) / 2;
    const double radius = 0.45 * static_cast<double>(width < height ? width : height);
    const double inside = (radius - std::sqrt(dx * dx + dy * dy)) / SPRITE_EDGE;
    const double level = inside <= 0 ? 0 : inside >= 1 ? 255 : 255 * inside;
    grey[0] = grey[1] = grey[2] = static_cast<unsigned>(level);
}

// A smooth opaque field with noise of 0 to 7 on every channel: nearly every
// pixel is a new colour, and neighbours differ more than in the photo.
void noise_pixel(unsigned long x, unsigned long y, unsigned (&rgb)[3], unsigned (&grey)[3]) {
    rgb[0] = clamp_byte(wave(x / 5 + y / 17) / 2 + 40 + static_cast<int>(random_below(8)));
    rgb[1] = clamp_byte(wave(y / 7 + x / 23) / 2 + 80 + static_cast<int>(random_below(8)));
    rgb[2] = clamp_byte(wave((2 * x + y) / 19) / 2 + 20 + static_cast<int>(random_below(8)));
    grey[0] = grey[1] = grey[2] = 255;
}

// A hash of a lattice point to [0, 1), the same on every machine.
double lattice(long x, long y, unsigned layer) {
    std::uint64_t z = start_state ^ (static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15u) ^
                      (static_cast<std::uint64_t>(y) * 0xC2B2AE3D27D4EB4Fu) ^
                      (std::uint64_t{layer} << 56);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return static_cast<double>((z ^ (z >> 31)) >> 11) / 9007199254740992.0;
}

double smooth(double t) {
    return t * t * (3 - 2 * t);
}

// Value noise of one lattice period, smoothly interpolated.
double value_noise(double x, double y, double period, unsigned layer) {
    const double fx = x / period;
    const double fy = y / period;
    const long ix = static_cast<long>(std::floor(fx));
    const long iy = static_cast<long>(std::floor(fy));
    const double tx = smooth(fx - static_cast<double>(ix));
    const double ty = smooth(fy - static_cast<double>(iy));
    const double top = lattice(ix, iy, layer) * (1 - tx) + lattice(ix + 1, iy, layer) * tx;
    const double bottom =
        lattice(ix, iy + 1, layer) * (1 - tx) + lattice(ix + 1, iy + 1, layer) * tx;
    return top * (1 - ty) + bottom * ty;
}

// Fractal noise: octaves from a period of `largest` pixels down to 2, each
// weighted by `persistence` times the one before, scaled to [0, 1).
double fractal_noise(double x, double y, double largest, double persistence, unsigned layer) {
    double sum = 0;
    double weight = 1;
    double total = 0;
    for (double period = largest; period >= 2; period /= 2) {
        sum += weight * value_noise(x, y, period, layer++);
        total += weight;
        weight *= persistence;
    }
    return sum / total;
}

// Stretches a noise value around its mean of one half over the byte range.
unsigned noise_byte(double value, double contrast) {
    return clamp_byte(static_cast<int>(std::lround(127.5 + (value - 0.5) * contrast * 255)));
}

// A rough fractal field: every channel its own fractal noise whose fine
// octaves stay strong, so that neighbours are alike only roughly and the image
// holds hundreds of thousands of colours. Opaque.
void fractal_pixel(unsigned long x, unsigned long y, unsigned (&rgb)[3], unsigned (&grey)[3]) {
    const double fx = static_cast<double>(x);
    const double fy = static_cast<double>(y);
    for (unsigned channel = 0; channel < 3; ++channel) {
        rgb[channel] = noise_byte(fractal_noise(fx, fy, 512, 0.7, 16 * channel), 2.2);
    }
    grey[0] = grey[1] = grey[2] = 255;
}

// A landscape photograph, made up: a sky with clouds, hills with a textured
// surface, lit round objects with soft edges and shadows, a vignette and the
// grain of a sensor. Opaque, like a photograph.
constexpr unsigned SCENE_OBJECTS = 24;

struct SceneObject {
    double x, y, radius; // as fractions of the width
    double red, green, blue;
};

SceneObject scene_objects[SCENE_OBJECTS];

void pick_scene() {
    for (SceneObject &object : scene_objects) {
        object.x = random_below(1000) / 1000.0;
        object.y = 0.45 + random_below(500) / 1000.0;
        object.radius = 0.02 + random_below(80) / 1000.0;
        object.red = 40 + random_below(200);
        object.green = 40 + random_below(200);
        object.blue = 40 + random_below(200);
    }
}

// Roughly normal grain of a few levels.
int grain() {
    return static_cast<int>(random_below(5) + random_below(5) + random_below(5)) - 6;
}

void scene_pixel(unsigned long x, unsigned long y, unsigned long width, unsigned (&rgb)[3],
                 unsigned (&grey)[3]) {
    const double w = static_cast<double>(width);
    const double u = static_cast<double>(x) / w;
    const double v = static_cast<double>(y) / w;
    const double fx = static_cast<double>(x);
    const double fy = static_cast<double>(y);
    const double horizon = 0.42 + 0.12 * (fractal_noise(fx, 0, w / 2, 0.5, 100) - 0.5);
    double color[3];
    if (v < horizon) {
        const double cloud = smooth(std::fmin(
            1, std::fmax(0, 2.5 * (fractal_noise(fx, fy * 2.5, w / 4, 0.55, 120) - 0.45))));
        const double sky[3] = {90 + 90 * v, 140 + 80 * v, 230 - 30 * v};
        for (unsigned c = 0; c < 3; ++c) {
            color[c] = sky[c] * (1 - cloud) + 235 * cloud;
        }
    } else {
        const double depth = (v - horizon) / (1.2 - horizon);
        const double surface = fractal_noise(fx, fy, w / 8, 0.65, 140);
        const double detail = fractal_noise(fx, fy, 16, 0.8, 160);
        const double light = 0.55 + 0.6 * surface + 0.25 * (detail - 0.5);
        const double ground[3] = {70 + 60 * depth, 110 + 30 * surface, 40 + 20 * depth};
        for (unsigned c = 0; c < 3; ++c) {
            color[c] = ground[c] * light;
        }
    }
    for (const SceneObject &object : scene_objects) {
        const double dx = (u - object.x) / object.radius;
        const double dy = (v - object.y) / object.radius;
        const double shadow_dx = dx - 0.5;
        const double shadow_dy = (dy - 0.9) * 3;
        const double shadow_distance = shadow_dx * shadow_dx + shadow_dy * shadow_dy;
        if (shadow_distance < 1 && v > horizon) {
            const double shade = 1 - 0.45 * smooth(1 - shadow_distance);
            for (double &channel : color) {
                channel *= shade;
            }
        }
        const double distance = std::sqrt(dx * dx + dy * dy);
        if (distance >= 1) {
            continue;
        }
        // A sphere lit from the upper left, its edge blended over two pixels.
        const double nz = std::sqrt(1 - distance * distance);
        const double diffuse = std::fmax(0, -0.5 * dx - 0.6 * dy + 0.62 * nz);
        const double specular = std::pow(std::fmax(0, diffuse), 24) * 160;
        const double cover = std::fmin(1, (1 - distance) * object.radius * w / 2);
        const double body[3] = {object.red, object.green, object.blue};
        for (unsigned c = 0; c < 3; ++c) {
            const double lit = body[c] * (0.25 + 0.85 * diffuse) + specular;
            color[c] = color[c] * (1 - cover) + lit * cover;
        }
    }
    const double cu = u - 0.5;
    const double cv = v - 0.5;
    const double vignette = 1 - 0.35 * (cu * cu + cv * cv);
    for (unsigned c = 0; c < 3; ++c) {
        rgb[c] = clamp_byte(static_cast<int>(std::lround(color[c] * vignette)) + grain());
    }
    grey[0] = grey[1] = grey[2] = 255;
}

// Every pixel a colour of its own, up to 4096 x 4096, changing smoothly: red
// and green follow the position in steps of 16 pixels, and blue the place
// within the step.
void unique_pixel(unsigned long x, unsigned long y, unsigned long width, unsigned (&rgb)[3],
                  unsigned (&grey)[3]) {
    const unsigned long sx = x * 4096 / width;
    const unsigned long sy = y * 4096 / width;
    rgb[0] = static_cast<unsigned>(sx >> 4 & 0xFF);
    rgb[1] = static_cast<unsigned>(sy >> 4 & 0xFF);
    rgb[2] = static_cast<unsigned>((sy & 15) << 4 | (sx & 15));
    grey[0] = grey[1] = grey[2] = 255;
}

// Every channel of every pixel drawn at random, alpha too: nothing repeats and
// no pixel resembles its neighbours.
void static_pixel(unsigned (&rgb)[3], unsigned (&grey)[3]) {
    const std::uint64_t bits = next_random();
    for (unsigned c = 0; c < 3; ++c) {
        rgb[c] = static_cast<unsigned>(bits >> (8 * c)) & 0xFF;
    }
    grey[0] = grey[1] = grey[2] = static_cast<unsigned>(bits >> 24) & 0xFF;
}

enum class Kind { PALETTE, PHOTO, SPRITE, NOISE, FRACTAL, SCENE, UNIQUE, STATIC, UNKNOWN };

// The kind, with its colours picked.
Kind pick_kind(const char *name) {
    struct Named {
        const char *name;
        Kind kind;
        unsigned colors;
        bool any_alpha;
    };
    const Named kinds[] = {
        {"few", Kind::PALETTE, 16, false},   {"texture", Kind::PALETTE, 256, false},
        {"rgba16", Kind::PALETTE, 16, true}, {"rgba256", Kind::PALETTE, 256, true},
        {"photo", Kind::PHOTO, 0, false},    {"sprite", Kind::SPRITE, SPRITE_BANDS, false},
        {"noise", Kind::NOISE, 0, false},    {"fractal", Kind::FRACTAL, 0, false},
        {"scene", Kind::SCENE, 0, false},    {"unique", Kind::UNIQUE, 0, false},
        {"static", Kind::STATIC, 0, false}};
    for (const Named &k : kinds) {
        if (std::strcmp(name, k.name) == 0) {
            pick_colors(k.colors, k.any_alpha);
            palette_size = k.kind == Kind::PALETTE ? k.colors : 0;
            if (k.kind == Kind::SCENE) {
                pick_scene();
            }
            return k.kind;
        }
    }
    return Kind::UNKNOWN;
}

void image_pixel(Kind kind, unsigned long index, unsigned long width, unsigned long height,
                 unsigned (&rgb)[3], unsigned (&grey)[3]) {
    const unsigned long x = index % width;
    const unsigned long y = index / width;
    if (kind == Kind::PHOTO) {
        photo_pixel(x, y, rgb, grey);
    } else if (kind == Kind::SPRITE) {
        sprite_pixel(x, y, width, height, rgb, grey);
    } else if (kind == Kind::NOISE) {
        noise_pixel(x, y, rgb, grey);
    } else if (kind == Kind::FRACTAL) {
        fractal_pixel(x, y, rgb, grey);
    } else if (kind == Kind::SCENE) {
        scene_pixel(x, y, width, rgb, grey);
    } else if (kind == Kind::UNIQUE) {
        unique_pixel(x, y, width, rgb, grey);
    } else if (kind == Kind::STATIC) {
        static_pixel(rgb, grey);
    } else {
        palette_pixel(index, palette_size, rgb, grey);
    }
}

int write_image(const char *kind_name, unsigned long width, unsigned long bytes, const char *data,
                const char *alpha, std::uint64_t seed) {
    random_state = SEED + seed;
    start_state = random_state;
    const Kind kind = pick_kind(kind_name);
    if (kind == Kind::UNKNOWN) {
        std::fprintf(stderr, "unknown image kind %s\n", kind_name);
        return 2;
    }
    data_out.file = std::fopen(data, "wb");
    alpha_out.file = std::fopen(alpha, "wb");
    if (data_out.file == nullptr || alpha_out.file == nullptr || width == 0) {
        std::fprintf(stderr, "cannot create %s or %s\n", data, alpha);
        return 1;
    }
    const unsigned long height = (bytes / 3 + width - 1) / width;
    // A trailing part of a pixel is written too, so each file has exactly bytes bytes.
    for (unsigned long written = 0, index = 0; written < bytes; ++index) {
        unsigned rgb[3];
        unsigned grey[3];
        image_pixel(kind, index, width, height, rgb, grey);
        for (unsigned k = 0; k < 3 && written < bytes; ++k, ++written) {
            put(data_out, rgb[k]);
            put(alpha_out, grey[k]);
        }
    }
    return finish(data_out) && finish(alpha_out) ? 0 : 1;
}

void put_u16(Output &out, unsigned value) {
    put(out, value & 0xFF);
    put(out, value >> 8);
}

void put_u32(Output &out, unsigned long value) {
    put_u16(out, value & 0xFFFF);
    put_u16(out, (value >> 16) & 0xFFFF);
}

// One loadable segment of random bytes at offset 4096, after the two headers.
int write_elf(unsigned long segment_bytes, const char *path) {
    constexpr unsigned SEGMENT_OFFSET = 4096;
    Output &out = data_out;
    out.file = std::fopen(path, "wb");
    if (out.file == nullptr) {
        std::fprintf(stderr, "cannot create %s\n", path);
        return 1;
    }
    const unsigned char ident[16] = {0x7F, 'E', 'L', 'F', 1, 1, 1};
    for (unsigned char byte : ident) {
        put(out, byte);
    }
    put_u16(out, 2);              // e_type: executable
    put_u16(out, 3);              // e_machine
    put_u32(out, 1);              // e_version
    put_u32(out, 0x08048000);     // e_entry
    put_u32(out, 52);             // e_phoff
    put_u32(out, 0);              // e_shoff
    put_u32(out, 0);              // e_flags
    put_u16(out, 52);             // e_ehsize
    put_u16(out, 32);             // e_phentsize
    put_u16(out, 1);              // e_phnum
    put_u16(out, 40);             // e_shentsize
    put_u16(out, 0);              // e_shnum
    put_u16(out, 0);              // e_shstrndx
    put_u32(out, 1);              // p_type: load
    put_u32(out, SEGMENT_OFFSET); // p_offset
    put_u32(out, 0x08048000);     // p_vaddr
    put_u32(out, 0x08048000);     // p_paddr
    put_u32(out, segment_bytes);  // p_filesz
    put_u32(out, segment_bytes);  // p_memsz
    put_u32(out, 5);              // p_flags
    put_u32(out, SEGMENT_OFFSET); // p_align
    for (unsigned i = 52 + 32; i < SEGMENT_OFFSET; ++i) {
        put(out, 0);
    }
    for (unsigned long i = 0; i < segment_bytes; i += 8) {
        const std::uint64_t bits = next_random();
        for (unsigned k = 0; k < 8 && i + k < segment_bytes; ++k) {
            put(out, static_cast<unsigned>(bits >> (8 * k)) & 0xFF);
        }
    }
    return finish(out) ? 0 : 1;
}
} // namespace

int main(int argc, char **argv) {
    if ((argc == 7 || argc == 8) && std::strcmp(argv[1], "image") == 0) {
        return write_image(argv[2], std::strtoul(argv[3], nullptr, 10),
                           std::strtoul(argv[4], nullptr, 10), argv[5], argv[6],
                           argc == 8 ? std::strtoull(argv[7], nullptr, 10) : 0);
    }
    if (argc == 4 && std::strcmp(argv[1], "elf") == 0) {
        return write_elf(std::strtoul(argv[2], nullptr, 10), argv[3]);
    }
    std::fprintf(stderr, "usage: bench_make_inputs image few|texture|photo|rgba16|rgba256|"
                         "sprite|noise|fractal|scene|unique|static <width> <bytes> <data.raw> "
                         "<alpha.raw> [seed]\n"
                         "       bench_make_inputs elf <segment bytes> <file.elf>\n");
    return 2;
}
