// What the tables of failed runs compare: every name of the run's folder
// afterwards, by its bytes or by what it is.
#pragma once

#include "tool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// A folder's names and what each holds.
using Files = std::map<std::string, std::string>;

// The files with the changes made: an empty text removes the name.
inline Files with(Files files, const Files &changes) {
    for (const auto &[name, bytes] : changes) {
        if (bytes.empty()) {
            files.erase(name);
        } else {
            files[name] = bytes;
        }
    }
    return files;
}

inline const std::string IS_DIRECTORY = "(directory)";
inline const std::string IS_LINK_TO_FULL = "(link to /dev/full)";

// Why a row that needs a directory the run cannot write into is skipped.
inline const char *const UNWRITABLE_SKIP =
    "root, behind TOOL_WRAPPER or with a program that uid 65534 cannot start, where a "
    "directory's mode does not stop new files";

// What stands under a name: its bytes, or what it is.
inline std::string entry_of(const std::string &path) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) {
        return "(nothing)";
    }
    if (S_ISDIR(info.st_mode)) {
        return IS_DIRECTORY;
    }
    char target[64] = {};
    if (S_ISLNK(info.st_mode) && readlink(path.c_str(), target, sizeof target - 1) > 0 &&
        std::string(target) == "/dev/full") {
        return IS_LINK_TO_FULL;
    }
    return read_file(path);
}

// The folder holds these names and nothing else, each as given: a temporary
// file left behind is a name too many.
inline void expect_folder_holds(const ScratchDir &dir, const Files &files) {
    std::vector<std::string> names;
    for (const auto &[name, bytes] : files) {
        names.push_back(name);
        EXPECT_EQ(entry_of(dir.file(name)), bytes) << name;
    }
    EXPECT_EQ(list_dir(dir.path), names) << "no temporary file stays";
}
