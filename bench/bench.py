#!/usr/bin/env python3
"""Times dbkc, dbkl and ilcv on generated, deterministic workloads.

For each workload it reports wall time, input and output bytes, throughput,
peak resident memory, and a copy floor measured in the same run: the same
input bytes read and written into as many output files of the same sizes,
by bench/copy_floor.cpp (plain read and write calls in 64 KiB blocks).
Targets: every workload within 3x its floor, every program under 8 MiB
peak and flat from 1x to 10x. The pipeline's floor is the sum of its three
steps' floors, since it reads and writes what they do; one copy of the
list to the database is printed beside it for comparison.

Tool and floor are timed alike: each a process started under /usr/bin/time,
every output of the run removed and the page cache written back right
before it (untimed), inputs warm in the page cache from generation or the
earlier steps; each step of the pipeline is such a run. Each is run
--repeat times, tool and floor in turn so that a busy moment of the machine
falls on both alike, and the median counts: the middle of the runs, not the
one lucky run.

Each of (a) and (d) is run a second time on the same folder, over the
outputs of the first, as a rebuild is, against a floor that writes over
files that stand: its time per output file is printed beside what each
costs more than onto new names.

With --old, a second build is timed in the same rounds (the two builds in
alternating order) and each workload reports new/old; no workload may be
more than 10 % slower.

The cost shapes time one kind of item at 1x and 10x (or at several sizes)
and report the time per item, so that a cost that grows faster than the
work shows as a growing figure: (i) dbkc over many tiny files by wildcard
and named on command lines, (ii) dbkc on sources with many external
see-also names, (iii) dbkl with many distinct see-also targets in one
object, (iv) ilcv on entries past 17,000 bytes against ordinary entries of
the same total size, (v) ilcv on CR-only against LF-only line ends.

The library case (n) writes 20 databases of the real list's size as one
library of guides and as 20 sites one after another.

The links case (m) converts the generated list with xr=1 beside the same
list without it and counts the references that became links, by form.

    bench/bench.py [--bin build/bin] [--old OLD_BIN] [--work out/bench]
                   [--scales 1,10] [--repeat 5] [--cases main,shapes]
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import time
from pathlib import Path

WORDS = ("register buffer pointer vector segment offset handle device status "
         "return value carry flag interrupt service routine memory block "
         "address table entry count byte word call function").split()


def sentence(rng, width):
    out = []
    while sum(len(w) + 1 for w in out) < width:
        out.append(rng.choice(WORDS))
    return " ".join(out)


# ---- workload (a)/(b): guide sources and a link file of "!file:" refs ----

def make_guide_sources(directory, sources, entries_per_source, seed):
    rng = random.Random(seed)
    directory.mkdir(parents=True, exist_ok=True)
    for s in range(sources):
        lines = []
        for e in range(entries_per_source):
            lines.append(f"!short: Topic {s:03d}-{e:03d} {rng.choice(WORDS)}")
            for _ in range(7):
                lines.append("\t" + sentence(rng, 52))
            lines.append(f"!seealso: \"Topic {s:03d}-{(e + 1) % entries_per_source:03d}\"")
        (directory / f"src{s:03d}.txt").write_bytes(("\r\n".join(lines) + "\r\n").encode())
    root = [f"!short: Source {s:03d}\r\n!file: src{s:03d}.ngo" for s in range(sources)]
    (directory / "root.txt").write_bytes(("\r\n".join(root) + "\r\n").encode())
    (directory / "bench.lnk").write_bytes(
        b"!name: Benchmark\r\n!menu: Sources\r\n  All  root.ngo\r\n")


# ---- workload (c): an interrupt list in the list's shape ----

def separator(mark, number, ah, al):
    text = "--------" + mark + "-" + number + ah + al
    return text + "-" * (45 - len(text))


VENDORS = ("Novell", "Columbia", "Quarterdeck", "Phar Lap", "Borland")


class SeeAlsoPlan:
    """The list's cross-references, drawn by a generator of their own so that
    the rest of the list stays as it was: "SeeAlso:" lines on most entries
    with the forms in about the shares of the real list (functions of the
    same interrupt about 45 %, of other interrupts 28 %, qualified 5 %,
    tables 14 %, side lists 6 %, and 2 % that lead nowhere), "(Table nnnnn)"
    marks in a third of the entries, vendors in some titles, and side lists
    of memory, CMOS, MSR and opcode entries. Each reference's expected
    target (the start of the title it should lead to) is kept, so that the
    links written can be counted by form."""

    def __init__(self, seed):
        self.rng = random.Random(seed + 1000)
        self.entries = []    # (interrupt, ah) of every entry so far
        self.tables = {}     # table number -> title start of its entry
        self.expected = {}   # reference text in its entry -> (form, title start or None)

    def vendor(self):
        return self.rng.choice(VENDORS) if self.rng.random() < 0.15 else None

    def table_mark(self, interrupt, ah):
        if self.rng.random() >= 0.33:
            return None
        number = len(self.tables) + 1
        self.tables[number] = f"Int {interrupt} {ah}--"
        return f"(Table {number:05d})"

    def reference(self, interrupt, ah, vendors):
        draw = self.rng.random()
        own = [a for n, a in self.entries[-80:] if n == interrupt and a != ah]
        if draw < 0.45 and own:
            target = self.rng.choice(own)
            form = self.rng.random()
            if form < 0.8:
                return f"AH={target}h", "same interrupt", f"Int {interrupt} {target}--"
            return f"AX={target}00h", "same interrupt", f"Int {interrupt} {target}--"
        if draw < 0.73 and self.entries:
            number, target = self.rng.choice(self.entries)
            if self.rng.random() < 0.1:
                return f"INT {number}", "other interrupt", f"Int {number} "
            return f"INT {number}/AH={target}h", "other interrupt", f"Int {number} {target}--"
        if draw < 0.78 and vendors:
            (number, target), vendor = self.rng.choice(vendors)
            return f"INT {number}/AH={target}h\"{vendor}\"", "qualified", f"Int {number} {target}--"
        if draw < 0.92 and self.tables:
            number = self.rng.randint(1, len(self.tables))
            if self.rng.random() < 0.2:
                return f"#{number:05d} at AX={ah}00h", "table", self.tables[number]
            return f"#{number:05d}", "table", self.tables[number]
        if draw < 0.98:
            kind = self.rng.randrange(5)
            if kind == 0:
                port = self.rng.randrange(2000)
                return f"PORT {port:04X}h", "side list", f"{port:04X}"
            if kind == 1:
                offset = self.rng.randrange(400) * 2
                return f"MEM 0040h:{offset:04X}h", "side list", f"MEM 0040h:{offset:04X}h"
            if kind == 2:
                register = self.rng.randrange(100)
                return f"CMOS {register:02X}h", "side list", f"CMOS {register:02X}h"
            if kind == 3:
                register = self.rng.randrange(300)
                return f"MSR {register:08X}h", "side list", f"MSR {register:08X}h"
            code = self.rng.randrange(150)
            return f"OPCODE \"X{code:03d}\"", "side list", f"OPCODE \"X{code:03d}\""
        return self.rng.choice(["#99999", "PORT FFFFh", "INT 21/AH=4Ch\"Nowhere Inc\"", "the manual"]), "nowhere", None

    def see_also_lines(self, interrupt, ah, vendors):
        lines = []
        for _ in range((self.rng.random() < 0.85) + (self.rng.random() < 0.25)):
            references = [self.reference(interrupt, ah, vendors) for _ in range(self.rng.randint(1, 4))]
            lines.append("SeeAlso: " + ",".join(text for text, _, _ in references))
            for text, form, target in references:
                self.expected.setdefault((interrupt, ah, text), (form, target))
        return lines

    def side_lists(self, directory, line_end):
        lists = {
            "memory.lst": [f"MEM 0040h:{n * 2:04X}h - BIOS DATA - FIELD {n}" for n in range(400)],
            "cmos.lst": [f"CMOS {n:02X}h - RTC - REGISTER {n}" for n in range(100)],
            "msr.lst": [f"MSR {n:08X}h - CPU - REGISTER {n}" for n in range(300)],
            "opcodes.lst": [f"OPCODE \"X{n:03d}\" - INSTRUCTION {n}" for n in range(150)],
        }
        for name, titles in lists.items():
            text = [f"The {name} side list", ""]
            for title in titles:
                text += ["-" * 45, title, "Size:\tBYTE", ""]
            (directory / name).write_bytes((line_end.join(text) + line_end).encode())
        return list(lists)


def make_interrupt_list(directory, target_bytes, seed, entry_lines=(4, 30), line_end="\r\n"):
    """An interrupt list of about target_bytes in 50 files, side lists and
    its ilcv.ini; entries of entry_lines lines, every line ended by line_end.
    Gives the plan of its cross-references."""
    rng = random.Random(seed)
    plan = SeeAlsoPlan(seed)
    directory.mkdir(parents=True, exist_ok=True)
    files = 50
    per_file = target_bytes // files
    numbers = [f"{n:02X}" for n in range(256)]
    entry = 0
    vendors = []
    for f in range(files):
        out = [f"Interrupt list, part {f + 1}", ""]
        size = 0
        if f == 0:
            # Sections open the list, as in the real one; they fill rb001.asc.
            for n in range(3):
                out.append("--------!---Section " + str(n + 1) + "-" * 24)
                out.extend(sentence(rng, 60) for _ in range(5))
        while size < per_file:
            number = numbers[min(255, (entry * 256) // (files * 400))]
            ah = f"{entry % 256:02X}"
            vendor = plan.vendor()
            subsystem = vendor.upper() if vendor else "SYSTEM"
            lines = [separator(rng.choice("DBMPV"), number, ah, "--"),
                     f"INT {number} - {subsystem} - FUNCTION {ah}h - {sentence(rng, 30).upper()}"]
            lines.append(f"\tAH = {ah}h")
            mark = plan.table_mark(number, ah)
            if mark:
                lines.append(f"Format of the buffer {mark}:")
            for _ in range(rng.randint(*entry_lines)):
                lines.append(sentence(rng, 60) + (" ^" if rng.random() < 0.1 else ""))
            lines.append("Return: CF clear if successful")
            lines += plan.see_also_lines(number, ah, vendors)
            plan.entries.append((number, ah))
            if vendor:
                vendors.append(((number, ah), vendor))
            out.extend(lines)
            size += sum(len(x) + len(line_end) for x in lines)
            entry += 1
        (directory / f"interrup.{chr(ord('a') + f // 26)}{chr(ord('a') + f % 26)}").write_bytes(
            (line_end.join(out) + line_end).encode("latin-1"))
    side = ["A side list", ""]
    for n in range(2000):
        side.append("-" * 45)
        side.append(f"{n:04X}\tEntry {n} {sentence(rng, 20)}")
        side.extend(sentence(rng, 50) for _ in range(3))
    (directory / "ports.lst").write_bytes((line_end.join(side) + line_end).encode())
    more_sides = plan.side_lists(directory, line_end)
    ini = ["; generated benchmark setup"]
    ini += [f"gr={lo:02X}-{lo + 15:02X}" for lo in range(0, 256, 16)]
    ini += [f"if=interrup.{chr(ord('a') + f // 26)}{chr(ord('a') + f % 26)}" for f in range(files)]
    ini += ["df=ports.lst"] + [f"df={name}" for name in more_sides] + ["sz=4268"]
    (directory / "ilcv.ini").write_bytes((line_end.join(ini) + line_end).encode())
    return plan



# ---- cost shapes: many small items of one kind ----

def make_tiny_sources(directory, count):
    directory.mkdir(parents=True, exist_ok=True)
    for n in range(count):
        (directory / f"t{n:05d}.txt").write_bytes(f"!short: Tiny {n}\r\nA line of text.\r\n".encode())
    return sorted(directory.glob("t*.txt"))


def see_also_lines(names, per_line=10):
    """Short entries whose see-also lines name the given names, ten a line."""
    lines = []
    for at in range(0, len(names), per_line):
        lines += [f"!short: Entry {at}", "Some text of the entry.",
                  "!seealso: " + " ".join(names[at:at + per_line])]
    return lines


def write_source(path, lines):
    path.write_bytes(("\r\n".join(lines) + "\r\n").encode())


def make_external_see_alsos(directory, names_per_source, total_names):
    """Sources of names_per_source external see-also names each, about
    total_names in all."""
    directory.mkdir(parents=True, exist_ok=True)
    for s in range(max(1, total_names // names_per_source)):
        # Short names: 949 of them fit the space a source has for them.
        names = [f"other{n % 7}.ngo:T{n}" for n in range(names_per_source)]
        write_source(directory / f"x{s:04d}.txt", see_also_lines(names))


def make_see_also_targets(directory, targets, references_per_target):
    """One object of `targets` short entries and objects that refer to
    each of them references_per_target times, linked through !file: lines."""
    directory.mkdir(parents=True, exist_ok=True)
    write_source(directory / "target.txt", [f"!short: T{t}\r\nText {t}." for t in range(targets)])
    references = [f"target.ngo:T{t}" for _ in range(references_per_target) for t in range(targets)]
    per_source = 900  # under the limit of references of one source
    referrers = []
    for at in range(0, len(references), per_source):
        name = f"ref{at // per_source:03d}"
        write_source(directory / f"{name}.txt", see_also_lines(references[at:at + per_source]))
        referrers.append(name)
    root = [f"!short: {name}\r\n!file: {name}.ngo" for name in referrers + ["target"]]
    write_source(directory / "root.txt", root)
    (directory / "targets.lnk").write_bytes(b"!name: Targets\r\n!menu: All\r\n  All  root.ngo\r\n")

# ---- measuring ----

def tree_bytes(paths):
    return sum(p.stat().st_size for p in paths)


def timed(command, cwd):
    start = time.perf_counter()
    result = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, cwd=cwd,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    wall = time.perf_counter() - start
    peak_kib = int(result.stderr.strip().splitlines()[-1])
    return wall, peak_kib, result.returncode


def remove(paths):
    for p in paths:
        p.unlink(missing_ok=True)


def median(values):
    ordered = sorted(values)
    middle = len(ordered) // 2
    return ordered[middle] if len(ordered) % 2 else (ordered[middle - 1] + ordered[middle]) / 2


def build_copy_floor(work):
    source = Path(__file__).resolve().parent / "copy_floor.cpp"
    binary = work / "copy_floor"
    subprocess.run(["c++", "-O2", "-std=c++20", str(source), "-o", str(binary)], check=True)
    return binary


class Run:
    """One timed run of a tool: one process or several in a row (the steps
    of the pipeline, or command lines of names). Before it, untimed, its
    outputs are removed and the page cache is written back; with
    sync_each_step, also before every further step, so that no step flushes
    what the one before wrote."""

    def __init__(self, cwd, steps, outputs, sync_each_step=False):
        self.cwd, self.steps, self.outputs, self.sync_each_step = cwd, steps, outputs, sync_each_step

    def once(self, bin_dir):
        remove(self.outputs())
        results = []
        for number, step in enumerate(self.steps):
            if number == 0 or self.sync_each_step:
                os.sync()
            results.append(timed(step(bin_dir), self.cwd))
        return results


class Floor:
    """The inputs read once and written into as many files of the same sizes
    as the outputs, in the same directory as the tool's outputs, timed as
    the tool is. With over_existing, the files are written once untimed and
    each timed run writes over them, as a rebuild writes over its outputs."""

    def __init__(self, floor_bin, inputs, outputs, cwd, over_existing=False):
        self.names = [cwd / f"floor-{id(self)}-{i:05d}.out" for i in range(len(outputs))]
        self.listing = cwd / f"floor-{id(self)}.list"
        self.listing.write_text("".join(f"< {p}\n" for p in inputs) +
                                "".join(f"> {p.stat().st_size} {n}\n" for p, n in zip(outputs, self.names)))
        self.command = [str(floor_bin), str(self.listing)]
        self.cwd = cwd
        self.over_existing = over_existing
        if over_existing:
            timed(self.command, self.cwd)

    def run_once(self):
        if not self.over_existing:
            remove(self.names)
        os.sync()
        wall, _, code = timed(self.command, self.cwd)
        if code != 0:
            raise RuntimeError("copy floor failed")
        return wall

    def close(self):
        remove(self.names + [self.listing])


def alternate(builds, repeat, run, make_floors):
    """Runs every build of the tool and the floors in turn, `repeat` rounds,
    so that a busy moment of the machine falls on all alike; the builds
    take turns at going first. The floors are made after the first round,
    whose outputs give their sizes. Gives every run of each build (a list
    of its steps) and the median of each floor."""
    runs = {label: [] for label in builds}
    floors, floor_times = None, None
    for round_number in range(repeat):
        order = list(builds.items())
        if round_number % 2:
            order.reverse()
        for label, bin_dir in order:
            runs[label].append(run.once(bin_dir))
        if floors is None:
            floors = make_floors()
            floor_times = [[] for _ in floors]
        for floor, times in zip(floors, floor_times):
            times.append(floor.run_once())
    for floor in floors:
        floor.close()
    return runs, [median(times) for times in floor_times]


def summary(step_runs):
    """Median wall time, highest peak and the highest exit code of runs
    given as lists of step results; a run's time is its steps' sum."""
    return (median([sum(step[0] for step in run) for run in step_runs]),
            max(step[1] for run in step_runs for step in run),
            max(step[2] for step in step_runs[-1]))


class Results:
    """The rows of the report, and what --old and the shapes compare."""

    def __init__(self):
        self.rows = []
        self.shapes = {}  # shape name -> [(size label, seconds per item)]

    def report(self, name, runs, in_bytes, out_bytes, floor, target=True):
        wall, peak_kib, code = summary(runs["new"])
        mib = 1024 * 1024
        ratio = wall / floor if floor > 0 else float("inf")
        line = (f"{name:40} exit {code}  {wall:7.3f} s  in {in_bytes / mib:8.2f} MiB  "
                f"out {out_bytes / mib:8.2f} MiB  {in_bytes / mib / wall:8.1f} MiB/s  "
                f"peak {peak_kib / 1024:5.2f} MiB  floor {floor:6.3f} s  ratio {ratio:5.2f}")
        row = {"name": name, "wall": wall, "peak": peak_kib, "ratio": ratio, "code": code, "target": target}
        if "old" in runs:
            old_wall = summary(runs["old"])[0]
            row["vs_old"] = wall / old_wall if old_wall > 0 else float("inf")
            line += f"  old {old_wall:7.3f} s  new/old {row['vs_old']:5.2f}"
        print(line, flush=True)
        self.rows.append(row)
        return row

    def per_item(self, shape, size_label, row, items, item_name):
        each = row["wall"] / items
        print(f"{'':40} {items:.6g} x {item_name}: {each * 1e6:9.2f} us per {item_name}", flush=True)
        self.shapes.setdefault(shape, []).append((size_label, each))


# ---- the workloads ----

def dbkc(*arguments):
    return lambda bin_dir: [str(bin_dir / "dbkc"), *arguments]


def dbkl(*arguments):
    return lambda bin_dir: [str(bin_dir / "dbkl"), *arguments]


def ilcv():
    return lambda bin_dir: [str(bin_dir / "ilcv")]


def objects_of(directory, pattern):
    return lambda: list(directory.glob(pattern))


def run_guides(bench, scale, results):
    guides = bench.work / f"guides-{scale}x"
    shutil.rmtree(guides, ignore_errors=True)
    make_guide_sources(guides, 500, 40 * scale, seed=1)
    sources = sorted(guides.glob("src*.txt"))
    compile_run = Run(guides, [dbkc("/S", "src*.txt")], objects_of(guides, "src*.ngo"))
    runs, (floor,) = bench.alternate(
        compile_run, lambda: [Floor(bench.floor_bin, sources, sorted(guides.glob("src*.ngo")), guides)])
    objects = sorted(guides.glob("src*.ngo"))
    row = results.report(f"(a) dbkc 500 x {scale}", runs, tree_bytes(sources), tree_bytes(objects), floor)
    rebuild(bench, results, f"(a) rebuild 500 x {scale}", row, compile_run, len(objects),
            lambda: [Floor(bench.floor_bin, sources, objects, guides, over_existing=True)],
            tree_bytes(sources), tree_bytes(objects))

    subprocess.run([str(bench.bin_dir / "dbkc"), "root.txt"], cwd=guides, stdout=subprocess.DEVNULL, check=False)
    database = guides / "bench.ng"
    inputs = objects + [guides / "root.ngo"]
    runs, (floor,) = bench.alternate(Run(guides, [dbkl("bench.lnk")], lambda: [database]),
                                   lambda: [Floor(bench.floor_bin, inputs, [database], guides)])
    results.report(f"(b) dbkl 500 x {scale}", runs, tree_bytes(inputs), database.stat().st_size, floor)


def rebuild(bench, results, name, first, run, files, make_floors, in_bytes, out_bytes):
    """The run again in the same folder, every output of the run before
    still there, as users rebuild all day: each output replaces a file.
    Its floor writes the same bytes over files that stand (the sum of
    make_floors' floors); the cost per file is printed beside what each
    file costs more than onto new names."""
    again = Run(run.cwd, run.steps, lambda: [], run.sync_each_step)
    runs, floors = bench.alternate(again, make_floors)
    row = results.report(name, runs, in_bytes, out_bytes, sum(floors))
    print(f"{'':40} {files} files: {row['wall'] / files * 1e6:8.2f} us per file, "
          f"{(row['wall'] - first['wall']) / files * 1e6:+8.2f} us per file over the run onto new names",
          flush=True)


def converter_outputs(listing):
    return lambda: list(listing.glob("rb*")) + list(listing.glob("zovo.*"))


def run_list(bench, scale, results):
    listing = bench.work / f"list-{scale}x"
    shutil.rmtree(listing, ignore_errors=True)
    make_interrupt_list(listing, 8 * 1024 * 1024 * scale, seed=2)
    inputs = sorted(listing.iterdir())
    database = listing / "zovo.ng"

    def pipeline_floors(over_existing=False):
        sources = sorted(listing.glob("rb*.asc"))
        converted = sources + [listing / "zovo.lcf"]
        objects = sorted(listing.glob("rb*.ngo"))
        # The pipeline reads and writes what its three steps read and write,
        # so its floor is the three steps' copies: the list to the guide
        # sources, the sources to the objects, the objects to the database.
        # Last, for comparison only: one copy of the list to the database.
        return [Floor(bench.floor_bin, inputs, converted, listing, over_existing),
                Floor(bench.floor_bin, sources, objects, listing, over_existing),
                Floor(bench.floor_bin, [listing / "zovo.lcf"] + objects, [database], listing, over_existing),
                Floor(bench.floor_bin, inputs, [database], listing, over_existing)][:4 - over_existing]

    pipeline = Run(listing, [ilcv(), dbkc("/S", "rb*.asc"), dbkl("/S", "zovo.lcf")],
                   converter_outputs(listing), sync_each_step=True)
    runs, floors = bench.alternate(pipeline, pipeline_floors)
    converted = sorted(listing.glob("rb*.asc")) + [listing / "zovo.lcf"]
    out_bytes = database.stat().st_size if database.exists() else 0
    first_step = {label: [run[:1] for run in build_runs] for label, build_runs in runs.items()}
    results.report(f"(c) ilcv {scale}x", first_step, tree_bytes(inputs), tree_bytes(converted), floors[0])
    row = results.report(f"(d) pipeline {scale}x", runs, tree_bytes(inputs), out_bytes, sum(floors[:3]))
    print(f"{'':40} one copy of the list to the database: {floors[3]:6.3f} s, "
          f"ratio {row['wall'] / floors[3]:5.2f} (not a target)", flush=True)
    written = len(converted) + len(list(listing.glob("rb*.ngo"))) + 1
    rebuild(bench, results, f"(d) rebuild {scale}x", row, pipeline, written, lambda: pipeline_floors(True),
            tree_bytes(inputs), out_bytes)


def converted_database(bench, listing, size, seed):
    """A generated list of `size` bytes in a fresh folder, converted,
    compiled and linked by the new build; the database's path."""
    shutil.rmtree(listing, ignore_errors=True)
    make_interrupt_list(listing, size, seed=seed)
    for step in [ilcv(), dbkc("/S", "rb*.asc"), dbkl("/S", "zovo.lcf")]:
        subprocess.run(step(bench.bin_dir), cwd=listing, stdout=subprocess.DEVNULL, check=True)
    return listing / "zovo.ng"


def count_links(listing, plan):
    """By form: the references of the list's "SeeAlso:" lines, and those
    whose entry's "!seealso:" line holds a name of the title expected."""
    import re
    counts = {}

    def finish(key, pending, names):
        for text in pending:
            form, target = plan.expected.get((key[0], key[1], text), ("nowhere", None))
            row = counts.setdefault(form, [0, 0])
            row[0] += 1
            # A name leads to the one entry whose title begins with it.
            row[1] += target is not None and any(name.startswith(target) or target.startswith(name)
                                                 for name in names)

    for source in sorted(listing.glob("rb*.asc")):
        key, pending = ("", ""), []
        for line in source.read_bytes().decode("latin-1").split("\r\n"):
            if line.startswith("!short: ") and "^b(Cont.)" not in line:
                finish(key, pending, [])
                key, pending = (line[12:14], line[15:17]), []
            elif line.startswith("SeeAlso: "):
                pending += [text.strip() for text in line[9:].split(",") if text.strip()]
            elif line.startswith("!seealso:"):
                finish(key, pending, [m[1] for m in re.findall(r"([\"'])(.*?)\1", line[9:])])
                pending = []
        finish(key, pending, [])
    return counts


def run_links(bench, scale, results):
    """(m) ilcv with xr=1 on the generated list: the links' time beside the
    same conversion without them (target: at most 1.3x), then every source
    compiled without an error, linked without a warning, dbkd check --strict
    clean, and the share of references that became links, by form. Only
    the new build knows xr."""
    plain, linked = bench.work / f"links-plain-{scale}x", bench.work / f"links-{scale}x"
    for directory in (plain, linked):
        shutil.rmtree(directory, ignore_errors=True)
        plan = make_interrupt_list(directory, 8 * 1024 * 1024 * scale, seed=2)
    setup = linked / "ilcv.ini"
    setup.write_bytes(setup.read_bytes() + b"xr=1\r\n")
    times = {plain: [], linked: []}
    for round_number in range(bench.repeat):
        for directory in ((plain, linked) if round_number % 2 == 0 else (linked, plain)):
            remove(converter_outputs(directory)())
            os.sync()
            wall, peak, code = timed(ilcv()(bench.bin_dir), directory)
            if code != 0:
                raise RuntimeError(f"ilcv failed in {directory}")
            times[directory].append((wall, peak))
    wall_plain = median([wall for wall, _ in times[plain]])
    wall_linked = median([wall for wall, _ in times[linked]])
    peak_linked = max(peak for _, peak in times[linked])
    ratio = wall_linked / wall_plain if wall_plain > 0 else float("inf")
    missed = []
    compiled = subprocess.run([str(bench.bin_dir / "dbkc"), "/S", "rb*.asc"], cwd=linked, capture_output=True, text=True,
                              errors="replace")
    if compiled.returncode != 0 or "Error" in compiled.stdout:
        missed.append("dbkc reported an error")
    linked_run = subprocess.run([str(bench.bin_dir / "dbkl"), "/S", "zovo.lcf"], cwd=linked, capture_output=True,
                                text=True, errors="replace")
    if linked_run.returncode != 0 or "Warning" in linked_run.stdout:
        missed.append("dbkl warned or failed")
    checked = subprocess.run([str(bench.bin_dir / "dbkd"), "check", "--strict", "zovo.ng"], cwd=linked,
                             capture_output=True, text=True, errors="replace")
    if checked.returncode != 0:
        missed.append("dbkd check --strict: " + (checked.stdout + checked.stderr).strip().splitlines()[-1])
    if ratio > 1.3:
        missed.append(f"{ratio:.2f} x the time without links, over 1.3")
    print(f"{'(m) ilcv xr=1 ' + str(scale) + 'x':40} {wall_linked:7.3f} s, without links {wall_plain:7.3f} s, "
          f"ratio {ratio:5.2f}, peak {peak_linked / 1024:5.2f} MiB", flush=True)
    counts = count_links(linked, plan)
    total = [sum(row[i] for row in counts.values()) for i in (0, 1)]
    for form, (references, links) in sorted(counts.items()) + [("all", total)]:
        print(f"{'':40} {form:16} {references:7} references, {links:7} links, "
              f"{100 * links / max(references, 1):5.1f} %", flush=True)
    results.rows.append({"name": f"(m) ilcv xr=1 {scale}x", "wall": wall_linked, "peak": peak_linked,
                         "ratio": ratio, "code": 0, "target": False, "missed": missed})


def run_dbkd(bench, scale, results):
    """(k) dbkd check and dbkd decompile of a database of 8 MiB (times the
    scale) made from a generated list; the floor reads the database once and
    writes the sources' bytes once. Only the new build has dbkd."""
    listing = bench.work / f"dbkd-{scale}x"
    database = converted_database(bench, listing, 8 * 1024 * 1024 * scale * 9 // 10, seed=3)
    folder = listing / "decompiled"
    folder.mkdir()
    written = lambda: sorted(folder.iterdir())
    builds = {"new": bench.bin_dir}
    dbkd = lambda *arguments: (lambda bin_dir: [str(bin_dir / "dbkd"), *arguments])
    check_run = Run(listing, [dbkd("check", "zovo.ng")], lambda: [])
    runs, floors = alternate(builds, bench.repeat, check_run,
                             lambda: [Floor(bench.floor_bin, [database], [], listing)])
    size = database.stat().st_size
    results.report(f"(k) dbkd check {scale}x", runs, size, 0, floors[0])
    decompile_run = Run(listing, [dbkd("decompile", "zovo.ng", "-o", "decompiled")], written)
    runs, floors = alternate(builds, bench.repeat, decompile_run,
                             lambda: [Floor(bench.floor_bin, [database], written(), listing)])
    results.report(f"(k) dbkd decompile {scale}x", runs, size, tree_bytes(written()), floors[0])


def run_dbkd_export(bench, scale, results):
    """(l) dbkd html of the converted real-size list: 12,000,000 bytes of
    list (times the scale) converted, compiled and linked into a database
    of about 13 MB, exported as a site; the floor reads the database once
    and writes the site's bytes once into as many files. Targets: under
    1 s and within 5x the floor; peak memory flat from 1x to 10x. Only the
    new build has dbkd."""
    listing = bench.work / f"export-{scale}x"
    database = converted_database(bench, listing, 12_000_000 * scale, seed=13)
    site = listing / "site"
    site.mkdir()
    written = lambda: sorted(site.iterdir())
    html = Run(listing, [lambda bin_dir: [str(bin_dir / "dbkd"), "html", "zovo.ng", "-o", "site"]], written)
    runs, floors = alternate({"new": bench.bin_dir}, bench.repeat, html,
                             lambda: [Floor(bench.floor_bin, [database], written(), listing)])
    pages = len(written())
    row = results.report(f"(l) dbkd html {scale}x", runs, database.stat().st_size, tree_bytes(written()),
                         floors[0], target=False)
    # The reader's index of the records (32 bytes each) grows with the
    # database for every subcommand; what the export adds to it must not.
    _, reader_peak, _ = timed([str(bench.bin_dir / "dbkd"), "check", "zovo.ng"], listing)
    print(f"{'':40} {pages} files, {row['wall'] / pages * 1e6:.2f} us per file; dbkd check peak "
          f"{reader_peak / 1024:.2f} MiB; the export's peak less that: {(row['peak'] - reader_peak) / 1024:.2f} MiB",
          flush=True)
    row["flat"] = True
    row["flat_peak"] = row["peak"] - reader_peak
    row["missed"] = [reason for failed, reason in [
        (row["ratio"] > 5.0, f"ratio {row['ratio']:.2f} over 5"),
        (scale == 1 and row["wall"] > 1.0, f"{row['wall']:.3f} s over 1 s")] if failed]


def run_library(bench, results):
    """(n) dbkd html of a library: 20 databases of the converted real-size
    list's size (a list of 7,800,000 bytes converted into a database of
    about 8.5 MB; the 20 are links to one file, about 170 MB in all)
    written as one library, against the 20 sites written one after
    another. Target: the library at least 5 times faster. The time per
guide at 5, 20 and 40 guides: once every core has a guide, it stays.
Peak memory for
    libraries of 5, 20 and 40 guides: each worker holds one guide, so it
    grows with the guides up to the number of workers (the machine's
    cores) and no further. The machine's load average is printed before
    and after, since other work on it takes the cores the library needs.
    Run at the first scale alone."""
    listing = bench.work / "library"
    database = converted_database(bench, listing, 7_800_000, seed=13)
    load_before = os.getloadavg()
    dbkd = str(bench.bin_dir / "dbkd")

    def folder_of(count):
        folder = listing / f"lib-{count}"
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir()
        for number in range(1, count + 1):
            os.link(database, folder / f"guide{number:02d}.ng")
        return folder

    def fresh(*paths):
        for path in paths:
            shutil.rmtree(path, ignore_errors=True)
        os.sync()

    library, one_by_one, peaks, code = [], [], {}, 0
    folders = {count: folder_of(count) for count in (5, 20, 40)}
    guides = sorted(folders[20].iterdir())
    sites = [listing / f"site-{number:02d}" for number in range(len(guides))]
    for _ in range(bench.repeat):
        fresh(listing / "site")
        wall, peak, exit_code = timed([dbkd, "html", str(folders[20]), "-o", "site"], listing)
        library.append(wall)
        peaks.setdefault(20, []).append(peak)
        code = max(code, exit_code)
        fresh(*sites)
        walls = []
        for guide, site in zip(guides, sites):
            wall, _, exit_code = timed([dbkd, "html", str(guide), "-o", str(site)], listing)
            walls.append(wall)
            code = max(code, exit_code)
        one_by_one.append(sum(walls))
    walls = {}
    for count in (5, 40):
        fresh(listing / "site")
        walls[count], peaks[count], exit_code = timed([dbkd, "html", str(folders[count]), "-o", "site"], listing)
        code = max(code, exit_code)
    fresh(listing / "site", *sites)
    load_after = os.getloadavg()
    wall, serial = median(library), median(one_by_one)
    speedup = serial / wall if wall > 0 else float("inf")
    size = database.stat().st_size
    peak = {count: (max(values) if isinstance(values, list) else values) for count, values in peaks.items()}
    print(f"{'(n) dbkd html library of 20':40} exit {code}  {wall:7.3f} s  in {20 * size / 2**20:8.2f} MiB  "
          f"one after another {serial:7.3f} s  {speedup:5.2f} x faster  on {os.cpu_count()} cores", flush=True)
    print(f"{'':40} peak {peak[5] / 1024:.2f} MiB (5 guides), {peak[20] / 1024:.2f} MiB (20), "
          f"{peak[40] / 1024:.2f} MiB (40); load average {load_before[0]:.2f} before, {load_after[0]:.2f} after",
          flush=True)
    print(f"{'':40} time per guide: {walls[5] / 5:.3f} s (5 guides), {wall / 20:.3f} s (20), "
          f"{walls[40] / 40:.3f} s (40)", flush=True)
    results.rows.append({"name": "(n) dbkd html library of 20", "wall": wall, "peak": peak[20], "ratio": speedup,
                         "code": code, "target": False, "missed": [reason for failed, reason in [
                             (speedup < 5.0, f"{speedup:.2f} x faster than one after another, under 5"),
                             (peak[40] > peak[20] * 1.25 + 256, "peak memory grows past 20 guides")] if failed]})


def run_tiny_files(bench, scale, results):
    """(i) Many tiny sources: by wildcard, and named on command lines of a
    thousand names (one list of all would pass the limit of a command line)."""
    count = 5000 * scale
    tiny = bench.work / f"tiny-{scale}x"
    shutil.rmtree(tiny, ignore_errors=True)
    sources = make_tiny_sources(tiny, count)
    names = [p.name for p in sources]
    floors = lambda: [Floor(bench.floor_bin, sources, sorted(tiny.glob("t*.ngo")), tiny)]
    for how, steps in (("wildcard", [dbkc("/S", "t*.txt")]),
                       ("named", [dbkc("/S", *names[at:at + 1000]) for at in range(0, count, 1000)])):
        runs, (floor,) = bench.alternate(Run(tiny, steps, objects_of(tiny, "t*.ngo")), floors)
        row = results.report(f"(i) dbkc {how} {count}", runs, tree_bytes(sources),
                             tree_bytes(tiny.glob("t*.ngo")), floor, target=False)
        results.per_item(f"(i) dbkc tiny files, {how}", f"{scale}x", row, count, "file")
    shutil.rmtree(tiny, ignore_errors=True)


def run_external_see_alsos(bench, scale, results):
    """(ii) Sources with many external see-also names: the same number of
    names in all, 100, 300 or 949 of them a source."""
    for per_source in (100, 300, 949):
        directory = bench.work / f"xref-{per_source}-{scale}x"
        shutil.rmtree(directory, ignore_errors=True)
        make_external_see_alsos(directory, per_source, 28470 * scale)
        sources = sorted(directory.glob("x*.txt"))
        runs, (floor,) = bench.alternate(
            Run(directory, [dbkc("/S", "x*.txt")], objects_of(directory, "x*.ngo")),
            lambda: [Floor(bench.floor_bin, sources, sorted(directory.glob("x*.ngo")), directory)])
        row = results.report(f"(ii) dbkc {per_source} ext. names", runs, tree_bytes(sources),
                             tree_bytes(directory.glob("x*.ngo")), floor, target=False)
        results.per_item(f"(ii) dbkc external see-also names, {scale}x", f"{per_source} a source", row,
                         per_source * len(sources), "name")


def run_see_also_targets(bench, scale, results):
    """(iii) dbkl with many distinct see-also targets in one object, each
    named twice; a source has at most 1,000 short entries."""
    targets = min(1000, 100 * scale)
    directory = bench.work / f"targets-{scale}x"
    shutil.rmtree(directory, ignore_errors=True)
    make_see_also_targets(directory, targets, 2)
    subprocess.run([str(bench.bin_dir / "dbkc"), "/S", "*.txt"], cwd=directory, stdout=subprocess.DEVNULL,
                   check=False)
    inputs = sorted(directory.glob("*.ngo"))
    database = directory / "targets.ng"
    runs, (floor,) = bench.alternate(Run(directory, [dbkl("/S", "targets.lnk")], lambda: [database]),
                                   lambda: [Floor(bench.floor_bin, inputs, [database], directory)])
    row = results.report(f"(iii) dbkl {targets} targets", runs, tree_bytes(inputs), database.stat().st_size,
                         floor, target=False)
    results.per_item("(iii) dbkl see-also targets", f"{scale}x", row, 2 * targets, "reference")


def run_converter_shape(bench, scale, results, shape, variants):
    """(iv), (v): ilcv on lists of one size made in two ways."""
    for how, options in variants:
        listing = bench.work / f"shape-{how}-{scale}x"
        shutil.rmtree(listing, ignore_errors=True)
        make_interrupt_list(listing, 2 * 1024 * 1024 * scale, seed=3, **options)
        inputs = sorted(listing.iterdir())
        runs, (floor,) = bench.alternate(
            Run(listing, [ilcv()], converter_outputs(listing)),
            lambda: [Floor(bench.floor_bin, inputs, sorted(converter_outputs(listing)()), listing)])
        in_bytes = tree_bytes(inputs)
        row = results.report(f"{shape} ilcv {how} {scale}x", runs, in_bytes,
                             tree_bytes(converter_outputs(listing)()), floor, target=False)
        results.per_item(f"{shape} ilcv {how}", f"{scale}x", row, in_bytes / (1024 * 1024), "MiB")
        shutil.rmtree(listing, ignore_errors=True)


def run_shapes(bench, scale, results):
    run_tiny_files(bench, scale, results)
    run_external_see_alsos(bench, scale, results)
    run_see_also_targets(bench, scale, results)
    run_converter_shape(bench, scale, results, "(iv)",
                        [("entries past 17,000 bytes", {"entry_lines": (300, 320)}),
                         ("ordinary entries", {})])
    run_converter_shape(bench, scale, results, "(v)",
                        [("CR-only", {"line_end": "\r"}), ("LF-only", {"line_end": "\n"})])


class Bench:
    """What every workload needs: the builds, the floor, where to work."""

    def __init__(self, bin_dir, old_dir, work, floor_bin, repeat):
        self.bin_dir, self.work, self.floor_bin, self.repeat = bin_dir, work, floor_bin, repeat
        self.builds = {"new": bin_dir}
        if old_dir is not None:
            self.builds["old"] = old_dir

    def alternate(self, run, make_floors):
        return alternate(self.builds, self.repeat, run, make_floors)


def check(results, scales):
    ok = True
    print()
    for rows in results.values():
        for row in rows.rows:
            if row["code"] not in (0, 2):
                ok = False
                print(f"failed run: {row['name']} exit {row['code']}")
            if row["target"] and (row["ratio"] > 3.0 or row["peak"] > 8 * 1024):
                ok = False
                print(f"target missed: {row['name']} ratio {row['ratio']:.2f} peak {row['peak'] / 1024:.2f} MiB")
            for reason in row.get("missed", []):
                ok = False
                print(f"target missed: {row['name']} {reason}")
            if row.get("vs_old", 0) > 1.10:
                ok = False
                print(f"slower than the old build: {row['name']} new/old {row['vs_old']:.2f}")
    if len(scales) > 1:
        first, last = results[min(scales)], results[max(scales)]
        for a, b in zip(first.rows, last.rows):
            a_peak, b_peak = a.get("flat_peak", a["peak"]), b.get("flat_peak", b["peak"])
            if (a["target"] or a.get("flat")) and b_peak > a_peak * 1.25 + 256:
                ok = False
                print(f"memory not flat: {a['name']} {a_peak} KiB -> {b['name']} {b_peak} KiB")
    shapes = {}
    for scale in scales:
        for shape, sizes in results[scale].shapes.items():
            shapes.setdefault(shape, []).extend(sizes)
    if shapes:
        print("time per item (a flat cost keeps its figure as the work grows):")
    for shape, sizes in shapes.items():
        figures = "  ".join(f"{label}: {each * 1e6:.2f} us" for label, each in sizes)
        growth = sizes[-1][1] / sizes[0][1] if sizes[0][1] > 0 else float("inf")
        print(f"  {shape:44} {figures}  last/first {growth:.2f}")
    print("all targets met" if ok else "some targets missed")
    return ok


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", default="build/bin")
    parser.add_argument("--old", default=None, help="a second build to time against --bin")
    parser.add_argument("--work", default="out/bench")
    parser.add_argument("--scales", default="1,10")
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--cases", default="main,shapes", help="main, shapes, dbkd, export, links, library, joined by commas")
    args = parser.parse_args()
    bin_dir, work = Path(args.bin).resolve(), Path(args.work).resolve()
    old_dir = Path(args.old).resolve() if args.old else None
    work.mkdir(parents=True, exist_ok=True)
    bench = Bench(bin_dir, old_dir, work, build_copy_floor(work), args.repeat)
    cases = args.cases.split(",")
    scales = [int(s) for s in args.scales.split(",")]
    results = {}
    for scale in scales:
        results[scale] = Results()
        if "main" in cases:
            run_guides(bench, scale, results[scale])
            run_list(bench, scale, results[scale])
        if "shapes" in cases:
            run_shapes(bench, scale, results[scale])
        if "dbkd" in cases:
            run_dbkd(bench, scale, results[scale])
        if "export" in cases:
            run_dbkd_export(bench, scale, results[scale])
        if "links" in cases:
            run_links(bench, scale, results[scale])
        if "library" in cases and scale == scales[0]:
            run_library(bench, results[scale])
    return 0 if check(results, scales) else 1


if __name__ == "__main__":
    sys.exit(main())
