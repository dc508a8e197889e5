#!/bin/sh
# Rebuilds hello.elf from hello.s with the system's binutils.
set -eu
cd "$(dirname "$0")"
as --32 -o hello.o hello.s
ld -m elf_i386 -T hello.ld -o hello.elf hello.o
rm -f hello.o
