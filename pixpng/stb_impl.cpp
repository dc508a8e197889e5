// The implementations of the image decoder and encoder, compiled once.
//
// Only the readers of the simple formats are built: the readers of JPEG, GIF,
// PSD, PIC and HDR are large, lossy or niche, and carry the library's known
// faults. Allocations are zeroed, so that a reader that leaves part of a short
// file unread gives zero bytes rather than whatever the memory held.
#include <cstdlib>

#define STBI_MALLOC(size) std::calloc(1, (size))
#define STBI_REALLOC(pointer, size) std::realloc((pointer), (size))
#define STBI_FREE(pointer) std::free(pointer)
#define STBI_ONLY_PNG
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
#define STBI_ONLY_PNM
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
