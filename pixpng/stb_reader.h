// TGA and BMP files through stb_image, read through its callbacks so that a
// reader that asks for bytes past the end of the file refuses it as cut, and
// with the checks of stb_checks.h.
#pragma once

#include "decode.h"

DecodedImage decode_tga_or_bmp(ImageInput &input, std::uint64_t most);

// Forgets the reader's last reason, so that a failure that gives none is
// not reported with the reason of an earlier one (stb_impl.cpp).
void forget_stb_failure_reason();
