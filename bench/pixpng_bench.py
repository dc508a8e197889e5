#!/usr/bin/env python3
"""Times pixpng split and pixpng show on a side x side PNG beside ImageMagick's
convert doing the same: the PNG to the raw RGB data and the alpha, and raw RGBA
pixels to a PNG with alpha.

The image is the photo-like kind of the main benchmark (gradients with noise and
a soft alpha), generated from a fixed seed and joined by pixfuse into RGBA; the
PNG is written by the first pixpng show. Every case runs --runs times,
round-robin, and the table shows medians of this one session and the peak
resident set of each program. The script fails when a command fails or when
pixpng's raw files differ from convert's; it never fails on a time."""

import argparse
import os
import shutil
import statistics
import subprocess
import sys


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__)
    for tool in ("pixpng", "pixfuse", "make-inputs", "measure"):
        parser.add_argument("--" + tool, required=True, help="path of " + tool)
    parser.add_argument("--work", required=True, help="directory for inputs and outputs")
    parser.add_argument("--side", type=int, default=4096, help="image side in pixels")
    parser.add_argument("--runs", type=int, default=5, help="runs of every timed case")
    args = parser.parse_args()
    # The commands run in the work directory.
    for tool in ("pixpng", "pixfuse", "make_inputs", "measure"):
        setattr(args, tool, os.path.abspath(getattr(args, tool)))
    return args


def imagemagick():
    """The first convert on the PATH that is ImageMagick, and its version line."""
    for folder in os.environ.get("PATH", "").split(os.pathsep):
        program = os.path.join(folder, "convert")
        if not os.access(program, os.X_OK):
            continue
        result = subprocess.run([program, "-version"], capture_output=True, text=True)
        if result.returncode == 0 and result.stdout.startswith("Version: ImageMagick"):
            return program, result.stdout.splitlines()[0].replace("Version: ", "")
    return None, "not installed"


def run(argv, cwd):
    result = subprocess.run(argv, cwd=cwd, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit("pixpng_bench: %s failed: %s%s" % (" ".join(argv), result.stdout, result.stderr))


def measure(args, argv, cwd):
    """(seconds, peak KiB) of one run."""
    result = subprocess.run([args.measure, os.devnull] + argv, cwd=cwd, capture_output=True,
                            text=True)
    fields = result.stdout.split()
    if result.returncode != 0 or len(fields) != 3 or fields[2] != "0":
        sys.exit("pixpng_bench: %s failed: %s" % (" ".join(argv), result.stderr.strip()))
    return float(fields[0]), int(fields[1])


def prepare(args, work):
    """photo.png and photo.rgba in work, made by the project's own tools."""
    os.makedirs(work, exist_ok=True)
    image_bytes = args.side * args.side * 3
    run([args.make_inputs, "image", "photo", str(args.side), str(image_bytes),
         "photo.data.raw", "photo.alpha.raw"], work)
    run([args.pixfuse, "photo"], work)
    run([args.pixpng, "show", "photo", str(args.side), "-o", "photo.png"], work)


def cases(args, convert):
    side = str(args.side)
    split = [("pixpng split", [args.pixpng, "split", "photo.png", "split"],
              ["split.data.raw", "split.alpha.raw"])]
    show = [("pixpng show", [args.pixpng, "show", "photo", side, "-o", "shown.png"],
             ["shown.png"])]
    if convert:
        split.append(("convert", [convert, "photo.png", "-depth", "8", "(", "+clone", "-alpha",
                                  "extract", "-write", "rgb:im.alpha.raw", "+delete", ")",
                                  "-alpha", "off", "rgb:im.data.raw"],
                      ["im.data.raw", "im.alpha.raw"]))
        show.append(("convert", [convert, "-size", side + "x" + side, "-depth", "8",
                                 "rgba:photo.rgba", "im.png"], ["im.png"]))
    return [("split", c) for c in split] + [("show", c) for c in show]


def run_all(args, work, all_cases):
    times = {}
    peaks = {}
    for _ in range(args.runs):
        for job, (name, argv, outputs) in all_cases:
            for output in outputs:
                if os.path.exists(os.path.join(work, output)):
                    os.remove(os.path.join(work, output))
            seconds, peak = measure(args, argv, work)
            times.setdefault((job, name), []).append(seconds)
            peaks.setdefault((job, name), []).append(peak)
    return ({key: statistics.median(value) for key, value in times.items()},
            {key: statistics.median(value) for key, value in peaks.items()})


def same_bytes(work, a, b):
    with open(os.path.join(work, a), "rb") as first, open(os.path.join(work, b), "rb") as second:
        return first.read() == second.read()


def main():
    args = parse_args()
    work = os.path.abspath(args.work)
    convert, version = imagemagick()
    prepare(args, work)
    all_cases = cases(args, convert)
    median, peaks = run_all(args, work, all_cases)

    png_size = os.path.getsize(os.path.join(work, "photo.png"))
    size = ("%.1f MiB" % (png_size / 1048576) if png_size >= 1048576
            else "%d bytes" % png_size)
    print("pixpng on a %d x %d PNG with alpha (%s, photo-like); median of %d runs"
          % (args.side, args.side, size, args.runs))
    print()
    header = ("job", "command", "median s", "x pixpng", "peak KiB")
    rows = []
    for job, (name, _, _) in all_cases:
        ratio = median[(job, name)] / median[(job, "pixpng " + job)]
        rows.append((job, name, "%.3f" % median[(job, name)], "%.2f" % ratio,
                     "%d" % peaks[(job, name)]))
    widths = [max(len(str(row[i])) for row in rows + [header]) for i in range(len(header))]
    for row in [header, tuple("-" * w for w in widths)] + rows:
        print("  ".join(str(cell).rjust(width) for cell, width in zip(row, widths)))
    print()
    print("ImageMagick: " + (version if convert else "skipped, " + version))
    if convert:
        for pixpng_file, im_file in (("split.data.raw", "im.data.raw"),
                                     ("split.alpha.raw", "im.alpha.raw")):
            if not same_bytes(work, pixpng_file, im_file):
                sys.exit("pixpng_bench: %s differs from convert's %s" % (pixpng_file, im_file))
        print("split: pixpng's raw files are byte for byte convert's")
    shutil.rmtree(work)


if __name__ == "__main__":
    main()
