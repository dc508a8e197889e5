// Every kernel's RGBA copy against the definition of an RGBA pixel: every run
// length up to a few vectors, from any byte of memory, every sum of three
// alpha bytes, and no byte read or written outside the run. A kernel that
// this build or processor lacks is reported as skipped, by its name.
#include "pixfuse_table_fixture.h"

#include <random>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> expected_rgba(const std::vector<unsigned char> &rgb,
                                         const std::vector<unsigned char> &grey) {
    std::vector<unsigned char> out;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
        out.insert(out.end(), {rgb[i], rgb[i + 1], rgb[i + 2]});
        out.push_back(static_cast<unsigned char>((grey[i] + grey[i + 1] + grey[i + 2]) / 3));
    }
    return out;
}

class CopyKernel : public EachKernel {
  protected:
    // Inputs and output of exactly the run's size, shifted by `skew` bytes
    // inside their buffers, so that the sanitizers see a read or write past
    // either end; the guard bytes before the output must stay.
    void expect_copy(const std::vector<unsigned char> &rgb, const std::vector<unsigned char> &grey,
                     std::size_t skew) {
        const std::size_t pixels = rgb.size() / 3;
        std::vector<unsigned char> rgb_memory(skew, 0x5A);
        rgb_memory.insert(rgb_memory.end(), rgb.begin(), rgb.end());
        std::vector<unsigned char> grey_memory(skew, 0xA5);
        grey_memory.insert(grey_memory.end(), grey.begin(), grey.end());
        std::vector<unsigned char> out(skew + 4 * pixels, 0xEE);
        kernel().copy(rgb_memory.data() + skew, grey_memory.data() + skew, out.data() + skew,
                      pixels);
        std::vector<unsigned char> want(skew, 0xEE);
        const std::vector<unsigned char> rgba = expected_rgba(rgb, grey);
        want.insert(want.end(), rgba.begin(), rgba.end());
        EXPECT_EQ(out, want) << pixels << " pixels, skew " << skew;
    }
};

TEST_P(CopyKernel, EveryRunLengthFromAnyByte) {
    std::mt19937 random(7);
    for (std::size_t pixels = 0; pixels <= 70; ++pixels) {
        for (std::size_t skew = 0; skew < 4; ++skew) {
            std::vector<unsigned char> rgb(3 * pixels);
            std::vector<unsigned char> grey(3 * pixels);
            for (std::size_t i = 0; i < rgb.size(); ++i) {
                rgb[i] = static_cast<unsigned char>(random());
                grey[i] = static_cast<unsigned char>(random());
            }
            expect_copy(rgb, grey, skew * 5);
        }
    }
}

// Sums 0 to 765, each pixel's three bytes unequal where the sum allows, and
// the colour bytes as distinct as one run makes them.
TEST_P(CopyKernel, EveryAlphaSum) {
    std::vector<unsigned char> rgb;
    std::vector<unsigned char> grey;
    for (int sum = 0; sum <= 765; ++sum) {
        const int first = sum < 255 ? sum : 255;
        const int rest = sum - first;
        const int second = rest < 255 ? rest : 255;
        for (int byte : {first, second, rest - second}) {
            grey.push_back(static_cast<unsigned char>(byte));
        }
        for (int k = 0; k < 3; ++k) {
            rgb.push_back(static_cast<unsigned char>(sum * 3 + k));
        }
    }
    expect_copy(rgb, grey, 0);
    // The same sums with the bytes in the other order.
    for (std::size_t i = 0; i + 2 < grey.size(); i += 3) {
        std::swap(grey[i], grey[i + 2]);
    }
    expect_copy(rgb, grey, 1);
}

INSTANTIATE_TEST_SUITE_P(Kernels, CopyKernel, ::testing::Range<std::size_t>(0, KERNEL_COUNT),
                         [](const auto &info) { return std::string(kernel_name(info.param)); });

} // namespace
