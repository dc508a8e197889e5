// The colour table is process-wide; every test starts from an empty one.
#pragma once

#include "color_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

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
