#!/usr/bin/env python3
"""Times dbkc, dbkl and ilcv on generated, deterministic workloads.

For each workload it reports wall time, input and output bytes, throughput,
peak resident memory, and a copy floor measured in the same run: the same
input bytes read and written into as many output files of the same sizes,
by bench/copy_floor.cpp (plain read and write calls in 64 KiB blocks).
Targets: every workload within 3x its floor, every program under 8 MiB
peak and flat from 1x to 10x. The pipeline's floor is the sum of its three
steps' floors, since it reads and writes what they do; one copy of the list
to the database is printed beside it for comparison.

Tool and floor are timed alike: each a process started under /usr/bin/time,
its outputs removed and the page cache written back beforehand (untimed),
inputs warm in the page cache from generation or the earlier steps. Each is
run --repeat times, tool and floor in turn so that a busy moment of the
machine falls on both alike, and the fastest run of each counts, since the
other processes on the machine only ever add time. Seven runs, not fewer:
on a shared host, bursts of load last long enough that a run of 0.2 s is
caught by one far more often than a copy of 0.07 s, so that with few runs
the ratio measures the host more than the tool.

    bench/bench.py [--bin build/bin] [--work out/bench] [--scales 1,10] [--repeat 7]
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


def make_interrupt_list(directory, target_bytes, seed):
    rng = random.Random(seed)
    directory.mkdir(parents=True, exist_ok=True)
    files = 50
    per_file = target_bytes // files
    numbers = [f"{n:02X}" for n in range(256)]
    entry = 0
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
            lines = [separator(rng.choice("DBMPV"), number, ah, "--"),
                     f"INT {number} - SYSTEM - FUNCTION {ah}h - {sentence(rng, 30).upper()}"]
            lines.append(f"\tAH = {ah}h")
            for _ in range(rng.randint(4, 30)):
                lines.append(sentence(rng, 60) + (" ^" if rng.random() < 0.1 else ""))
            lines.append("Return: CF clear if successful")
            out.extend(lines)
            size += sum(len(x) + 2 for x in lines)
            entry += 1
        (directory / f"interrup.{chr(ord('a') + f // 26)}{chr(ord('a') + f % 26)}").write_bytes(
            ("\r\n".join(out) + "\r\n").encode("latin-1"))
    side = ["A side list", ""]
    for n in range(2000):
        side.append("-" * 45)
        side.append(f"{n:04X}\tEntry {n} {sentence(rng, 20)}")
        side.extend(sentence(rng, 50) for _ in range(3))
    (directory / "ports.lst").write_bytes(("\r\n".join(side) + "\r\n").encode())
    ini = ["; generated benchmark setup"]
    ini += [f"gr={lo:02X}-{lo + 15:02X}" for lo in range(0, 256, 16)]
    ini += [f"if=interrup.{chr(ord('a') + f // 26)}{chr(ord('a') + f % 26)}" for f in range(files)]
    ini += ["df=ports.lst", "sz=4268"]
    (directory / "ilcv.ini").write_bytes(("\r\n".join(ini) + "\r\n").encode())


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


def timed_clean(prepare, command, cwd):
    """One timed run, its outputs removed and the page cache written back
    first, so that data an earlier step wrote is not flushed during it."""
    prepare()
    os.sync()
    return timed(command, cwd)


def build_copy_floor(work):
    source = Path(__file__).resolve().parent / "copy_floor.cpp"
    binary = work / "copy_floor"
    subprocess.run(["c++", "-O2", "-std=c++20", str(source), "-o", str(binary)], check=True)
    return binary


class Floor:
    """The inputs read once and written into as many files of the same sizes
    as the outputs, in the same directory as the tool's outputs."""

    def __init__(self, floor_bin, inputs, outputs, cwd):
        self.names = [cwd / f"floor-{id(self)}-{i:05d}.out" for i in range(len(outputs))]
        self.listing = cwd / f"floor-{id(self)}.list"
        self.listing.write_text("".join(f"< {p}\n" for p in inputs) +
                                "".join(f"> {p.stat().st_size} {n}\n" for p, n in zip(outputs, self.names)))
        self.command = [str(floor_bin), str(self.listing)]
        self.cwd = cwd

    def run_once(self):
        wall, _, code = timed_clean(lambda: remove(self.names), self.command, self.cwd)
        if code != 0:
            raise RuntimeError("copy floor failed")
        return wall

    def close(self):
        remove(self.names + [self.listing])


def alternate(repeat, tool_once, make_floors):
    """Runs the tool and its floors in turn, `repeat` times each, so that a
    busy moment of the machine falls on both alike. The floors are made
    after the first run of the tool, whose outputs give their sizes. Gives
    every run of the tool and the fastest run of each floor."""
    tool_runs = [tool_once()]
    floors = make_floors()
    floor_times = [[] for _ in floors]
    for round_number in range(repeat):
        for floor, times in zip(floors, floor_times):
            times.append(floor.run_once())
        if round_number + 1 < repeat:
            tool_runs.append(tool_once())
    for floor in floors:
        floor.close()
    return tool_runs, [min(times) for times in floor_times]


def best(runs):
    """Fastest wall time, highest peak and the last exit code of the runs."""
    return min(r[0] for r in runs), max(r[1] for r in runs), runs[-1][2]


def report(name, wall, peak_kib, in_bytes, out_bytes, floor, code):
    mib = 1024 * 1024
    ratio = wall / floor if floor > 0 else float("inf")
    print(f"{name:24} exit {code}  {wall:7.3f} s  in {in_bytes / mib:8.2f} MiB  out {out_bytes / mib:8.2f} MiB  "
          f"{in_bytes / mib / wall:8.1f} MiB/s  peak {peak_kib / 1024:5.2f} MiB  "
          f"floor {floor:6.3f} s  ratio {ratio:5.2f}", flush=True)
    return {"name": name, "wall": wall, "peak": peak_kib, "ratio": ratio, "code": code}


def run_guides(bin_dir, floor_bin, work, scale, repeat):
    rows = []
    guides = work / f"guides-{scale}x"
    shutil.rmtree(guides, ignore_errors=True)
    make_guide_sources(guides, 500, 40 * scale, seed=1)
    sources = sorted(guides.glob("src*.txt"))
    runs, (floor,) = alternate(
        repeat,
        lambda: timed_clean(lambda: remove(guides.glob("src*.ngo")),
                            [str(bin_dir / "dbkc"), "/S", "src*.txt"], guides),
        lambda: [Floor(floor_bin, sources, sorted(guides.glob("src*.ngo")), guides)])
    objects = sorted(guides.glob("src*.ngo"))
    wall, peak, code = best(runs)
    rows.append(report(f"(a) dbkc 500 x {scale}", wall, peak, tree_bytes(sources), tree_bytes(objects),
                       floor, code))

    subprocess.run([str(bin_dir / "dbkc"), "root.txt"], cwd=guides, stdout=subprocess.DEVNULL, check=False)
    database = guides / "bench.ng"
    inputs = objects + [guides / "root.ngo"]
    runs, (floor,) = alternate(
        repeat,
        lambda: timed_clean(lambda: remove([database]), [str(bin_dir / "dbkl"), "bench.lnk"], guides),
        lambda: [Floor(floor_bin, inputs, [database], guides)])
    wall, peak, code = best(runs)
    rows.append(report(f"(b) dbkl 500 x {scale}", wall, peak, tree_bytes(inputs), database.stat().st_size,
                       floor, code))
    return rows


def pipeline_outputs(listing):
    return list(listing.glob("rb*")) + list(listing.glob("zovo.*"))


def run_pipeline_once(bin_dir, listing):
    """ilcv, dbkc and dbkl one after the other on a clean directory."""
    remove(pipeline_outputs(listing))
    os.sync()
    steps = [[str(bin_dir / "ilcv")], [str(bin_dir / "dbkc"), "/S", "rb*.asc"],
             [str(bin_dir / "dbkl"), "/S", "zovo.lcf"]]
    return [timed(step, listing) for step in steps]


def run_list(bin_dir, floor_bin, work, scale, repeat):
    listing = work / f"list-{scale}x"
    shutil.rmtree(listing, ignore_errors=True)
    make_interrupt_list(listing, 8 * 1024 * 1024 * scale, seed=2)
    inputs = sorted(listing.iterdir())
    database = listing / "zovo.ng"

    def pipeline_floors():
        sources = sorted(listing.glob("rb*.asc"))
        converted = sources + [listing / "zovo.lcf"]
        objects = sorted(listing.glob("rb*.ngo"))
        # The pipeline reads and writes what its three steps read and write,
        # so its floor is the three steps' copies: the list to the guide
        # sources, the sources to the objects, the objects to the database.
        # Last, for comparison only: one copy of the list to the database.
        return [Floor(floor_bin, inputs, converted, listing), Floor(floor_bin, sources, objects, listing),
                Floor(floor_bin, [listing / "zovo.lcf"] + objects, [database], listing),
                Floor(floor_bin, inputs, [database], listing)]

    runs, floors = alternate(repeat, lambda: run_pipeline_once(bin_dir, listing), pipeline_floors)
    converted = sorted(listing.glob("rb*.asc")) + [listing / "zovo.lcf"]
    out_bytes = database.stat().st_size if database.exists() else 0
    c_wall, c_peak, c_code = best([run[0] for run in runs])
    d_wall = min(sum(step[0] for step in run) for run in runs)
    d_peak = max(step[1] for run in runs for step in run)
    d_code = max(step[2] for step in runs[-1])
    rows = [report(f"(c) ilcv {scale}x", c_wall, c_peak, tree_bytes(inputs), tree_bytes(converted),
                   floors[0], c_code)]
    rows.append(report(f"(d) pipeline {scale}x", d_wall, d_peak, tree_bytes(inputs), out_bytes,
                       sum(floors[:3]), d_code))
    print(f"{'':24} one copy of the list to the database: {floors[3]:6.3f} s, "
          f"ratio {d_wall / floors[3]:5.2f} (not a target)", flush=True)
    return rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", default="build/bin")
    parser.add_argument("--work", default="out/bench")
    parser.add_argument("--scales", default="1,10")
    parser.add_argument("--repeat", type=int, default=7)
    args = parser.parse_args()
    bin_dir, work = Path(args.bin).resolve(), Path(args.work).resolve()
    work.mkdir(parents=True, exist_ok=True)
    floor_bin = build_copy_floor(work)
    results = {}
    for scale in (int(s) for s in args.scales.split(",")):
        results[scale] = (run_guides(bin_dir, floor_bin, work, scale, args.repeat) +
                          run_list(bin_dir, floor_bin, work, scale, args.repeat))
    ok = True
    print()
    for scale, rows in results.items():
        for row in rows:
            if row["ratio"] > 3.0 or row["peak"] > 8 * 1024 or row["code"] not in (0, 2):
                ok = False
                print(f"target missed: {row['name']} ratio {row['ratio']:.2f} peak {row['peak'] / 1024:.2f} MiB exit {row['code']}")
    if len(results) > 1:
        first, last = min(results), max(results)
        for a, b in zip(results[first], results[last]):
            if b["peak"] > a["peak"] * 1.25 + 256:
                ok = False
                print(f"memory not flat: {a['name']} {a['peak']} KiB -> {b['name']} {b['peak']} KiB")
    print("all targets met" if ok else "some targets missed")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
