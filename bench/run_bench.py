#!/usr/bin/env python3
"""Times pixfuse and segdrop side by side with the floor of a plain copy (cat),
the literal colour table and, where it is installed, ImageMagick. A build of
pixfuse without its colour table shows how much of the time its input and
output take on their own. The goals are printed with the measured ratios.

Every case runs --runs times, round-robin, so that a noisy machine slows all of
them alike; the table shows medians and their ratios from this one session.
Inputs are generated from a fixed seed into --work. The script fails when a
command fails or when pixfuse's output differs from the literal build's; it
never fails on a time."""

import argparse
import filecmp
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

MIB = 1024 * 1024
FULL_SIDE = 4096
KINDS = [("few", "few colours (16)"), ("texture", "256-colour texture"),
         ("photo", "photo-like"), ("rgba16", "16 random RGBA colours"),
         ("rgba256", "256 random RGBA colours"), ("sprite", "sprite, soft round alpha"),
         ("noise", "smooth field with noise"), ("fractal", "rough fractal field"),
         ("scene", "made-up photograph"), ("unique", "every pixel its own colour"),
         ("static", "random RGBA static")]
# Images of at most 256 colours; the two with 256 of them are merged into a
# moving entry at nearly every pixel in -4.
FEW_COLOUR_KINDS = ["few", "texture", "rgba16", "rgba256"]
TEXTURE_KINDS = ["texture", "rgba256"]
# Nearly every pixel a new colour: compared with the literal scans and ImageMagick.
MANY_COLOUR_KINDS = ["photo", "noise", "fractal", "scene", "unique", "static"]
MODES = [("rgba", []), ("8bit", ["-8"]), ("4bit", ["-4"])]


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__)
    for tool in ("pixfuse", "pixfuse-literal", "pixfuse-io-floor", "segdrop", "make-inputs",
                 "measure"):
        parser.add_argument("--" + tool, required=True, help="path of " + tool)
    parser.add_argument("--work", required=True, help="directory for inputs and outputs")
    parser.add_argument("--side", type=int, default=FULL_SIDE,
                        help="image side in pixels; the segment is side*side*16 bytes")
    parser.add_argument("--runs", type=int, default=5, help="runs of every timed case")
    parser.add_argument("--convert", default="",
                        help="ImageMagick's convert (default: convert on PATH)")
    parser.add_argument("--batch", type=int, default=1000,
                        help="textures of 128 x 128 in the batch through make -j (0: none)")
    parser.add_argument("--makefile", default="",
                        help="the build-script sample Makefile that the batch runs")
    return parser.parse_args()


class Bench:
    def __init__(self, args):
        self.args = args
        self.work = os.path.abspath(args.work)
        self.failures = []

    def path(self, name):
        return os.path.join(self.work, name)

    def measure(self, argv, stdout_name, cwd=None):
        """(seconds, peak KiB) of one run; the command's stdout goes to stdout_name."""
        result = subprocess.run([self.args.measure, self.path(stdout_name)] + argv,
                                cwd=cwd or self.work, capture_output=True, text=True)
        fields = result.stdout.split()
        if result.returncode != 0 or len(fields) != 3:
            self.failures.append("%s: %s" % (" ".join(argv), result.stderr.strip()))
            return float("nan"), 0
        if fields[2] != "0":
            self.failures.append("%s: exit status %s" % (" ".join(argv), fields[2]))
        return float(fields[0]), int(fields[1])

    def make(self, *argv):
        subprocess.run([self.args.make_inputs] + [str(a) for a in argv], check=True)


def generate(bench, side):
    os.makedirs(bench.work, exist_ok=True)
    image_bytes = side * side * 3
    for kind, _ in KINDS:
        bench.make("image", kind, side, image_bytes, bench.path(kind + ".data.raw"),
                   bench.path(kind + ".alpha.raw"))
        # A base name per mode keeps the outputs of every mode, and of the
        # literal build, apart for the comparison.
        for base in [base_name(kind, mode) for mode, _ in MODES] + extra_bases(kind):
            for suffix in (".data.raw", ".alpha.raw"):
                link = bench.path(base + suffix)
                if os.path.lexists(link):
                    os.remove(link)
                os.symlink(kind + suffix, link)
    for name, size in memory_sizes(side):
        bench.make("image", "photo", side, whole_pixel_pairs(size),
                   bench.path(name + ".data.raw"), bench.path(name + ".alpha.raw"))
        bench.make("elf", size, bench.path(name + ".elf"))
    for name in ("segdrop-small", "segdrop-large"):
        os.makedirs(bench.path(name), exist_ok=True)
    os.sync()  # so that write-back of the inputs does not slow the first cases


def base_name(kind, mode):
    return kind + "-" + mode


def literal_base(kind, mode):
    return kind + "-literal-" + mode


def extra_bases(kind):
    """Base names of the literal build (photo, noise) and of the build without a colour
    table (texture; its time does not depend on the image)."""
    if kind in MANY_COLOUR_KINDS:
        return [literal_base(kind, mode) for mode, _ in MODES[1:]]
    return ["floor-" + mode for mode, _ in MODES] if kind == "texture" else []


def segment_bytes(side):
    return side * side * 16


def memory_sizes(side):
    return [("mem-small", side * side // 16), ("mem-large", side * side * 16)]


def whole_pixel_pairs(size):
    """The size rounded down to a whole number of pixel pairs, which -4 needs."""
    return size // 6 * 6


def convert_program(path):
    """ImageMagick's convert, or None with the reason."""
    program = shutil.which(path or "convert")
    if program is None:
        return None, "convert not found"
    version = subprocess.run([program, "-version"], capture_output=True, text=True).stdout
    if "ImageMagick" not in version:
        return None, "convert is not ImageMagick"
    return program, version.splitlines()[0].replace("Version: ", "")


def pixfuse_outputs(base, mode):
    return [base + "." + mode] + ([base + ".clut"] if mode != "rgba" else [])


SEGDROP_OUTPUTS = ["prog0000.inc", "prog0000.bin"]


def timed_cases(bench, side, convert):
    """(key, argv, stdout name, cwd, outputs) of every timed case, in run order.
    The outputs are removed before each run, so that every run creates its
    files instead of truncating those of the run before."""
    pixfuse, literal, segdrop = bench.args.pixfuse, bench.args.pixfuse_literal, bench.args.segdrop
    cases = []
    for kind, _ in KINDS:
        cases.append(((kind, "cat"), ["cat", kind + ".data.raw", kind + ".alpha.raw"],
                      kind + ".cat", None, [kind + ".cat"]))
        for mode, option in MODES:
            base = base_name(kind, mode)
            cases.append(((kind, mode), [pixfuse, base] + option, base + ".txt", None,
                          pixfuse_outputs(base, mode)))
    for mode, option in MODES:
        base = "floor-" + mode
        cases.append((("texture", "floor " + mode), [bench.args.pixfuse_io_floor, base] + option,
                      base + ".txt", None, pixfuse_outputs(base, mode)))
    for kind in MANY_COLOUR_KINDS:
        for mode, option in MODES[1:]:
            base = literal_base(kind, mode)
            cases.append(((kind, "literal " + mode), [literal, base] + option, base + ".txt",
                          None, pixfuse_outputs(base, mode)))
    if convert:
        cases += convert_cases(side, convert)
    cases.append((("segment", "cat"), ["cat", "mem-large.elf"], "segment.cat", None,
                  ["segment.cat"]))
    cases.append((("segment", "segdrop"), [segdrop, "../mem-large.elf"], "segdrop-large.txt",
                  bench.path("segdrop-large"), SEGDROP_OUTPUTS))
    return cases


def convert_cases(side, convert):
    """ImageMagick: the merge into RGBA and the reduction to 16 colours of the photo, and
    the reduction to 256 colours of every many-colour image."""
    size = ["-size", "%dx%d" % (side, side), "-depth", "8"]
    cases = [(("photo", "convert rgba"),
              [convert] + size + ["rgb:photo.data.raw", "("] + size +
              ["rgb:photo.alpha.raw", "-grayscale", "Average", ")", "-alpha", "off",
               "-compose", "CopyOpacity", "-composite", "-depth", "8", "rgba:convert.rgba"],
              "convert.txt", None, ["convert.rgba"])]
    for kind, colours in [("photo", "16")] + [(kind, "256") for kind in MANY_COLOUR_KINDS]:
        out = kind + "-convert" + colours + ".rgb"
        cases.append(((kind, "convert " + colours),
                      [convert] + size + ["rgb:%s.data.raw" % kind, "+dither", "-colors",
                                          colours, "-depth", "8", "rgb:" + out],
                      "convert.txt", None, [out]))
    return cases


def memory_cases(bench):
    cases = []
    for name in ("mem-small", "mem-large"):
        for mode, option in MODES:
            cases.append((("pixfuse " + (option[0] if option else "(RGBA)"), name),
                          [bench.args.pixfuse, name] + option, name + "." + mode + ".txt", None,
                          pixfuse_outputs(name, mode)))
        where = "segdrop-small" if name == "mem-small" else "segdrop-large"
        cases.append((("segdrop", name), [bench.args.segdrop, "../" + name + ".elf"],
                      where + ".txt", bench.path(where), SEGDROP_OUTPUTS))
    return cases


def case_inputs(argv, folder):
    """The files that a case reads: its arguments that name files (ImageMagick's with
    their format prefix), and the two inputs of a pixfuse base name."""
    names = []
    for arg in argv[1:]:
        name = arg.split(":", 1)[1] if arg.startswith(("rgb:", "rgba:")) else arg
        names += [name, name + ".data.raw", name + ".alpha.raw"]
    return [path for path in (os.path.join(folder, name) for name in names)
            if os.path.isfile(path)]


def read_through(path):
    with open(path, "rb") as source:
        while source.read(1 << 20):
            pass


def run_all(bench, cases, runs):
    times = {case[0]: [] for case in cases}
    peaks = {case[0]: [] for case in cases}
    for _ in range(runs):
        for key, argv, out, cwd, outputs in cases:
            for name in outputs:
                path = os.path.join(cwd or bench.work, name)
                if os.path.exists(path):
                    os.remove(path)
            # The outputs of the case before are written back now, not while
            # this one runs, and the inputs are read once, as the machine may
            # have dropped them from its page cache since their last case: a
            # cat of 64 MiB took 0.03 to 0.15 s without both.
            os.sync()
            for path in case_inputs(argv, cwd or bench.work):
                read_through(path)
            seconds, peak = bench.measure(argv, out, cwd)
            times[key].append(seconds)
            peaks[key].append(peak)
    # The peak resident set of one run moves by a few hundred KiB from run to
    # run (pages of the shared libraries), so it is a median as well.
    return ({key: statistics.median(values) for key, values in times.items()},
            {key: statistics.median_low(values) for key, values in peaks.items()})


def merged_pixels(bench, name):
    """The merge count from pixfuse's summary line, or None."""
    try:
        with open(bench.path(name)) as summary:
            found = re.search(r"(\d+) pixels done, reduced by (\d+) colors", summary.read())
    except OSError:
        return None
    return (int(found.group(1)), int(found.group(2))) if found else None


def check_identical(bench):
    """pixfuse and the literal build must have written the same bytes."""
    for kind in MANY_COLOUR_KINDS:
        for mode, _ in MODES[1:]:
            for suffix in ("." + mode, ".clut"):
                ours = bench.path(base_name(kind, mode) + suffix)
                theirs = bench.path(literal_base(kind, mode) + suffix)
                if not filecmp.cmp(ours, theirs, shallow=False):
                    bench.failures.append("%s differs from the literal build's" % ours)


def ratio(a, b):
    return a / b if b > 0 else float("nan")


def print_table(rows, header):
    widths = [max(len(str(row[i])) for row in rows + [header]) for i in range(len(header))]
    line = lambda row: "  ".join(str(c).ljust(w) if i == 0 else str(c).rjust(w)
                                 for i, (c, w) in enumerate(zip(row, widths)))
    print(line(header))
    print(line(["-" * w for w in widths]))
    for row in rows:
        print(line(row))


COMMAND_NAMES = {"cat": "cat data alpha > out (floor)", "rgba": "pixfuse (RGBA)",
                 "8bit": "pixfuse -8", "4bit": "pixfuse -4",
                 "literal 8bit": "literal reference -8", "literal 4bit": "literal reference -4",
                 "floor rgba": "no colour table (RGBA)", "floor 8bit": "no colour table -8",
                 "floor 4bit": "no colour table -4",
                 "convert rgba": "convert: merge into RGBA",
                 "convert 256": "convert +dither -colors 256",
                 "convert 16": "convert +dither -colors 16"}


def report_pixfuse(bench, side, runs, median, peaks, convert_note):
    print()
    print("pixfuse on %d x %d pixels, two inputs of %.1f MiB each; median seconds and peak"
          " resident set of %d runs" % (side, side, side * side * 3 / MIB, runs))
    print()
    rows = []
    for kind, label in KINDS:
        floor = median[(kind, "cat")]
        for key in [k for k in median if k[0] == kind]:
            rows.append([label, COMMAND_NAMES[key[1]], "%.3f" % median[key],
                         "%.2f" % ratio(median[key], floor), peaks[key]])
    print_table(rows, ["image", "command", "median s", "x cat", "peak KiB"])
    if convert_note:
        print("ImageMagick: " + convert_note)
    for kind in MANY_COLOUR_KINDS + ["sprite"]:
        merged = merged_pixels(bench, base_name(kind, "8bit") + ".txt")
        if merged:
            print("%s, -8: %d of %d pixels merged into a full table"
                  % (kind, merged[1], merged[0]))


def report_segdrop(side, runs, median):
    print()
    print("segdrop on one segment of %.0f MiB; median seconds of %d runs"
          % (segment_bytes(side) / MIB, runs))
    print()
    floor = median[("segment", "cat")]
    print_table([["cat file.elf > out (floor)", "%.3f" % floor, "1.00"],
                 ["segdrop file.elf", "%.3f" % median[("segment", "segdrop")],
                  "%.2f" % ratio(median[("segment", "segdrop")], floor)]],
                ["command", "median s", "x cat"])


def report_memory(side, runs, memory_peaks):
    """The table of peak resident sets; returns its rows for the goals."""
    print()
    sizes = memory_sizes(side)
    print("peak resident set in KiB (getrusage of the child, median of %d runs), for inputs"
          " of %s and %s" % (runs, size_text(sizes[0][1]), size_text(sizes[1][1])))
    print("(pixfuse: two photo-like inputs of that size, rounded down to whole pixel pairs;"
          " segdrop: one segment of it)")
    print()
    rows = []
    programs = []
    for program, _ in memory_peaks:
        if program not in programs:
            programs.append(program)
    for program in programs:
        small, large = memory_peaks[(program, "mem-small")], memory_peaks[(program, "mem-large")]
        rows.append([program, small, large, large - small])
    print_table(rows, ["program", "small", "large", "large - small"])
    return rows


def times_cat(median, kind, mode):
    return ratio(median[(kind, mode)], median[(kind, "cat")])


def speed_goals(median):
    """(name, measured, sense, target) of every goal on time, as ratios of one run."""
    goals = []
    for kind, _ in KINDS:
        few = kind in FEW_COLOUR_KINDS
        for mode, target in (("rgba", 1.2), ("8bit", 1.5 if few else 8),
                             ("4bit", 2 if few else 2.5)):
            goals.append(["%s, %s: pixfuse / cat" % (kind, mode), times_cat(median, kind, mode),
                          "<=", target])
    for kind in MANY_COLOUR_KINDS:
        goals.append(["%s, 8bit: literal / pixfuse" % kind,
                      ratio(median[(kind, "literal 8bit")], median[(kind, "8bit")]), ">=", 25])
        if (kind, "convert 256") in median:
            goals.append(["%s, 8bit: convert -colors 256 / pixfuse" % kind,
                          ratio(median[(kind, "convert 256")], median[(kind, "8bit")]),
                          ">=", 10])
    goals.append(["segdrop / cat", ratio(median[("segment", "segdrop")],
                                         median[("segment", "cat")]), "<=", 1.5])
    return goals


def report_goals(side, median, memory_rows):
    print()
    print("goals")
    if side < FULL_SIDE:
        print("(at %d x %d pixels the times are mostly start-up; the goals are for %d x %d)"
              % (side, side, FULL_SIDE, FULL_SIDE))
    print()
    rows = []
    for name, value, sense, target in speed_goals(median):
        met = value <= target if sense == "<=" else value >= target
        rows.append([name, "%.2f" % value, "%s %s" % (sense, target), "yes" if met else "NO"])
    for program, small, large, difference in memory_rows:
        met = abs(difference) <= 256 and max(small, large) < 8 * 1024
        rows.append(["%s: peak RSS" % program, "%d KiB apart" % difference,
                     "<= 256 KiB apart, < 8 MiB", "yes" if met else "NO"])
    print_table(rows, ["goal", "measured", "target", "met"])
    missed = sum(1 for row in rows if row[3] == "NO")
    print()
    print("%d of %d goals met" % (len(rows) - missed, len(rows)))


def report_io_floor(median):
    print()
    print("what the input and output allow: pixfuse without its colour table")
    print("(texture image), against the cat floor and against the literal build (photo-like)")
    print()
    rows = []
    for mode, _ in MODES:
        seconds = median[("texture", "floor " + mode)]
        row = ["no colour table, %s" % mode, "%.3f" % seconds,
               "%.2f" % ratio(seconds, median[("texture", "cat")])]
        literal = median.get(("photo", "literal " + mode))
        row.append("%.1f" % ratio(literal, seconds) if literal else "-")
        rows.append(row)
    print_table(rows, ["build", "median s", "x cat", "literal / it"])


def report(bench, side, runs, median, peaks, memory_peaks, convert_note):
    report_pixfuse(bench, side, runs, median, peaks, convert_note)
    report_segdrop(side, runs, median)
    memory_rows = report_memory(side, runs, memory_peaks)
    report_goals(side, median, memory_rows)
    report_io_floor(median)


BATCH_SIDE = 128


def make_batch(bench, count):
    """count textures of BATCH_SIDE x BATCH_SIDE, each from its own seed, in batch/."""
    folder = bench.path("batch")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    size = BATCH_SIDE * BATCH_SIDE * 3
    for k in range(count):
        name = os.path.join(folder, "t%04d" % k)
        bench.make("image", "texture", BATCH_SIDE, size, name + ".data.raw", name + ".alpha.raw",
                   k + 1)
    return folder


def run_batch(bench, count, runs):
    """Textures a second through the build-script sample with make -j1 and -jN (N =
    nproc), medians of runs round-robin; None when make or the sample is missing."""
    if count <= 0 or not bench.args.makefile or shutil.which("make") is None:
        return None
    folder = make_batch(bench, count)
    jobs = len(os.sched_getaffinity(0))
    command = ["make", "-s", "-f", os.path.abspath(bench.args.makefile),
               "PIXFUSE=" + os.path.abspath(bench.args.pixfuse),
               "SEGDROP=" + os.path.abspath(bench.args.segdrop)]
    seconds = {1: [], jobs: []}
    for _ in range(runs):
        for j in seconds:
            for name in os.listdir(folder):
                if name.endswith((".8bit", ".clut")):
                    os.remove(os.path.join(folder, name))
            start = time.monotonic()
            result = subprocess.run(command + ["-j%d" % j], cwd=folder, capture_output=True)
            seconds[j].append(time.monotonic() - start)
            made = sum(1 for name in os.listdir(folder) if name.endswith(".8bit"))
            if result.returncode != 0 or made != count:
                bench.failures.append("batch, make -j%d: exit status %d, %d of %d textures"
                                      % (j, result.returncode, made, count))
    rates = {j: count / statistics.median(values) for j, values in seconds.items()}
    return jobs, rates[1], rates[jobs]


def report_batch(count, runs, batch):
    print()
    if batch is None:
        print("batch: skipped (no make, or --batch 0)")
        return
    jobs, single, parallel = batch
    print("batch: %d textures of %d x %d through examples/build/Makefile (pixfuse -8 each),"
          " textures a second, medians of %d runs" % (count, BATCH_SIDE, BATCH_SIDE, runs))
    print()
    print_table([["make -j1", "%.0f" % single, "-"],
                 ["make -j%d" % jobs, "%.0f" % parallel, "%.2f" % ratio(parallel, jobs * single)]],
                ["command", "textures/s", "of %d x -j1" % jobs])


def print_machine():
    model = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as cpuinfo:
            found = re.search(r"^model name\s*:\s*(.*)$", cpuinfo.read(), re.MULTILINE)
            model = found.group(1) if found else model
    except OSError:
        pass
    print("machine: %s, %d logical CPUs (nproc)" % (model, len(os.sched_getaffinity(0))))


def size_text(size):
    return "%g MiB" % (size / MIB) if size >= MIB else "%d bytes" % size


def main():
    args = parse_args()
    bench = Bench(args)
    generate(bench, args.side)
    convert, convert_note = convert_program(args.convert)
    if convert is None:
        convert_note = "skipped, " + convert_note
    print_machine()
    median, peaks = run_all(bench, timed_cases(bench, args.side, convert), args.runs)
    _, memory_peaks = run_all(bench, memory_cases(bench), args.runs)
    batch = run_batch(bench, args.batch, args.runs)
    check_identical(bench)
    report(bench, args.side, args.runs, median, peaks, memory_peaks, convert_note)
    report_batch(args.batch, args.runs, batch)
    if bench.failures:
        print()
        print("FAILED:")
        for failure in bench.failures:
            print("  " + failure)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
