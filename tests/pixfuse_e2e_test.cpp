// End-to-end cases: the built pixfuse on raw inputs made here, in a fresh
// directory; standard output after the banner, exit status and every file the
// run creates, byte for byte.
#include "pixfuse_inputs.h"
#include "tool_runner.h"
#include "version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Checks a run from outside: the helpers at the top compute input bytes and expected output bytes
// without the program's help, and the table combines them into cases. One parameterised test turns
// a row into files, lists the tree, runs the tool, lists again and takes the difference as what
// the run added. The listing helpers and the relative file names work on the process's current
// directory, so they hold only while the test stands inside its scratch directory. The constants
// are built from one another at start-up in the order written, so each must stay above its users.
// A separate test covers --help and --version, which need two runs in one directory.
const std::string PIXFUSE = tool_path("PIXFUSE", PIXFUSE_BUILT);
// A POSIX parent sees only the low eight bits of an exit status, so -1 cannot be compared with it
// directly and goes through the helper first.
const int FAILED = exit_status_of(-1);

using Files = std::vector<std::pair<std::string, std::string>>;

// Takes ints so that a table row can list values up to 255 without casts. Zeros are kept as
// ordinary bytes, whereas a string built from a plain literal would end at the first one.
std::string bytes(std::initializer_list<int> values) {
    std::string text;
    for (int v : values) {
        // Where char is signed, 255 becomes -1, which is the same byte in the file; comparing
        // strings built this way with file contents therefore works on either kind of platform.
        text += static_cast<char>(v);
    }
    return text;
}

// Pixel i is (i mod 256, i / 256, 0x55): n distinct colours.
std::string distinct_rgb(int n) {
    // Only sixteen bits of i reach the colour, so the sequence starts again at pixel 65536 with
    // (0, 0, 0x55). The cases of 100000 pixels thus repeat colours, but still hold far more than
    // the 256 at which the advice about a CLUT stops.
    std::string data;
    for (int i = 0; i < n; ++i) {
        data += bytes({i & 0xFF, (i >> 8) & 0xFF, 0x55});
    }
    return data;
}

// RGBA of an opaque image: every RGB triple followed by 255.
std::string opaque_rgba(const std::string &data) {
    std::string out;
    // The bound drops a last group of one or two bytes, as the program is expected to do with
    // trailing bytes: 7 bytes give two pixels, 8 bytes of RGBA.
    for (std::size_t i = 0; i + 3 <= data.size(); i += 3) {
        out += data.substr(i, 3) + '\xFF';
    }
    return out;
}

// 256 colours on a 16-step grid, then 44 of them again with red two higher:
// each of those is nearest to its own entry, which moves up by one.
std::string three_hundred_colors() {
    std::string data;
    for (int k = 0; k < 256; ++k) {
        // Column k % 16 sets red and row k / 16 sets green, so k = 17 is (16, 16, 0). Neighbours
        // lie 16 apart, which leaves no doubt about the nearest entry for a colour that is off by
        // two.
        data += bytes({k % 16 * 16, k / 16 * 16, 0});
    }
    for (int k = 0; k < 44; ++k) {
        // Pixel 256 + 17 is (18, 16, 0), two away from entry 17 and fourteen from entry 18. Red
        // reaches at most 242 here, so nothing wraps.
        data += bytes({k % 16 * 16 + 2, k / 16 * 16, 0});
    }
    return data;
}

// The first 256 pixels get entries in order of appearance, and the 44 extra ones go back to
// entries 0 to 43: pixel 299 has index 43. The indexes are the plain entry numbers; only the CLUT
// file is reordered.
std::string three_hundred_indexes() {
    std::string out;
    for (int k = 0; k < 300; ++k) {
        out += static_cast<char>(k % 256);
    }
    return out;
}

// Each run of 32 positions holds entries 0-7, 16-23, 8-15, 24-31 of its group.
int entry_at_position(int position) {
    const int run_first[4] = {0, 16, 8, 24};
    // The three terms are the start of the group of 32, the start of the run of eight and the
    // place within it. Position 40 gives 32 + 16 + 0 = 48, and position 48 gives 32 + 8 + 0 = 40:
    // the two middle runs trade places, so the mapping is its own inverse.
    return position / 32 * 32 + run_first[position % 32 / 8] + position % 8;
}

// Goes by file position and looks up which entry belongs there, since the file is written in
// position order. Position 16 holds entry 8, whose red is 8 * 16 + 1 = 129.
std::string three_hundred_clut() {
    std::string clut;
    for (int position = 0; position < 256; ++position) {
        const int k = entry_at_position(position);
        // Entries below 44 stand for two pixels each, with reds of x and x + 2, and their mean is
        // x + 1. The other entries keep the colour of their single pixel.
        clut += bytes({k % 16 * 16 + (k < 44 ? 1 : 0), k / 16 * 16, 0, 255});
    }
    return clut;
}

// A base name of the given length: directories of 99 characters and a last
// part short enough for its longest suffix.
std::string long_base(std::size_t length) {
    // With length 501 the rest shrinks from 501 to 401, 301 and 201, so the result is three
    // directories and a last part of 201. A step takes 100 off a rest of more than 245, so the
    // unsigned subtraction cannot wrap. A last part of 245 plus the ten characters of ".alpha.raw"
    // makes 255, the usual limit for one name.
    std::string dirs;
    for (int i = 0; length - dirs.size() > 245; ++i) {
        dirs += std::string(99, static_cast<char>('a' + i % 26)) + "/";
    }
    return dirs + std::string(length - dirs.size(), 'n');
}

// With ".alpha.raw" this makes a path of 511 characters, or 512 with the terminating null.
const std::string BASE_501 = long_base(501);
// With ".alpha.raw", a path of 4095 bytes, the longest the system takes.
const std::string BASE_4085 = long_base(4085);
// One more than the longest base that fits. ".data.raw" is a character shorter than ".alpha.raw",
// so that input still has a path of 4095 bytes and can be created, while the alpha path would need
// 4096; the case therefore supplies the data input alone.
const std::string BASE_4086 = long_base(4086);

// The line on standard error that names the file of a failure and the reason.
std::string reason(const std::string &file, const std::string &text) {
    // Used where the system refused a file. Refusals by the program's own rules, such as inputs of
    // different size or an odd pixel count, expect nothing on standard error.
    return "pixfuse: " + file + ": " + text + "\n";
}

// Names relative to the current directory, so that a path of the system's
// longest still works below the scratch directory.
void make_dirs_for(const std::string &relative) {
    // Creates the parents from the outside in, one for each slash: "sub/img.data.raw" makes "sub",
    // and a name without a slash makes nothing.
    for (std::size_t slash = relative.find('/'); slash != std::string::npos;
         slash = relative.find('/', slash + 1)) {
        // The result is ignored because the second input of a case usually finds its directories
        // already there. If one really cannot be made, the file below it cannot be written either.
        mkdir(relative.substr(0, slash).c_str(), 0755);
    }
}

// Every entry below the current directory; directories end in '/'. Links are
// not followed.
void collect_tree(const std::string &prefix, std::vector<std::string> &names) {
    // The prefix is empty or ends in '/', so prefix + name is a path that works from the current
    // directory. Empty has to become "." for the listing but stays out of the collected names,
    // which then match the names in the table.
    for (const std::string &name : list_dir(prefix.empty() ? "." : prefix)) {
        struct stat info;
        // With lstat a link planted by a case counts as a plain entry; stat would describe its
        // target.
        lstat((prefix + name).c_str(), &info);
        if (S_ISDIR(info.st_mode)) {
            names.push_back(prefix + name + "/");
            collect_tree(prefix + name + "/", names);
        } else {
            names.push_back(prefix + name);
        }
    }
}

std::vector<std::string> tree_here() {
    std::vector<std::string> names;
    collect_tree("", names);
    // Sorted because the test feeds two of these lists to std::set_difference, which needs both in
    // the same order.
    std::sort(names.begin(), names.end());
    return names;
}

void make_dir(const std::string &dir, const std::string &name) {
    // A failed ASSERT leaves only this helper, which must return void for it; the test is marked
    // failed but goes on.
    ASSERT_EQ(mkdir((dir + "/" + name).c_str(), 0755), 0) << name;
}

void link_to_full(const std::string &dir, const std::string &name) {
    // Opening /dev/full for writing succeeds and the writes fail with "No space left on device",
    // so a case gets past the open and meets the error later.
    ASSERT_EQ(symlink("/dev/full", (dir + "/" + name).c_str()), 0) << name;
}

// Rows fill the members by position, so a new member belongs at the end with a default, or all
// rows have to change. A row that leaves out err demands an empty standard error.
struct E2eCase {
    std::string name;
    std::vector<std::string> args;
    Files inputs;                            // written before the run
    // A plain function pointer, so the lambdas in the table cannot capture anything and get the
    // directory as their argument. It runs after the inputs are written.
    void (*prepare)(const std::string &dir); // other things in place before the run
    std::string out;                         // standard output after the banner
    int status;
    // Compared as an exact set: an extra entry fails the case just as a missing one does.
    Files created;        // every entry the run adds, with its bytes
    std::string err = ""; // standard error, redirected
    // Why the case does not hold for the Windows program, if it does not.
    const char *not_on_windows = nullptr;
    // Standard error of the Windows program, whose C runtime opens no
    // directory as a file, when its reason differs.
    std::string windows_err = "";
};

// Two pixels, A = (10, 20, 30) and B = (40, 50, 60). With opaque alpha they become entries 0 and
// 1, so the 8-bit output is the bytes 0 and 1.
const std::string AB_DATA = bytes({10, 20, 30, 40, 50, 60});
// A, B, B, A have the indexes 0, 1, 1, 0. Packed with the first pixel in the low half, they give
// 0x10 and 0x01; an order with the high half first would give 0x01 and 0x10, so the case tells the
// two apart.
const std::string ABBA_DATA = bytes({10, 20, 30, 40, 50, 60, 40, 50, 60, 10, 20, 30});

// Names the case in failure messages instead of a byte dump.
void PrintTo(const E2eCase &c, std::ostream *out) {
    *out << c.name;
}

// Every failing row has an empty list of created files, also those where output had begun: when
// the CLUT file fails, the finished pixel output must be gone too. Alpha is the three alpha bytes
// summed and divided by three: 254, 255, 255 gives 764 / 3 = 254, and 10, 20, 31 gives 61 / 3 =
// 20. The name becomes part of the test's name, so it must be unique and use only letters, digits
// and underscores.
const E2eCase E2E_CASES[] = {
    // The command line.
    {"no_argument", {}, {}, nullptr, SYNTAX, FAILED, {}},
    {"three_arguments",
     {"img", "-8", "x"},
     {{"img.data.raw", AB_DATA}, {"img.alpha.raw", grey(2, 255)}},
     nullptr,
     SYNTAX,
     FAILED,
     {}},
    {"option_16", {"img", "-16"}, {}, nullptr, "wrong syntax\n", FAILED, {}},
    {"option_4x", {"img", "-4x"}, {}, nullptr, "wrong syntax\n", FAILED, {}},
    {"option_lone_dash", {"img", "-"}, {}, nullptr, "wrong syntax\n", FAILED, {}},
    {"option_without_dash", {"img", "8"}, {}, nullptr, "wrong syntax\n", FAILED, {}},
    {"option_empty", {"img", ""}, {}, nullptr, "wrong syntax\n", FAILED, {}},
    {"option_before_base_name",
     {"-8", "img"},
     {{"img.data.raw", AB_DATA}, {"img.alpha.raw", grey(2, 255)}},
     nullptr,
     "wrong syntax\n",
     FAILED,
     {}},

    // Names and opening.
    {"base_name_with_directory",
     {"sub/img", "-8"},
     {{"sub/img.data.raw", AB_DATA}, {"sub/img.alpha.raw", grey(2, 255)}},
     nullptr,
     "convert \"sub/img\": 2 pixels done, reduced by 0 colors\nwrite 8bit clut: 2 colors done\n",
     0,
     {{"sub/img.8bit", bytes({0, 1})},
      {"sub/img.clut", bytes({10, 20, 30, 255, 40, 50, 60, 255})}}},
    {"empty_base_name",
     {""},
     {{".data.raw", AB_DATA}, {".alpha.raw", grey(2, 255)}},
     nullptr,
     "convert \"\": 2 pixels done\n2 colors used, possible to convert to 4bit clut\n",
     0,
     {{".rgba", bytes({10, 20, 30, 255, 40, 50, 60, 255})}}},
    {"missing_alpha_input",
     {"img"},
     {{"img.data.raw", AB_DATA}},
     nullptr,
     "convert \"img\": file io error\n",
     FAILED,
     {},
     reason("img.alpha.raw", "No such file or directory")},
    {"missing_data_input",
     {"img", "-8"},
     {{"img.alpha.raw", grey(2, 255)}},
     nullptr,
     "convert \"img\": file io error\n",
     FAILED,
     {},
     reason("img.data.raw", "No such file or directory")},
    {"pixel_output_cannot_be_created",
     {"img"},
     {{"img.data.raw", AB_DATA}, {"img.alpha.raw", grey(2, 255)}},
     [](const std::string &dir) { make_dir(dir, "img.rgba"); },
     "convert \"img\": file io error\n",
     FAILED,
     {},
     reason("img.rgba", "Is a directory")},
    {"base_name_of_501_characters",
     {BASE_501},
     {{BASE_501 + ".data.raw", AB_DATA}, {BASE_501 + ".alpha.raw", grey(2, 255)}},
     nullptr,
     "convert \"" + BASE_501 +
         "\": 2 pixels done\n2 colors used, possible to convert to 4bit clut\n",
     0,
     {{BASE_501 + ".rgba", bytes({10, 20, 30, 255, 40, 50, 60, 255})}}},
    {"base_name_of_4085_characters",
     {BASE_4085, "-8"},
     {{BASE_4085 + ".data.raw", AB_DATA}, {BASE_4085 + ".alpha.raw", grey(2, 255)}},
     nullptr,
     "convert \"" + BASE_4085 +
         "\": 2 pixels done, reduced by 0 colors\nwrite 8bit clut: 2 colors done\n",
     0,
     {{BASE_4085 + ".8bit", bytes({0, 1})},
      {BASE_4085 + ".clut", bytes({10, 20, 30, 255, 40, 50, 60, 255})}},
     "",
     "the Windows calls take paths of at most 260 characters"},
    {"base_name_of_4086_characters",
     {BASE_4086},
     {{BASE_4086 + ".data.raw", AB_DATA}},
     nullptr,
     "convert \"" + BASE_4086 + "\": file name too long\n",
     FAILED,
     {}},

    // Empty inputs, trailing bytes, sizes.
    {"empty_inputs_rgba",
     {"img"},
     {{"img.data.raw", ""}, {"img.alpha.raw", ""}},
     nullptr,
     "convert \"img\": 0 pixels done\n0 colors used, possible to convert to 4bit clut\n",
     0,
     {{"img.rgba", ""}}},
    {"empty_inputs_8bit",
     {"img", "-8"},
     {{"img.data.raw", ""}, {"img.alpha.raw", ""}},
     nullptr,
     "convert \"img\": 0 pixels done, reduced by 0 colors\nwrite 8bit clut: 0 colors done\n",
     0,
     {{"img.8bit", ""}, {"img.clut", ""}}},
    {"empty_inputs_4bit",
     {"img", "-4"},
     {{"img.data.raw", ""}, {"img.alpha.raw", ""}},
     nullptr,
     "convert \"img\": 0 pixels done, reduced by 0 colors\nwrite 4bit clut: 0 colors done\n",
     0,
     {{"img.4bit", ""}, {"img.clut", ""}}},
    {"trailing_byte_of_data_ignored",
     {"img"},
     {{"img.data.raw", AB_DATA + "\x07"}, {"img.alpha.raw", grey(2, 255)}},
     nullptr,
     "convert \"img\": 2 pixels done\n2 colors used, possible to convert to 4bit clut\n",
     0,
     {{"img.rgba", bytes({10, 20, 30, 255, 40, 50, 60, 255})}}},
    {"trailing_bytes_of_both_ignored",
     {"img", "-8"},
     {{"img.data.raw", AB_DATA + "\x07\x08"}, {"img.alpha.raw", grey(2, 255) + "\x09"}},
     nullptr,
     "convert \"img\": 2 pixels done, reduced by 0 colors\nwrite 8bit clut: 2 colors done\n",
     0,
     {{"img.8bit", bytes({0, 1})}, {"img.clut", bytes({10, 20, 30, 255, 40, 50, 60, 255})}}},
    {"alpha_input_longer",
     {"img"},
     {{"img.data.raw", AB_DATA}, {"img.alpha.raw", grey(3, 255)}},
     nullptr,
     "convert \"img\": input files differ in size\n",
     FAILED,
     {}},
    {"data_input_longer",
     {"img", "-8"},
     {{"img.data.raw", AB_DATA + bytes({1, 2, 3})}, {"img.alpha.raw", grey(2, 255)}},
     nullptr,
     "convert \"img\": input files differ in size\n",
     FAILED,
     {}},

    // More than one block of 256 KiB of each input and of the output.
    {"rgba_past_one_block",
     {"img"},
     {{"img.data.raw", distinct_rgb(100000) + "\x07"}, {"img.alpha.raw", grey(100000, 255)}},
     nullptr,
     "convert \"img\": 100000 pixels done\n",
     0,
     {{"img.rgba", opaque_rgba(distinct_rgb(100000))}}},
    {"alpha_longer_past_one_block",
     {"img"},
     {{"img.data.raw", distinct_rgb(100000)}, {"img.alpha.raw", grey(100001, 255)}},
     nullptr,
     "convert \"img\": input files differ in size\n",
     FAILED,
     {}},

    // Pixels.
    {"alpha_is_the_mean_rounded_down",
     {"img"},
     {{"img.data.raw", bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})},
      {"img.alpha.raw", bytes({254, 255, 255, 0, 0, 2, 255, 255, 255, 10, 20, 31})}},
     nullptr,
     "convert \"img\": 4 pixels done\n4 colors used, possible to convert to 4bit clut\n",
     0,
     {{"img.rgba", bytes({1, 2, 3, 254, 4, 5, 6, 0, 7, 8, 9, 255, 10, 11, 12, 20})}}},
    {"same_rgb_other_alpha_is_another_colour",
     {"img"},
     {{"img.data.raw", AB_DATA.substr(0, 3) + AB_DATA.substr(0, 3)},
      {"img.alpha.raw", bytes({9, 9, 9, 8, 8, 8})}},
     nullptr,
     "convert \"img\": 2 pixels done\n2 colors used, possible to convert to 4bit clut\n",
     0,
     {{"img.rgba", bytes({10, 20, 30, 9, 10, 20, 30, 8})}}},
    {"advice_16_colours",
     {"img"},
     {{"img.data.raw", distinct_rgb(16)}, {"img.alpha.raw", grey(16, 255)}},
     nullptr,
     "convert \"img\": 16 pixels done\n16 colors used, possible to convert to 4bit clut\n",
     0,
     {{"img.rgba", opaque_rgba(distinct_rgb(16))}}},
    {"advice_17_colours",
     {"img"},
     {{"img.data.raw", distinct_rgb(17)}, {"img.alpha.raw", grey(17, 255)}},
     nullptr,
     "convert \"img\": 17 pixels done\n17 colors used, possible to convert to 8bit clut\n",
     0,
     {{"img.rgba", opaque_rgba(distinct_rgb(17))}}},
    {"advice_256_colours",
     {"img"},
     {{"img.data.raw", distinct_rgb(256) + distinct_rgb(256)}, {"img.alpha.raw", grey(512, 255)}},
     nullptr,
     "convert \"img\": 512 pixels done\n256 colors used, possible to convert to 8bit clut\n",
     0,
     {{"img.rgba", opaque_rgba(distinct_rgb(256) + distinct_rgb(256))}}},
    {"no_advice_for_257_colours",
     {"img"},
     {{"img.data.raw", distinct_rgb(257)}, {"img.alpha.raw", grey(257, 255)}},
     nullptr,
     "convert \"img\": 257 pixels done\n",
     0,
     {{"img.rgba", opaque_rgba(distinct_rgb(257))}}},
    {"four_bit_first_pixel_in_low_half",
     {"img", "-4"},
     {{"img.data.raw", ABBA_DATA}, {"img.alpha.raw", grey(4, 255)}},
     nullptr,
     "convert \"img\": 4 pixels done, reduced by 0 colors\nwrite 4bit clut: 2 colors done\n",
     0,
     {{"img.4bit", bytes({0x10, 0x01})}, {"img.clut", bytes({10, 20, 30, 255, 40, 50, 60, 255})}}},
    {"four_bit_odd_pixel_count",
     {"img", "-4"},
     {{"img.data.raw", ABBA_DATA.substr(0, 9)}, {"img.alpha.raw", grey(3, 255)}},
     nullptr,
     "convert \"img\": image width not even. couldnt convert to 4bit-clut\n",
     FAILED,
     {}},
    {"four_bit_inputs_differ",
     {"img", "-4"},
     {{"img.data.raw", ABBA_DATA}, {"img.alpha.raw", grey(5, 255)}},
     nullptr,
     "convert \"img\": input files differ in size\n",
     FAILED,
     {}},
    {"eight_bit_300_colours",
     {"img", "-8"},
     {{"img.data.raw", three_hundred_colors()}, {"img.alpha.raw", grey(300, 255)}},
     nullptr,
     "convert \"img\": 300 pixels done, reduced by 44 colors\nwrite 8bit clut: 256 colors done\n",
     0,
     {{"img.8bit", three_hundred_indexes()}, {"img.clut", three_hundred_clut()}}},

    // The CLUT file.
    {"clut_file_cannot_be_created",
     {"img", "-4"},
     {{"img.data.raw", ABBA_DATA}, {"img.alpha.raw", grey(4, 255)}},
     [](const std::string &dir) { make_dir(dir, "img.clut"); },
     "convert \"img\": 4 pixels done, reduced by 0 colors\nwrite 4bit clut: file io error\n",
     FAILED,
     {},
     reason("img.clut", "Is a directory")},

    // Output and input failures are failures.
    {"pixel_output_on_full_disk_at_close",
     {"img"},
     {{"img.data.raw", AB_DATA}, {"img.alpha.raw", grey(2, 255)}},
     [](const std::string &dir) { link_to_full(dir, "img.rgba"); },
     "convert \"img\": file io error\n",
     FAILED,
     {},
     reason("img.rgba", "No space left on device")},
    {"pixel_output_on_full_disk_while_converting",
     {"img"},
     {{"img.data.raw", distinct_rgb(5000)}, {"img.alpha.raw", grey(5000, 255)}},
     [](const std::string &dir) { link_to_full(dir, "img.rgba"); },
     "convert \"img\": file io error\n",
     FAILED,
     {},
     reason("img.rgba", "No space left on device")},
    {"clut_file_on_full_disk",
     {"img", "-8"},
     {{"img.data.raw", AB_DATA}, {"img.alpha.raw", grey(2, 255)}},
     [](const std::string &dir) { link_to_full(dir, "img.clut"); },
     "convert \"img\": 2 pixels done, reduced by 0 colors\nwrite 8bit clut: couldnt write clut\n",
     FAILED,
     {},
     reason("img.clut", "No space left on device")},
    {"data_input_is_a_directory",
     {"img"},
     {{"img.alpha.raw", grey(2, 255)}},
     [](const std::string &dir) { make_dir(dir, "img.data.raw"); },
     "convert \"img\": file io error\n",
     FAILED,
     {},
     reason("img.data.raw", "Is a directory"),
     nullptr,
     reason("img.data.raw", "Permission denied")},
    // An empty data input has ended; the read error is still reported first.
    {"alpha_input_is_a_directory",
     {"img", "-8"},
     {{"img.data.raw", ""}},
     [](const std::string &dir) { make_dir(dir, "img.alpha.raw"); },
     "convert \"img\": file io error\n",
     FAILED,
     {},
     reason("img.alpha.raw", "Is a directory"),
     nullptr,
     reason("img.alpha.raw", "Permission denied")},
};

std::pair<std::string, std::string> split_banner(const std::string &out) {
    const std::size_t end = out.find('\n');
    // Without this branch end + 1 would wrap to 0 and the whole text would come back as the rest
    // as well.
    if (end == std::string::npos) {
        return {out, ""};
    }
    return {out.substr(0, end), out.substr(end + 1)};
}

// Holds no state of its own; each table row gets a fresh object.
class PixfuseRun : public ::testing::TestWithParam<E2eCase> {};

TEST_P(PixfuseRun, OutputStatusAndFiles) {
    const E2eCase &c = GetParam();
    if (c.not_on_windows != nullptr && testing_windows_program()) {
        GTEST_SKIP() << c.not_on_windows;
    }
    ScratchDir dir;
    // Entered before any file is made, because a path of 4095 bytes leaves no room for the scratch
    // directory in front of it. Declared after dir, so it is destroyed first.
    InsideDir inside(dir.path);
    for (const auto &[name, content] : c.inputs) {
        make_dirs_for(name);
        write_file(name, content);
    }
    if (c.prepare != nullptr) {
        c.prepare(dir.path);
    }
    // Taken after the inputs and the prepared directories or links, so that none of them counts as
    // made by the run.
    const std::vector<std::string> before = tree_here();

    const ToolRun run = run_tool(PIXFUSE, c.args, dir.path);

    const auto [banner, rest] = split_banner(run.out);
    // rfind with position 0 can match only at the start, so this asks for a prefix. The
    // description after the dash is left to the test of --help.
    EXPECT_EQ(banner.rfind(std::string("pixfuse ") + TOOLS_VERSION + " - ", 0), 0u) << banner;
    EXPECT_EQ(rest, c.out);
    EXPECT_EQ(run.status, c.status);
    // An empty windows_err means that the reason is the same on both systems.
    const bool windows_reason = testing_windows_program() && !c.windows_err.empty();
    EXPECT_EQ(run.err, windows_reason ? c.windows_err : c.err);

    std::vector<std::string> added;
    const std::vector<std::string> after = tree_here();
    // Keeps what is in after but not in before. A planted link to the full device is in before, so
    // the expected list stays empty whether or not the run removes it.
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                        std::back_inserter(added));
    std::vector<std::string> expected;
    for (const auto &[name, content] : c.created) {
        expected.push_back(name);
    }
    // Lets a row list its files in any order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(added, expected);
    // The names were compared above; this adds the bytes, and reports each file that differs.
    for (const auto &[name, content] : c.created) {
        EXPECT_EQ(read_file(name), content) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PixfuseRun, ::testing::ValuesIn(E2E_CASES),
                         [](const auto &info) { return info.param.name; });

// --help and --version alone print on standard output and touch nothing; a
// base name of such a name is reached with a directory part.
TEST(PixfuseAskedText, HelpAndVersionTouchNoFile) {
    // Spelled out in full, since the table compares only the start of this line.
    const std::string banner = std::string("pixfuse ") + TOOLS_VERSION +
                               " - joins raw RGB and alpha images into RGBA or CLUT indexes\n";
    const std::pair<std::string, std::string> asked[] = {
        {"--help", banner + SYNTAX},
        {"--version", std::string("pixfuse ") + TOOLS_VERSION + "\n"},
    };
    for (const auto &[argument, out] : asked) {
        ScratchDir dir;
        // Inputs named after the option itself: a program that took "--help" for a base name would
        // find them and leave a "--help.rgba", which the second listing would show.
        write_file(dir.file(argument + ".data.raw"), AB_DATA);
        write_file(dir.file(argument + ".alpha.raw"), grey(2, 255));
        const std::vector<std::string> before = list_dir(dir.path);
        ToolRun run = run_tool(PIXFUSE, {argument}, dir.path);
        EXPECT_EQ(run.out, out) << argument;
        EXPECT_EQ(run.err, "") << argument;
        EXPECT_EQ(run.status, 0) << argument;
        EXPECT_EQ(list_dir(dir.path), before) << argument;

        // The same inputs now convert, because "./--help" no longer equals the option. This also
        // shows that the first run left them alone by choice and not because they were unusable.
        run = run_tool(PIXFUSE, {"./" + argument}, dir.path);
        EXPECT_EQ(run.status, 0) << argument;
        EXPECT_EQ(read_file(dir.file(argument + ".rgba")),
                  bytes({10, 20, 30, 255, 40, 50, 60, 255}))
            << argument;
    }
}

} // namespace
