#!/usr/bin/env python3
"""Times pixpng split and pixpng show on a side x side PNG beside ImageMagick's
convert doing the same: the PNG to the raw RGB data and the alpha, and raw RGBA
pixels to a PNG with alpha.

The image is the photo-like kind of the main benchmark (gradients with noise and
a soft alpha), generated from a fixed seed and joined by pixfuse into RGBA. The
PNG that split reads is written by convert with its default settings, the kind
of file a user brings, or by pixpng show where ImageMagick is not installed.
Every case runs --runs times, round-robin, and the tables show medians of this
one session, the peak resident set of each program and the size of each PNG
written. The goals follow, each with its measured ratio. The script fails when a
command fails, when pixpng's raw files differ from convert's or when the PNGs of
show and convert hold different pixels; it never fails on a time or a size."""

import argparse
import os
import shutil
import statistics
import subprocess
import sys

MIB = 1024 * 1024
FULL_SIDE = 4096


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__)
    for tool in ("pixpng", "pixfuse", "make-inputs", "measure"):
        parser.add_argument("--" + tool, required=True, help="path of " + tool)
    parser.add_argument("--work", required=True, help="directory for inputs and outputs")
    parser.add_argument("--side", type=int, default=FULL_SIDE, help="image side in pixels")
    parser.add_argument("--runs", type=int, default=5, help="runs of every timed case")
    parser.add_argument("--convert", default="",
                        help="ImageMagick's convert (default: convert on PATH)")
    args = parser.parse_args()
    # The commands run in the work directory.
    for tool in ("pixpng", "pixfuse", "make_inputs", "measure"):
        setattr(args, tool, os.path.abspath(getattr(args, tool)))
    return args


def imagemagick(path):
    """The convert given, or else the first on the PATH, when it is ImageMagick; and its
    version line."""
    program = shutil.which(path or "convert")
    if program is None:
        return None, "not installed"
    result = subprocess.run([program, "-version"], capture_output=True, text=True)
    if result.returncode != 0 or not result.stdout.startswith("Version: ImageMagick"):
        return None, program + " is not ImageMagick"
    return program, result.stdout.splitlines()[0].replace("Version: ", "")


def run(argv, cwd):
    result = subprocess.run(argv, cwd=cwd, capture_output=True)
    if result.returncode != 0:
        sys.exit("pixpng_bench: %s failed: %s%s" % (" ".join(argv), result.stdout.decode(),
                                                     result.stderr.decode()))
    return result.stdout


def measure(args, argv, cwd):
    """(seconds, peak KiB) of one run."""
    result = subprocess.run([args.measure, os.devnull] + argv, cwd=cwd, capture_output=True,
                            text=True)
    fields = result.stdout.split()
    if result.returncode != 0 or len(fields) != 3 or fields[2] != "0":
        sys.exit("pixpng_bench: %s failed: %s" % (" ".join(argv), result.stderr.strip()))
    return float(fields[0]), int(fields[1])


def prepare(args, work, convert):
    """photo.rgba and photo.png in work, the pixels made by the project's own tools."""
    os.makedirs(work, exist_ok=True)
    image_bytes = args.side * args.side * 3
    run([args.make_inputs, "image", "photo", str(args.side), str(image_bytes),
         "photo.data.raw", "photo.alpha.raw"], work)
    run([args.pixfuse, "photo"], work)
    if convert:
        run([convert, "-size", "%dx%d" % (args.side, args.side), "-depth", "8",
             "rgba:photo.rgba", "photo.png"], work)
    else:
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


def size_text(size):
    return "%.1f MiB" % (size / MIB) if size >= MIB else "%d bytes" % size


def print_table(rows, header):
    widths = [max(len(str(row[i])) for row in rows + [header]) for i in range(len(header))]
    for row in [header, tuple("-" * w for w in widths)] + rows:
        print("  ".join(str(cell).rjust(width) for cell, width in zip(row, widths)))


def memory_bound_kib(side):
    """What split and show may hold: 1.25 x the image as RGBA, and 64 MiB."""
    return (1.25 * side * side * 4 + 64 * MIB) / 1024


def report_goals(args, median, peaks, convert):
    rows = []

    def goal(name, value, sense, target, text):
        met = value <= target if sense == "<=" else value >= target
        rows.append([name, text % value, "%s %s" % (sense, text % target),
                     "yes" if met else "NO"])

    bound = memory_bound_kib(args.side)
    for job in ("split", "show"):
        goal("%s: peak RSS" % job, peaks[(job, "pixpng " + job)], "<=", bound, "%d KiB")
    if convert:
        for job, target in (("split", 0.5), ("show", 0.33)):
            goal("%s: time / convert's" % job,
                 median[(job, "pixpng " + job)] / median[(job, "convert")], "<=", target, "%.2f")
        for job in ("split", "show"):
            goal("%s: peak RSS / convert's" % job,
                 peaks[(job, "pixpng " + job)] / peaks[(job, "convert")], "<=", 1, "%.2f")
    print()
    print("goals (the peak RSS bound is 1.25 x %d x %d x 4 bytes + 64 MiB)" % (args.side, args.side))
    if args.side < FULL_SIDE:
        print("(at %d x %d pixels the times are mostly start-up; the goals are for %d x %d)"
              % (args.side, args.side, FULL_SIDE, FULL_SIDE))
    print()
    print_table(rows, ("goal", "measured", "target", "met"))
    missed = sum(1 for row in rows if row[3] == "NO")
    print()
    print("%d of %d goals met" % (len(rows) - missed, len(rows)))


def check_outputs(work, convert):
    """Fails when the files of pixpng and convert differ in what they hold."""
    for pixpng_file, im_file in (("split.data.raw", "im.data.raw"),
                                 ("split.alpha.raw", "im.alpha.raw")):
        if not same_bytes(work, pixpng_file, im_file):
            sys.exit("pixpng_bench: %s differs from convert's %s" % (pixpng_file, im_file))
    shown = run([convert, "shown.png", "-depth", "8", "rgba:-"], work)
    with open(os.path.join(work, "photo.rgba"), "rb") as rgba:
        if shown != rgba.read():
            sys.exit("pixpng_bench: shown.png does not hold the pixels of photo.rgba")


def main():
    args = parse_args()
    work = os.path.abspath(args.work)
    convert, version = imagemagick(args.convert)
    prepare(args, work, convert)
    all_cases = cases(args, convert)
    median, peaks = run_all(args, work, all_cases)

    png_size = os.path.getsize(os.path.join(work, "photo.png"))
    print("pixpng on a %d x %d PNG with alpha (%s, photo-like, written by %s); median of %d runs"
          % (args.side, args.side, size_text(png_size), "convert" if convert else "pixpng show",
             args.runs))
    print()
    rows = []
    for job, (name, _, outputs) in all_cases:
        ratio = median[(job, name)] / median[(job, "pixpng " + job)]
        written = (size_text(os.path.getsize(os.path.join(work, outputs[0])))
                   if job == "show" else "")
        rows.append((job, name, "%.3f" % median[(job, name)], "%.2f" % ratio,
                     "%d" % peaks[(job, name)], written))
    print_table(rows, ("job", "command", "median s", "x pixpng", "peak KiB", "PNG written"))
    print()
    print("ImageMagick: " + (version if convert else "skipped, " + version))
    if convert:
        check_outputs(work, convert)
        print("split: pixpng's raw files are byte for byte convert's; show: pixpng's PNG holds"
              " the pixels of convert's")
        shown = os.path.getsize(os.path.join(work, "shown.png"))
        theirs = os.path.getsize(os.path.join(work, "im.png"))
        print("show's PNG: %d bytes, %+.1f%% against convert's %d (its default compression)"
              % (shown, 100.0 * (shown - theirs) / theirs, theirs))
    report_goals(args, median, peaks, convert)
    shutil.rmtree(work)


if __name__ == "__main__":
    main()
