// The colour table is process-wide; every test starts from an empty one.
#pragma once

#include "color_scan.h"
#include "color_table.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <tuple>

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

// A colour-table test run with the scan kernel that element KERNEL of its
// parameter names, skipped where this build or processor lacks that kernel;
// the kernel chosen at start-up comes back after it.
template <typename Param, std::size_t KERNEL> class ScanKernelTest : public ColorTableTest<Param> {
  protected:
    void SetUp() override {
        const ScanKernel &kernel = SCAN_KERNELS[std::get<KERNEL>(this->GetParam())];
        if (!kernel.available()) {
            GTEST_SKIP() << kernel.name << " is not offered by this build or processor";
        }
        scan_kernel = &kernel;
    }
    void TearDown() override {
        scan_kernel = chosen_kernel;
        ColorTableTest<Param>::TearDown();
    }

  private:
    const ScanKernel *const chosen_kernel = scan_kernel;
};
