#!/usr/bin/env bash
# Runs the end-to-end test binaries of the Linux build against the Windows
# .exe files under Wine: the same cases, the console's CR LF folded, files
# byte for byte.
# Usage: tests/wine/run-wine-tests.sh [linux build dir] [windows build dir]
set -euo pipefail
cd "$(dirname "$0")/../.."
linux=$(realpath "${1:-build/default}")
windows=$(realpath "${2:-build/windows}")

segdrop_exe=$windows/segdrop/segdrop.exe
pixfuse_exe=$windows/pixfuse/pixfuse.exe
pixpng_exe=$windows/pixpng/pixpng.exe

# Only the system's own DLLs may be imported, or the .exe would not start on
# a bare Windows machine.
for exe in "$segdrop_exe" "$pixfuse_exe" "$pixpng_exe"; do
  foreign=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' |
    grep -viE '^(kernel32|msvcrt|ucrtbase|user32)\.dll$|^api-ms-win-crt-' || true)
  if [ -n "$foreign" ]; then
    echo "$exe needs DLLs that Windows does not ship: $foreign" >&2
    exit 1
  fi
done

export WINEPREFIX=$windows/wineprefix
export WINEDEBUG=-all
# The first start builds the prefix and prints messages of its own; done
# here once, so that no case sees it.
wineboot -i >/dev/null 2>&1
# One server for every case: started afresh for each .exe, a new one could
# meet the last one while it shut down, and the case failed with Wine's
# message in place of the program's run.
wineserver -w
wineserver -p
trap 'wineserver -k' EXIT

export TOOL_WRAPPER=wine TOOL_CRLF=1
# The bounds below only stop a hung .exe (the beep must never wait); they
# are no measure of speed.
export SEGDROP=$segdrop_exe PIXFUSE=$pixfuse_exe PIXPNG=$pixpng_exe

# The end-to-end binaries whole. Their cases that cannot run under Wine sit
# in the Linux-only binaries, each with its reason in tests/CMakeLists.txt.
timeout 900 "$linux/tests/segdrop_e2e_tests" --gtest_brief=1
timeout 300 "$linux/tests/pixfuse_e2e_tests" --gtest_brief=1

# pixpng's end-to-end binary whole: its round trips run pixfuse.exe too.
timeout 300 "$linux/tests/pixpng_e2e_tests" --gtest_brief=1
