/*
 * Holds the texts that pixpng prints: the usage, the version line and the system's wording of an
 * error number.
 */
#include "messages.h"

#include <cstring>

// Printed as it stands with nothing after it, so the last line must keep its newline.
const char *const USAGE =
    "usage: pixpng split IMAGE BASE\n"
    "       pixpng show BASE WIDTH [-4|-8] [-o OUT]\n"
    "       pixpng --help | --version\n"
    "\n"
    "split  decodes IMAGE (PNG, TGA or BMP) to 8 bits a channel and writes\n"
    "       the inputs of \"pixfuse BASE\": BASE.data.raw (R, G, B) and\n"
    "       BASE.alpha.raw (the alpha in all three bytes); it reports the size,\n"
    "       the number of RGBA colours and which pixfuse mode keeps them exact.\n"
    "show   reads what \"pixfuse BASE\" wrote, BASE.rgba, or with -8 BASE.8bit\n"
    "       and with -4 BASE.4bit, each with BASE.clut, as rows of WIDTH pixels,\n"
    "       and writes them as a PNG with alpha: OUT, by default BASE.rgba.png,\n"
    "       BASE.8bit.png or BASE.4bit.png; with -o - to standard output.\n";

std::string version_text() {
    return std::string("pixpng ") + PIXPNG_VERSION;
}

std::string system_reason(int error) {
    // Copied into a string at once, since a later strerror call may overwrite the text.
    return std::strerror(error);
}
