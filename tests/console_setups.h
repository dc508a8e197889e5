// The hostile consoles that segdrop's and pixfuse's console tests run under, and the
// comparison with a plain run that each of them must pass.
#pragma once

#include "tool_runner.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

struct ConsoleSetup {
    std::string name;
    Console console;
};

inline void PrintTo(const ConsoleSetup &setup, std::ostream *os) {
    *os << setup.name;
}

inline const ConsoleSetup CONSOLE_SETUPS[] = {
    {"stdin_closed", {{true, false, false}, false}},
    {"stdout_closed", {{false, true, false}, false}},
    {"stderr_closed", {{false, false, true}, false}},
    {"all_closed", {{true, true, true}, false}},
    {"stdout_a_broken_pipe", {{false, false, false}, true}},
};

// The folder of the hostile run holds exactly the files of the plain run's,
// byte for byte.
inline void expect_same_files(const ScratchDir &plain, const ScratchDir &hostile) {
    const std::vector<std::string> names = list_dir(plain.path);
    ASSERT_EQ(list_dir(hostile.path), names);
    for (const std::string &name : names) {
        EXPECT_EQ(read_file(hostile.file(name)), read_file(plain.file(name))) << name;
    }
}
