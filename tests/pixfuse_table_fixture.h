// The colour table is process-wide; every test starts from an empty one.
#pragma once

#include "color_table.h"
#include "kernels/registry.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <tuple>
#include <vector>

inline bool operator==(const RgbaPixel &a, const RgbaPixel &b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

inline std::ostream &operator<<(std::ostream &out, const RgbaPixel &p) {
    return out << "(" << int{p.red} << ", " << int{p.green} << ", " << int{p.blue} << ", "
               << int{p.alpha} << ")";
}

inline RgbaPixel px(int r, int g, int b, int a) {
    return RgbaPixel{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                     static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(a)};
}

template <typename Param> class ColorTableTest : public ::testing::TestWithParam<Param> {
  protected:
    void TearDown() override {
        clear_color_table(CLUT_MODE_RGBA);
    }
};

// The positions in the list of the kernels that the table tests run on:
// only the one that PIXFUSE_KERNEL names, as it forces pixfuse's, or every
// one.
inline std::vector<std::size_t> kernels_to_test() {
    const char *forced = std::getenv("PIXFUSE_KERNEL");
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < KERNEL_COUNT; ++i) {
        if (forced != nullptr && std::strcmp(forced, kernel_name(i)) == 0) {
            return {i};
        }
        positions.push_back(i);
    }
    return positions;
}

// A colour-table test run with the kernel that element KERNEL of its
// parameter names, skipped where this build or processor lacks that kernel;
// the fastest runs again after it. A PIXFUSE_KERNEL that names no kernel
// fails it, so that no run skips every kernel unseen.
template <typename Param, std::size_t KERNEL> class KernelTableTest : public ColorTableTest<Param> {
  protected:
    void SetUp() override {
        const char *forced = std::getenv("PIXFUSE_KERNEL");
        ASSERT_NE(use_kernel(forced), KERNEL_UNKNOWN) << "PIXFUSE_KERNEL=" << forced;
        const char *name = kernel_name(std::get<KERNEL>(this->GetParam()));
        if (use_kernel(name) != KERNEL_CHOSEN) {
            GTEST_SKIP() << name << " is not offered by this build or processor";
        }
    }
    void TearDown() override {
        use_kernel(nullptr);
        ColorTableTest<Param>::TearDown();
    }
};

// A test of the kernel at the position in the list that its parameter names,
// called directly, whichever kernel the table uses; skipped where this build
// or processor lacks it.
class EachKernel : public ::testing::TestWithParam<std::size_t> {
  protected:
    void SetUp() override {
        if (find_kernel(kernel_name(GetParam())) == nullptr) {
            GTEST_SKIP() << kernel_name(GetParam()) << " is not offered by this build or processor";
        }
    }
    const Kernel &kernel() const {
        return *find_kernel(kernel_name(GetParam()));
    }
};
