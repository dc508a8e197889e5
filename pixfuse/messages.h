// The failure messages; each continues the line its step began.
#pragma once

constexpr const char *MSG_WRONG_SYNTAX = "wrong syntax\n";
constexpr const char *MSG_NAME_TOO_LONG = "file name too long\n";
constexpr const char *MSG_FILE_IO = "file io error\n";
constexpr const char *MSG_CONVERT_CLUT = "couldnt convert to clut\n";
constexpr const char *MSG_ODD_4BIT = "image width not even. couldnt convert to 4bit-clut\n";
constexpr const char *MSG_SIZES_DIFFER = "input files differ in size\n";
constexpr const char *MSG_WRITE_CLUT = "couldnt write clut\n";
