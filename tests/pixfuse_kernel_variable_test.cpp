// PIXFUSE_KERNEL, the one variable that pixfuse reads: every kernel that the
// program offers converts exactly as the default one does, and a name that
// it does not know or a kernel that it lacks ends the run before the banner,
// with one line on standard error and no file touched.
#include "pixfuse_inputs.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

const std::string PIXFUSE = tool_path("PIXFUSE", PIXFUSE_BUILT);
const int FAILED = exit_status_of(-1);

// Sets the variable for the runs in its scope, and gives back what the
// environment held, since a CI run forces each kernel in turn by it too.
struct KernelVariable {
    explicit KernelVariable(const char *value) {
        const char *before = std::getenv("PIXFUSE_KERNEL");
        was_set = before != nullptr;
        if (was_set) {
            saved = before;
        }
        if (value == nullptr) {
            unsetenv("PIXFUSE_KERNEL");
        } else {
            setenv("PIXFUSE_KERNEL", value, 1);
        }
    }
    ~KernelVariable() {
        if (was_set) {
            setenv("PIXFUSE_KERNEL", saved.c_str(), 1);
        } else {
            unsetenv("PIXFUSE_KERNEL");
        }
    }
    KernelVariable(const KernelVariable &) = delete;
    KernelVariable &operator=(const KernelVariable &) = delete;
    bool was_set;
    std::string saved;
};

// Far more colours than any table holds, changing smoothly and now and then
// jumping, so that each mode takes its scans, merges and whole pieces.
std::string many_colors(std::size_t pixels) {
    std::string data;
    for (std::size_t i = 0; i < pixels; ++i) {
        data += {static_cast<char>(i * 5 + i / 97 * 3), static_cast<char>(i / 13 * 7),
                 static_cast<char>(i * i / 31)};
    }
    return data;
}

constexpr std::size_t PIXELS = 30000;

struct Outcome {
    ToolRun run;
    std::vector<std::string> files;
    std::vector<std::string> contents;
};

Outcome convert(const char *kernel, const std::vector<std::string> &args) {
    ScratchDir dir;
    write_file(dir.file("img.data.raw"), many_colors(PIXELS));
    write_file(dir.file("img.alpha.raw"), ramp(PIXELS, 3));
    const KernelVariable variable(kernel);
    Outcome outcome = {run_tool(PIXFUSE, args, dir.path), list_dir(dir.path), {}};
    for (const std::string &name : outcome.files) {
        outcome.contents.push_back(read_file(dir.file(name)));
    }
    return outcome;
}

const std::vector<std::string> MODES[] = {{"img"}, {"img", "-8"}, {"img", "-4"}};
const std::vector<std::string> INPUTS_ONLY = {"img.alpha.raw", "img.data.raw"};

TEST(PixfuseKernelVariable, EveryOfferedKernelConvertsAsTheDefault) {
    for (const std::vector<std::string> &args : MODES) {
        const Outcome fastest = convert(nullptr, args);
        ASSERT_EQ(fastest.run.status, 0) << args.size();
        ASSERT_GT(fastest.files.size(), INPUTS_ONLY.size());
        for (const char *kernel : {"", "plain", "sse2", "avx2", "avx512"}) {
            const Outcome forced = convert(kernel, args);
            const std::string where = "PIXFUSE_KERNEL=\"" + std::string(kernel) + "\", " +
                                      std::to_string(args.size()) + " arguments";
            if (forced.run.status == FAILED) {
                // Only a kernel this build or processor lacks may be refused.
                EXPECT_NE(std::string(kernel), "") << where;
                EXPECT_NE(std::string(kernel), "plain") << where;
                EXPECT_EQ(forced.run.err, "pixfuse: PIXFUSE_KERNEL=\"" + std::string(kernel) +
                                              "\" is not offered by this build or processor\n")
                    << where;
                EXPECT_EQ(forced.run.out, "") << where;
                EXPECT_EQ(forced.files, INPUTS_ONLY) << where;
                continue;
            }
            EXPECT_EQ(forced.run.status, 0) << where;
            EXPECT_EQ(forced.run.err, "") << where;
            EXPECT_EQ(forced.run.out, fastest.run.out) << where;
            EXPECT_EQ(forced.files, fastest.files) << where;
            EXPECT_TRUE(forced.contents == fastest.contents) << where;
        }
    }
}

TEST(PixfuseKernelVariable, AnUnknownNameEndsTheRunBeforeTheBanner) {
    for (const char *kernel : {"avx9", "AVX2", "plain ", "sse2,avx2", "-"}) {
        const Outcome refused = convert(kernel, {"img", "-8"});
        EXPECT_EQ(refused.run.status, FAILED) << kernel;
        EXPECT_EQ(refused.run.err, "pixfuse: PIXFUSE_KERNEL=\"" + std::string(kernel) +
                                       "\" is none of plain, sse2, avx2, avx512\n")
            << kernel;
        EXPECT_EQ(refused.run.out, "") << kernel;
        EXPECT_EQ(refused.files, INPUTS_ONLY) << kernel;
    }
}

} // namespace
