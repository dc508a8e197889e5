#!/usr/bin/env bash
# Runs the end-to-end tests of the Linux build against the Windows .exe files
# under Wine: the same cases, the console's CR LF folded, files byte for byte.
# Usage: tests/wine/run-wine-tests.sh [linux build dir] [windows build dir]
set -euo pipefail
cd "$(dirname "$0")/../.."
linux=$(realpath "${1:-build/default}")
windows=$(realpath "${2:-build/windows}")

segdrop_exe=$windows/segdrop/segdrop.exe
pixfuse_exe=$windows/pixfuse/pixfuse.exe

# Only the system's own DLLs may be imported, or the .exe would not start on
# a bare Windows machine.
for exe in "$segdrop_exe" "$pixfuse_exe"; do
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

export TOOL_WRAPPER=wine TOOL_CRLF=1
# The bounds below only stop a hung .exe (the beep must never wait); they
# are no measure of speed.
export SEGDROP=$segdrop_exe PIXFUSE=$pixfuse_exe

# Left out of segdrop's tests:
# - AddressFormat, SegmentTypeName, StatusLine, CloseAll, CheckedClose and
#   CutExample.EveryLength...: they run the Linux code in-process and say
#   nothing of the .exe (they ran in the Linux step). The checked close and the
#   close-all of the .exe are covered by the full-disk and unwritable cases.
# - LargestHeaderCount: 131070 new files in one directory. Wine searches the
#   directory for a case-insensitive match on every create, so the time grows
#   with the square of the count: 20002 files (FiveDigitIndex, kept) already
#   take about two minutes.
timeout 900 "$linux/tests/segdrop_tests" --gtest_brief=1 --gtest_filter='-AddressFormat.*:SegmentTypeName.*:'\
'StatusLine.*:CloseAll.*:CheckedClose.*:CutExample.EveryLength*:LargestHeaderCount.*'

# Left out of pixfuse's tests:
# - PixfuseFileStreams, MapColorTest, WriteClutTest, WriteClutRefusedTest and
#   the PixelLoop suites: in-process, as above.
# - PixfuseBeep: it expects the Linux beep, a bell on a terminal. The Windows
#   beep is MessageBeep, which Wine plays as nothing, and Wine draws a terminal
#   with escape sequences of its own. Every failure case of PixfuseRun runs
#   the MessageBeep path.
# - PixfuseExamples.CommittedImagesMatchTheGenerator: it runs the Linux
#   generator of the example images, not pixfuse.exe.
timeout 300 "$linux/tests/pixfuse_tests" --gtest_brief=1 --gtest_filter='-PixfuseFileStreams.*:'\
'Cases/MapColorTest.*:Cases/WriteClutTest.*:Modes/WriteClutRefusedTest.*:'\
'Cases/PixelLoop*:Cases/PixfuseBeep.*:PixfuseExamples.CommittedImagesMatchTheGenerator'
