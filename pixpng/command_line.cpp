/*
 * Turns the arguments into one run of split or show, and the outcome of that run into an exit
 * status. run_pixpng drops the program name, run_command picks the command by its first argument,
 * and the command's own parser checks the operands before run_split or run_show is called. Wrong
 * usage found at any of these depths is thrown as UsageError and caught in one place, where the
 * usage text follows the reason. The report stream is flushed and checked last, so a report that
 * could not be written makes the run a failure.
 */
#include "command_line.h"

#include "messages.h"
#include "show.h"
#include "split.h"

#include <cstdint>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

namespace {
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

// A decimal number from 1 to 2^31 - 1, the widest PNG row; nothing else.
std::uint32_t parse_width(const std::string &text) {
    std::uint64_t value = 0;
    for (char c : text) {
        // The bound is tested before the digit is added: value is at most 2147483647 when it is
        // multiplied, which fits easily in 64 bits, so a long row of digits stops here instead of
        // wrapping round.
        if (c < '0' || c > '9' || value > 0x7FFFFFFF) {
            // Zero marks a bad text, since a width of 0 is refused below anyway.
            value = 0;
            break;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // The range is tested again because the loop tests only before each digit: 2147483648 leaves
    // the loop whole, having been 214748364 at its last test, and is refused here.
    if (text.empty() || value == 0 || value > 0x7FFFFFFF) {
        throw UsageError("WIDTH must be a whole number from 1 to 2147483647, not \"" + text + "\"");
    }
    return static_cast<std::uint32_t>(value);
}

void split_command(const std::vector<std::string> &args, std::ostream &out) {
    if (args.size() != 2) {
        throw UsageError("split takes two arguments, IMAGE and BASE");
    }
    run_split(args[0], args[1], out);
}

void show_command(const std::vector<std::string> &args, std::ostream &out) {
    std::vector<std::string> operands;
    ShowMode mode = ShowMode::Rgba;
    bool mode_given = false;
    std::string output;
    bool output_given = false;
    bool options_end = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        // A lone "-" is too short for an option and counts as an operand, as does everything after
        // "--". A WIDTH of -5 before that is refused as an unknown option.
        if (options_end || arg.size() < 2 || arg[0] != '-') {
            operands.push_back(arg);
        } else if (arg == "--") {
            options_end = true;
        } else if (arg == "-4" || arg == "-8") {
            if (mode_given) {
                throw UsageError("show takes one of -4 and -8, once");
            }
            mode = arg == "-4" ? ShowMode::Indexes4 : ShowMode::Indexes8;
            mode_given = true;
        } else if (arg == "-o") {
            // The next argument is taken as it stands, even if it starts with a dash. An empty
            // name is refused, so that an empty output can only mean that -o was not given.
            if (output_given || i + 1 == args.size() || args[i + 1].empty()) {
                throw UsageError("-o takes one file name, once");
            }
            output = args[++i];
            output_given = true;
        } else {
            throw UsageError("unknown option \"" + arg + "\"");
        }
    }
    if (operands.size() != 2) {
        throw UsageError("show takes two arguments, BASE and WIDTH");
    }
    run_show(operands[0], parse_width(operands[1]), mode, output, out);
}

int run_command(const std::vector<std::string> &args, std::ostream &out) {
    if (args.empty()) {
        throw UsageError("no command given");
    }
    const std::string &command = args[0];
    if (command == "--help" || command == "-h") {
        out << USAGE;
        return 0;
    }
    if (command == "--version") {
        out << version_text() << "\n";
        return 0;
    }
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (command == "split") {
        split_command(rest, out);
    } else if (command == "show") {
        show_command(rest, out);
    } else {
        throw UsageError("unknown command \"" + command + "\"");
    }
    return 0;
}
} // namespace

int run_pixpng(int argc, char **argv, std::ostream &out, std::ostream &err) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    int status = 0;
    try {
        status = run_command(args, out);
    } catch (const UsageError &error) {
        err << "pixpng: " << error.what() << "\n" << USAGE;
        status = EXIT_USAGE;
    } catch (const Failure &error) {
        err << "pixpng: " << error.what() << "\n";
        status = EXIT_FAILED;
    } catch (const std::bad_alloc &) {
        err << "pixpng: out of memory\n";
        status = EXIT_FAILED;
    }
    out.flush();
    err.flush();
    // Tested after the flush, because a buffered report may fail only then; this failure replaces
    // whatever status the command gave.
    if (!out) {
        std::cerr << "pixpng: standard output: cannot write the report\n";
        return EXIT_FAILED;
    }
    return status;
}

int run_pixpng(int argc, char **argv) {
    return run_pixpng(argc, argv, std::cout, std::cerr);
}
