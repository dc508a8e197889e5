// An output of pixpng, written through the layer all three programs share
// (file_streams.h): under a temporary name in its own folder, renamed to its
// final name only when it is complete, so that a failed run never leaves half
// a file under that name. Failures throw Failure naming the final name.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// Selects the constructor that writes to standard output, in binary mode.
struct ToStandardOutput {};

class OutputFile {
  public:
    explicit OutputFile(std::string final_name);
    explicit OutputFile(ToStandardOutput);
    ~OutputFile(); // removes the temporary file unless it was committed
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    void write(const void *bytes, std::size_t size);
    // Closes the temporary file, checking that every byte reached it.
    void finish();
    // Renames the finished file to its final name.
    void commit();

    const std::string &name() const {
        return final_name_;
    }

  private:
    [[noreturn]] void fail();

    std::string final_name_;
    std::FILE *file_ = nullptr;
    int number_ = -1; // the layer's number of this output
    bool committed_ = false;
};

// Refuses an output that is one of the inputs: it would be replaced.
void refuse_same_file(const std::string &output, const std::string &input);

// The platform layer's test, for pixpng's names.
bool is_directory(const std::string &path);
