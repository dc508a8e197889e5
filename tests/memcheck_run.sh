#!/bin/sh
# memcheck_run.sh STATUS DIR FILE... -- PROGRAM ARG...
# Copies the files into a fresh DIR and runs the program there (under the
# memcheck command it is given). Passes when the program ends with STATUS:
# a memcheck error turns the status into memcheck's own error exit code.
expected=$1
dir=$2
shift 2
rm -rf "$dir" && mkdir -p "$dir" || exit 1
while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do
    cp "$1" "$dir/" || exit 1
    shift
done
shift
cd "$dir" || exit 1
"$@"
status=$?
if [ "$status" -ne "$expected" ]; then
    echo "memcheck_run: exit status $status, expected $expected" >&2
    exit 1
fi
