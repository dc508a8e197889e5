#include "run_pixfuse.h"

#include "clut_writer.h"
#include "color_table.h"
#include "console.h"
#include "file_streams.h"
#include "messages.h"
#include "pixel_loop.h"
#include "pixfuse_files.h"
#include "platform.h"
#include "version.h"

#include <cstdint>
#include <cstring>

namespace {
// Every file name is the base name and a suffix, built here one after the
// other; a base name takes every path the system does.
constexpr std::size_t NAME_BUFFER_SIZE = PATH_SIZE;
// Leaves room for the longest suffix and the terminating zero.
constexpr std::size_t MAX_BASE_NAME_LENGTH = NAME_BUFFER_SIZE - 1 - LONGEST_SUFFIX_LENGTH;
char file_name[NAME_BUFFER_SIZE];

const char *name_of(const char *base, const char *suffix) {
    std::snprintf(file_name, sizeof file_name, "%s%s", base, suffix);
    return file_name;
}

// The pixel loop reads and writes the image in blocks of its own, so a stdio
// buffer would only copy every byte once more.
std::FILE *unbuffered(std::FILE *stream) {
    if (stream != nullptr) {
        std::setvbuf(stream, nullptr, _IONBF, 0);
    }
    return stream;
}

// The failures of a file say which file and why on standard error, after
// the message and before the beep.
int fail(const char *message) {
    say("%s", message);
    const bool of_a_file =
        std::strcmp(message, MSG_FILE_IO) == 0 || std::strcmp(message, MSG_WRITE_CLUT) == 0;
    if (of_a_file && failed_file() != nullptr) {
        say_reason(failed_file(), failure_reason());
    }
    error_beep();
    close_all_streams();
    return -1;
}

void print_syntax() {
    say("syntax: pixfuse <file> [-4|-8]\n");
    say("parameter \"-4\" and \"-8\" selects 4bit or 8bit CLUT output\n");
    say("creates <file>.xxxx from <file>.data.raw and <file>.alpha.raw\n");
}

void print_banner() {
    say("pixfuse %s - joins raw RGB and alpha images into RGBA or CLUT indexes\n", TOOLS_VERSION);
}

// --help and --version alone print on standard output and touch no file; a
// base name of such a name is reached as ./--help.
bool print_asked_text(const char *argument) {
    if (std::strcmp(argument, "--version") == 0) {
        say("pixfuse %s\n", TOOLS_VERSION);
        return true;
    }
    if (std::strcmp(argument, "--help") == 0) {
        print_banner();
        print_syntax();
        return true;
    }
    return false;
}

// The mode of exactly "-4" or "-8"; 0 for anything longer, shorter or different.
std::uint32_t mode_of(const char *option) {
    if (option[0] != '-' || (option[1] != '4' && option[1] != '8') || option[2] != '\0') {
        return 0;
    }
    return option[1] == '4' ? CLUT_MODE_4BIT : CLUT_MODE_8BIT;
}

bool indexed_mode() {
    return clut_mode == CLUT_MODE_8BIT || clut_mode == CLUT_MODE_4BIT;
}

const char *pixel_suffix() {
    if (clut_mode == CLUT_MODE_8BIT) {
        return INDEX_8BIT_SUFFIX;
    }
    return clut_mode == CLUT_MODE_4BIT ? INDEX_4BIT_SUFFIX : RGBA_SUFFIX;
}

void print_summary() {
    say("%llu pixels done", static_cast<unsigned long long>(pixel_count));
    if (indexed_mode()) {
        say(", reduced by %llu colors", static_cast<unsigned long long>(merge_count));
    }
    say("\n");
}

void print_color_advice() {
    const unsigned long used = palette_count;
    if (palette_count <= CLUT_MODE_4BIT) {
        say("%lu colors used, possible to convert to 4bit clut\n", used);
    } else if (palette_count <= CLUT_MODE_8BIT) {
        say("%lu colors used, possible to convert to 8bit clut\n", used);
    }
}

// Both files take their names only once both are complete: the CLUT first,
// so that a pixel file newer than its inputs always comes with its CLUT.
int write_clut_file(const char *base, int pixel_file) {
    say("write %sbit clut: ", clut_mode == CLUT_MODE_4BIT ? "4" : "8");
    std::FILE *clut = open_output(name_of(base, CLUT_SUFFIX));
    if (clut == nullptr) {
        return fail(MSG_FILE_IO);
    }
    const int written = write_clut(clut);
    if (written < 0) {
        note_write_failure(clut);
        return fail(MSG_WRITE_CLUT);
    }
    if (close_output(clut) != 0) {
        return fail(MSG_WRITE_CLUT);
    }
    if (commit_output(pixel_file) != 0) {
        return fail(MSG_FILE_IO);
    }
    say("%li colors done\n", static_cast<long>(written));
    return 0;
}

int convert_image(const char *base) {
    say("convert \"%s\": ", base);
    if (std::strlen(base) > MAX_BASE_NAME_LENGTH) {
        return fail(MSG_NAME_TOO_LONG);
    }
    forget_inputs();
    // The output is opened only once both inputs are, so that a missing input
    // creates nothing; it is written under a temporary name until the run
    // has succeeded.
    std::FILE *data = unbuffered(open_stream(name_of(base, DATA_SUFFIX), "rb"));
    std::FILE *alpha =
        data == nullptr ? nullptr : unbuffered(open_stream(name_of(base, ALPHA_SUFFIX), "rb"));
    std::FILE *out =
        alpha == nullptr ? nullptr : unbuffered(open_output(name_of(base, pixel_suffix())));
    if (out == nullptr) {
        return fail(MSG_FILE_IO);
    }
    const int pixel_file = output_number(out);
    const char *failure = convert_pixels(data, alpha, out);
    if (failure == nullptr) {
        failure = check_inputs_ended();
    }
    // A failed write is reported only when nothing failed before.
    const bool written = write_out_pixels();
    if (failure != nullptr) {
        return fail(failure);
    }
    if (!written || finish_output(out) != 0) {
        return fail(MSG_FILE_IO);
    }
    close_stream(alpha);
    close_stream(data);
    if (indexed_mode()) {
        print_summary();
        return write_clut_file(base, pixel_file);
    }
    if (commit_output(pixel_file) != 0) {
        return fail(MSG_FILE_IO);
    }
    print_summary();
    print_color_advice();
    return 0;
}
} // namespace

int run_pixfuse(int argc, char **argv) {
    hold_console_lines();
    name_temporary_files("pixfuse");
    if (argc == 2 && print_asked_text(argv[1])) {
        return 0;
    }
    print_banner();
    if (argc != 2 && argc != 3) {
        print_syntax();
        return -1;
    }
    const std::uint32_t mode = argc == 3 ? mode_of(argv[2]) : CLUT_MODE_RGBA;
    if (mode == 0) {
        return fail(MSG_WRONG_SYNTAX);
    }
    clear_color_table(mode);
    return convert_image(argv[1]);
}
