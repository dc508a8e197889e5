// The implementations of the image decoder and encoder, compiled once.
//
// Only the readers of PNG, TGA and BMP are built. Fuzzed with every reader
// built, this version's JPEG reader wrote past a table (its Huffman table
// builder) within seconds, its HDR reader spun for more than 20 s on a file
// of a few hundred bytes, and its PNM reader gave a 16-bit file a buffer
// shorter than its pixels (fuzz/corpus/pixpng/pnm_16_bit_fault); GIF, PSD and
// PIC are rare in sprite pipelines. Allocations are zeroed, so that a reader
// that leaves part of a short file unread gives zero bytes rather than
// whatever the memory held (decode.cpp refuses such files).
#include <cstdlib>

#define STBI_MALLOC(size) std::calloc(1, (size))
#define STBI_REALLOC(pointer, size) std::realloc((pointer), (size))
#define STBI_FREE(pointer) std::free(pointer)
#define STBI_ONLY_PNG
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
