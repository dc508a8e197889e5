#!/usr/bin/env bash
# Writes the seed corpus of the fuzz targets into fuzz/corpus/. The seeds are
# committed; run this again only to change them.
set -euo pipefail
cd "$(dirname "$0")"

le16() { printf '\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)); }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16 & 65535)); }
bytes() { printf "$(cat)"; }

# ELF32 file header: class, entry, phoff, phentsize, phnum.
elf_header() {
    printf '\\x7fELF\\x%02x\\x01\\x01' "$1"
    printf '\\x00%.0s' {1..9}
    le16 2; le16 3; le32 1; le32 "$2"; le32 "$3"; le32 0; le32 0
    le16 52; le16 "$4"; le16 "$5"; le16 40; le16 0; le16 0
}

# Program header: type, offset, filesz.
phdr() {
    le32 "$1"; le32 "$2"; le32 $((0x08048000 + $2)); le32 $((0x08048000 + $2))
    le32 "$3"; le32 $(($3 + 16)); le32 5; le32 4096
}

# Bytes 1, 2, 3, ... so that a misplaced block shows.
payload() { for ((i = 1; i <= $1; i++)); do printf '\\x%02x' $((i % 251)); done; }

seg=corpus/segdrop
rm -rf "$seg" && mkdir -p "$seg"
# The example's header, program headers and first segments; the large one is cut.
head -c 1024 ../examples/hello.elf >"$seg/hello_cut"
elf_header 1 0x08048054 52 32 0 | bytes >"$seg/no_program_headers"
{ elf_header 1 0x08048054 52 32 3; phdr 6 52 96; phdr 1 148 40; phdr 4 188 12; payload 52; } |
    bytes >"$seg/three_segments"
{ elf_header 1 0 52 0 4; phdr 0 84 3; printf abc; } | bytes >"$seg/phentsize_0"
{ elf_header 1 0 52 32 2; phdr 1 0x80000000 0; phdr 1 100 0x80000000; payload 40; } |
    bytes >"$seg/positions_above_2_gib"
{ elf_header 2 0x400000 64 56 1; payload 12; phdr 1 0 120; } | bytes >"$seg/class_64"
{ printf '\\x7felf'; payload 60; } | bytes >"$seg/wrong_magic"

# pixfuse: a split byte (signed; 0 halves the rest between the data input and
# the alpha input), then the bytes, which the colour-table part reads as RGBA.
pix=corpus/pixfuse
rm -rf "$pix" && mkdir -p "$pix"
{ printf '\\x00'; payload 24; } | bytes >"$pix/two_pixels_each"
{ printf '\\x00'; payload 18; } | bytes >"$pix/three_pixels_each"
{ printf '\\x06'; payload 24; } | bytes >"$pix/data_longer"
{ printf '\\xfa'; payload 24; } | bytes >"$pix/alpha_longer"
# 400 distinct colours: the table fills and merges in every capacity.
{ printf '\\x00'; for ((i = 0; i < 400; i++)); do
    printf '\\x%02x\\x%02x\\x55\\xff' $((i & 255)) $((i >> 8)); done; } | bytes >"$pix/many_colours"

# pixpng: small images of each format the decoder reads (made with
# ImageMagick), and outputs of pixfuse as show reads them: a byte that selects
# the mode and the width, a byte that gives the CLUT records, the CLUT, the
# pixels.
# pnm_16_bit_fault, kept beside them, is not written here: a fuzzer's find, a
# 16-bit PNM file on which the decoder's PNM reader overran its buffer, which
# pixpng, built without that reader, must refuse.
png=corpus/pixpng
mkdir -p "$png"
convert rose: -resize 12x8 PNG32:"$png/rgba.png"
convert rose: -resize 12x8 -depth 16 PNG64:"$png/rgba16.png"
convert rose: -resize 8x6 -colorspace Gray "$png/grey.png"
convert -size 6x4 xc:red -fill '#0000ff80' -draw 'point 1,1' PNG8:"$png/palette_alpha.png"
convert rose: -resize 12x8 -interlace PNG PNG24:"$png/interlaced.png"
convert rose: -resize 12x8 "$png/rgb.tga"
convert rose: -resize 12x8 -compress RLE "$png/rle.tga"
convert rose: -resize 12x8 "$png/rgb.bmp"
{ printf '\\x03\\x02'; payload 8; printf '\\x00\\x01\\x01\\x00'; } | bytes >"$png/show_8bit"
{ printf '\\x05\\x02'; payload 8; printf '\\x10\\x01'; } | bytes >"$png/show_4bit"
{ printf '\\x03\\x00'; payload 16; } | bytes >"$png/show_rgba"

# Hostile files that pixpng once crashed on or took: a deflate block of the
# reserved type, an IDAT of 2^31 bytes, a 16-bit 16384 x 16384 PNG cut after
# its header, an index beyond the palette, chunk CRC and Adler-32 errors; a
# TGA of 16384 x 16384 in 18 bytes, TGA and BMP indexes beyond the colour map,
# a run-length packet past the last pixel; and a top-down BMP, which is valid.
python3 - "$png" <<'PYTHON'
import struct, sys, zlib
out = sys.argv[1]
def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
def png(width, height, depth, colour, *chunks):
    ihdr = chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, depth, colour, 0, 0, 0))
    return b'\x89PNG\r\n\x1a\n' + ihdr + b''.join(chunks)
def write(name, data):
    open(out + '/' + name, 'wb').write(data)
pixel = zlib.compress(b'\0\1\2\3\4')
iend = chunk(b'IEND', b'')
write('png_reserved_block_type', png(1, 1, 8, 6, chunk(b'IDAT', b'\x78\x9c\x07'), iend))
write('png_idat_of_2_gib', png(1, 1, 8, 6) + b'\x80\0\0\0IDAT' + pixel)
write('png_16_bit_16384_square_cut', png(16384, 16384, 16, 6))
write('png_index_beyond_palette',
      png(2, 1, 8, 3, chunk(b'PLTE', b'\x40' * 6), chunk(b'IDAT', zlib.compress(b'\0\1\5')), iend))
good = png(1, 1, 8, 6, chunk(b'IDAT', pixel), iend)
write('png_crc_of_ihdr', good[:29] + bytes([good[29] ^ 1]) + good[30:])
write('png_adler_32', png(1, 1, 8, 6, chunk(b'IDAT', pixel[:-1] + bytes([pixel[-1] ^ 1])), iend))
def tga(kind, mapped, entries, width, height, bits, body):
    return struct.pack('<BBBHHBHHHHBB', 0, mapped, kind, 0, entries, 24 if mapped else 0, 0, 0,
                       width, height, bits, 0x20) + body
write('tga_16384_square_in_18_bytes', tga(2, 0, 0, 16384, 16384, 24, b''))
write('tga_index_beyond_map', tga(1, 1, 3, 2, 1, 8, b'\x20' * 9 + b'\0\3'))
write('tga_packet_past_the_end', tga(10, 0, 0, 2, 1, 24, b'\x82\5\5\5'))
def bmp(width, height, bits, palette, rows):
    offset = 54 + len(palette)
    return (b'BM' + struct.pack('<IHHI', offset + len(rows), 0, 0, offset) +
            struct.pack('<IiiHHIIiiII', 40, width, height, 1, bits, 0, len(rows), 2835, 2835,
                        len(palette) // 4, 0) + palette + rows)
write('bmp_index_beyond_map', bmp(2, 1, 8, b'\x30\x30\x30\0' * 2, b'\1\7\0\0'))
write('bmp_top_down', bmp(2, -2, 24, b'', b'\1\2\3\4\5\6\0\0\7\10\11\12\13\14\0\0'))
PYTHON
