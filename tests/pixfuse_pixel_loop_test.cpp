// A read error in the middle of an input is a failure, never an end of input,
// wherever the loop meets it: also inside the second pixel of a 4-bit pair.
#include "messages.h"
#include "pixel_loop.h"
#include "pixfuse_table_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <sys/types.h>

namespace {

// An input that yields its bytes and then fails instead of ending.
struct FailingInput {
    std::string bytes;
    std::size_t position;
};

ssize_t read_then_fail(void *cookie, char *buffer, std::size_t size) {
    FailingInput &input = *static_cast<FailingInput *>(cookie);
    if (input.position == input.bytes.size()) {
        return -1;
    }
    const std::size_t count = std::min(size, input.bytes.size() - input.position);
    std::memcpy(buffer, input.bytes.data() + input.position, count);
    input.position += count;
    return static_cast<ssize_t>(count);
}

std::FILE *open_failing(FailingInput &input) {
    cookie_io_functions_t functions = {read_then_fail, nullptr, nullptr, nullptr};
    return fopencookie(&input, "rb", functions);
}

struct LoopCase {
    std::string name;
    std::uint32_t mode;
    int good_pixels; // pixels of the failing input before its error
    std::string written;
};

void PrintTo(const LoopCase &c, std::ostream *out) {
    *out << c.name;
}

const LoopCase LOOP_CASES[] = {
    {"rgba_after_one_pixel", CLUT_MODE_RGBA, 1, std::string("\x01\x02\x03\xFF", 4)},
    {"eight_bit_after_two_pixels", CLUT_MODE_8BIT, 2, std::string("\x00\x01", 2)},
    {"four_bit_inside_a_pair", CLUT_MODE_4BIT, 3, std::string("\x10", 1)},
};

class PixelLoopReadError : public ColorTableTest<LoopCase> {
  protected:
    void SetUp() override {
        pixel_count = 0;
        input_ended = 0;
    }
};

TEST_P(PixelLoopReadError, IsAFileIoError) {
    const LoopCase &c = GetParam();
    clear_color_table(c.mode);
    FailingInput alpha_bytes{std::string(static_cast<std::size_t>(c.good_pixels) * 3, '\xFF'), 0};
    std::FILE *data = std::tmpfile();
    std::FILE *alpha = open_failing(alpha_bytes);
    std::FILE *out = std::tmpfile();
    ASSERT_NE(data, nullptr);
    ASSERT_NE(alpha, nullptr);
    ASSERT_NE(out, nullptr);
    // Two colours taking turns; more data than alpha.
    for (int i = 0; i < 8; ++i) {
        std::fputs(i % 2 == 0 ? "\x01\x02\x03" : "\x04\x05\x06", data);
    }
    std::rewind(data);

    const char *failure = convert_pixels(data, alpha, out);
    if (failure == nullptr) {
        failure = check_inputs_ended(data, alpha);
    }
    ASSERT_NE(failure, nullptr);
    EXPECT_STREQ(failure, MSG_FILE_IO);

    std::rewind(out);
    std::string written;
    for (int byte = std::getc(out); byte != EOF; byte = std::getc(out)) {
        written += static_cast<char>(byte);
    }
    EXPECT_EQ(written, c.written);
    std::fclose(out);
    std::fclose(alpha);
    std::fclose(data);
}

INSTANTIATE_TEST_SUITE_P(Cases, PixelLoopReadError, ::testing::ValuesIn(LOOP_CASES),
                         [](const auto &info) { return info.param.name; });

} // namespace
