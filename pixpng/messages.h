// What pixpng says: the usage, the version, and the two kinds of failure.
#pragma once

#include <stdexcept>
#include <string>

// The text of --help, and of every usage error on standard error.
extern const char *const USAGE;

// "pixpng " and the project's version.
std::string version_text();

// A wrong command line: the caller prints the reason and the usage, exit 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Any other failure: one line that names the file and the reason, exit 1.
struct Failure : std::runtime_error {
    Failure(const std::string &file, const std::string &reason)
        : std::runtime_error(file + ": " + reason) {}
};

// The system's text for an errno value.
std::string system_reason(int error);
