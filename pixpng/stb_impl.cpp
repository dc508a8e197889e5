// The implementation of the image decoder, compiled once.
//
// Only the readers of TGA and BMP are built; PNG files are libspng's. Fuzzed
// with every reader built, this version's JPEG reader wrote past a table (its
// Huffman table builder) within seconds, its HDR reader spun for more than
// 20 s on a file of a few hundred bytes, and its PNM reader gave a 16-bit
// file a buffer shorter than its pixels (fuzz/corpus/pixpng/pnm_16_bit_fault);
// GIF, PSD and PIC are rare in sprite pipelines. Allocations are zeroed, so
// that no byte of an image is ever left as the memory held it.
#include "stb_reader.h"

#include <cstdlib>

#define STBI_MALLOC(size) std::calloc(1, (size))
#define STBI_REALLOC(pointer, size) std::realloc((pointer), (size))
#define STBI_FREE(pointer) std::free(pointer)
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

void forget_stb_failure_reason() {
    stbi__g_failure_reason = nullptr;
}
