#!/usr/bin/env bash
# build_samples.sh make|cmake|nasm|gas SEGDROP PIXFUSE WORK_DIR
# Runs a build-script sample of examples/build (or an assembler on segdrop's
# .inc files) in a fresh WORK_DIR on the bundled examples, and checks every
# output against a direct run of the programs. Exit 77: the tool is missing.
set -euo pipefail
kind=$1
segdrop=$2
pixfuse=$3
work=$4
root=$(cd "$(dirname "$0")/.." && pwd)
samples=$root/examples/build
examples=$root/examples

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
skip_without() {
  command -v "$1" >/dev/null || { echo "skipped: $1 is not installed"; exit 77; }
}

rm -rf "$work"
mkdir -p "$work/assets" "$work/expected"
cd "$work"

# Three good images (two copies of the gradient and its first 1000 pixels)
# and the example ELF file; what a direct run writes for each.
prepare_assets() {
  for name in a b; do
    cp "$examples/gradient.data.raw" "assets/$name.data.raw"
    cp "$examples/gradient.alpha.raw" "assets/$name.alpha.raw"
  done
  head -c 3000 "$examples/gradient.data.raw" >assets/c.data.raw
  head -c 3000 "$examples/gradient.alpha.raw" >assets/c.alpha.raw
  cp "$examples/hello.elf" assets/hello.elf
  cp assets/*.raw expected/
  for name in a b c; do
    (cd expected && "$pixfuse" "$name" -8 >/dev/null)
  done
  mkdir expected/hello.segments
  (cd expected/hello.segments && "$segdrop" "$examples/hello.elf" >/dev/null 2>&1)
}

# The image outputs in $1 and the segment folder in $2 equal the direct runs.
check_outputs() {
  for name in a b c; do
    for suffix in 8bit clut; do
      cmp "expected/$name.$suffix" "$1/$name.$suffix" || fail "$1/$name.$suffix differs"
    done
  done
  [ -f "$2/done" ] || fail "$2/done is missing"
  diff -r -x done expected/hello.segments "$2" || fail "$2 differs from a direct run"
}

# A pair whose inputs differ in size, and a 64-bit ELF file (class byte 2).
add_bad_assets() {
  printf 'abcdef' >assets/bad.data.raw
  printf 'abcdefghi' >assets/bad.alpha.raw
  cp "$examples/hello.elf" assets/wide.elf
  printf '\002' | dd of=assets/wide.elf bs=1 seek=4 conv=notrunc status=none
}

run_make() {
  skip_without make
  prepare_assets
  local vars=(-f "$samples/Makefile" -C assets SEGDROP="$segdrop" PIXFUSE="$pixfuse")
  make "${vars[@]}" -j4 >make.log 2>&1 || { cat make.log; fail "make failed"; }
  check_outputs assets assets/hello.segments
  make "${vars[@]}" -q || fail "a second make is not up to date"

  # Both outputs of one image from one run: one convert line.
  rm assets/a.8bit assets/a.clut
  make "${vars[@]}" -j4 a.8bit a.clut >make.log 2>&1 || { cat make.log; fail "make a failed"; }
  [ "$(grep -c '^convert "a"' make.log)" -eq 1 ] || { cat make.log; fail "pixfuse ran more than once for a"; }

  # A failed run leaves nothing that make takes as done, and says why.
  add_bad_assets
  if make "${vars[@]}" bad.8bit >make.log 2>&1; then fail "make bad.8bit succeeded"; fi
  grep -q 'input files differ in size' make.log || { cat make.log; fail "pixfuse's message is not shown"; }
  [ ! -e assets/bad.8bit ] || fail "the partial bad.8bit was left"
  if make "${vars[@]}" -q bad.8bit; then fail "bad.8bit is taken as up to date"; fi
  if make "${vars[@]}" wide.segments/done >make.log 2>&1; then fail "make on a 64-bit ELF succeeded"; fi
  grep -q 'not a 32-bit ELF file' make.log || { cat make.log; fail "no message for the 64-bit ELF"; }
  [ ! -e assets/wide.segments ] || fail "wide.segments was made"
}

run_cmake() {
  skip_without ninja
  prepare_assets
  # Two names that share what comes before their first dot.
  cp "$examples/hello.elf" assets/libm.so.6.elf
  cp "$examples/hello.elf" assets/libm.dl.elf
  cmake -S "$samples/cmake" -B build -G Ninja -DASSET_DIR="$work/assets" \
    -DSEGDROP="$segdrop" -DPIXFUSE="$pixfuse" >cmake.log 2>&1 || { cat cmake.log; fail "configure failed"; }
  cmake --build build >build.log 2>&1 || { cat build.log; fail "build failed"; }
  check_outputs build/images build/hello.segments
  for dir in libm.so.6.segments libm.dl.segments; do
    diff -r -x done expected/hello.segments "build/$dir" || fail "build/$dir differs from a direct run"
  done
  # A second build converts nothing (it only checks the folder for new inputs).
  cmake --build build >build.log 2>&1 || { cat build.log; fail "second build failed"; }
  if grep -E '(pixfuse|segdrop) ' build.log; then fail "a second build converted again"; fi

  add_bad_assets
  for attempt in 1 2; do
    if cmake --build build -- -k 0 >build.log 2>&1; then fail "build $attempt with bad inputs succeeded"; fi
    grep -q 'input files differ in size' build.log || { cat build.log; fail "pixfuse's message is not shown"; }
    # CMake wraps its messages by width, so a long build path can break the words.
    tr -s ' \n' ' ' <build.log | grep -q 'not a 32-bit ELF' ||
      { cat build.log; fail "no message for the 64-bit ELF"; }
    [ ! -e build/images/bad.8bit ] && [ ! -e build/images/bad.clut ] || fail "bad's outputs were left"
    [ ! -e build/wide.segments ] || fail "wide.segments was left"
  done
  check_outputs build/images build/hello.segments
}

# The value lines of every .inc file, assembled, equal the fields of the
# program header in the ELF file (with p_offset, which has no line, as 0),
# followed by the entry address.
expected_fields() {
  local elf=$examples/hello.elf index=$1
  local phoff
  phoff=$(od -An -tu4 -j28 -N4 "$elf" | tr -d ' ')
  local at=$((phoff + index * 32))
  {
    dd if="$elf" bs=1 skip="$at" count=4 status=none
    printf '\0\0\0\0'
    dd if="$elf" bs=1 skip=$((at + 8)) count=24 status=none
    dd if="$elf" bs=1 skip=24 count=4 status=none
  } >"expected$index.bin"
}
fields_of() {
  echo "PH$1_TYPE, 0, PH$1_VADDR, PH$1_PADDR, PH$1_FILESZ, PH$1_MEMSZ, PH$1_FLAGS, PH$1_ALIGN, PH$1_ENTRY"
}

run_assembler() {
  mkdir segments
  (cd segments && "$segdrop" "$examples/hello.elf" >/dev/null 2>&1)
  local count=0
  for inc in segments/prog*.inc; do
    local file index
    file=$(basename "$inc" .inc)
    index=$((10#${file#prog}))
    expected_fields "$index"
    if [ "$kind" = nasm ]; then
      printf '%%include "%s"\n        dd %s\n' "$inc" "$(fields_of "$index")" >"t$index.asm"
      nasm -f bin -o "t$index.bin" "t$index.asm" || fail "nasm rejects $inc"
    else
      sed -E -f "$samples/inc-to-gas.sed" "$inc" >"$file.s"
      printf '.include "%s"\n        .long %s\n' "$file.s" "$(fields_of "$index")" >"t$index.s"
      as --32 -o "t$index.o" "t$index.s" || fail "as rejects $file.s"
      objcopy -O binary -j .text "t$index.o" "t$index.bin"
    fi
    cmp "expected$index.bin" "t$index.bin" || fail "$inc assembles to other values"
    count=$((count + 1))
  done
  [ "$count" -eq 5 ] || fail "$count .inc files, expected 5"
}

case $kind in
make) run_make ;;
cmake) run_cmake ;;
nasm)
  skip_without nasm
  run_assembler
  ;;
gas)
  skip_without as
  skip_without objcopy
  echo | as --32 -o probe.o 2>/dev/null || { echo "skipped: as cannot write 32-bit x86 objects"; exit 77; }
  # The build-script page gives the same expression.
  grep -qF "sed -E '$(cat "$samples/inc-to-gas.sed")'" "$root/docs/build-scripts.md" ||
    fail "docs/build-scripts.md does not show examples/build/inc-to-gas.sed"
  run_assembler
  ;;
*) fail "unknown kind $kind" ;;
esac
echo "ok: $kind"
