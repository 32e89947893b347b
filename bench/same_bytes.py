#!/usr/bin/env python3
"""Runs two builds of the tools on the same inputs and compares every byte
they leave behind: each output file, the console output and the exit code
of each step.

A change that only moves code must leave all of them as they were; this
is how that is shown. The inputs: the benchmark's guide sources and
interrupt lists at 1x and 10x (bench.py's generators, same seeds), a
generated 13 MB list, the example guide, the example interrupt list and
the manual's sources.

    bench/same_bytes.py --old OLD_BIN --new NEW_BIN [--work out/same-bytes] [--quick]

Prints one line per workload with the checksum of everything each build
left, and exits 1 when any workload differs (naming the first files that
differ).
"""
import argparse
import hashlib
import shutil
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import bench  # noqa: E402  (the workload generators)

ROOT = Path(__file__).resolve().parent.parent


def guide_workload(directory, scale):
    bench.make_guide_sources(directory, 500, 40 * scale, seed=1)
    return [["dbkc", "src*.txt"], ["dbkc", "root.txt"], ["dbkl", "bench.lnk"]]


def list_workload(directory, megabytes):
    bench.make_interrupt_list(directory, megabytes * 1024 * 1024, seed=2)
    return [["ilcv"], ["dbkc", "rb*.asc"], ["dbkl", "zovo.lcf"]]


def copied(source):
    def make(directory):
        shutil.copytree(source, directory)
    return make


def example_guide(directory):
    copied(ROOT / "examples" / "guide")(directory)
    return [["dbkc", "*.txt"], ["dbkl", "guide.lnk"]]


def example_list(directory):
    copied(ROOT / "examples" / "interrupts")(directory)
    # The example turns the links on (xr=1), a line an older build does not
    # know: both builds convert it without that line, where nothing may
    # change. The links themselves are the converter tests' to check.
    setup = directory / "ilcv.ini"
    setup.write_bytes(b"".join(line for line in setup.read_bytes().splitlines(keepends=True)
                               if not line.lower().startswith(b"xr=")))
    return [["ilcv"], ["dbkc", "rb*.asc"], ["dbkl", "zovo.lcf"]]


def manual(directory):
    copied(ROOT / "docs" / "dbkmake")(directory)
    return [["dbkc", "/S", "*.txt"], ["dbkl", "dbkmake.lnk"]]


def workloads(quick):
    listed = [("example guide", example_guide), ("example list", example_list), ("manual", manual),
              ("(a)(b) guides 1x", lambda d: guide_workload(d, 1)),
              ("(c)(d) list 1x", lambda d: list_workload(d, 8))]
    if not quick:
        listed += [("list 13 MB", lambda d: list_workload(d, 13)),
                   ("(a)(b) guides 10x", lambda d: guide_workload(d, 10)),
                   ("(c)(d) list 10x", lambda d: list_workload(d, 80))]
    return listed


def run_steps(bin_dir, directory, steps):
    """Runs the steps; gives the digest of what they printed and returned."""
    console = hashlib.sha256()
    for step in steps:
        result = subprocess.run([str(bin_dir / step[0])] + step[1:], cwd=directory,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        console.update(f"{' '.join(step)} -> {result.returncode}\n".encode())
        console.update(result.stdout)
    return console.hexdigest()


def file_digests(directory):
    return {p.relative_to(directory).as_posix(): hashlib.sha256(p.read_bytes()).hexdigest()
            for p in sorted(directory.rglob("*")) if p.is_file()}


def combined(console, files):
    total = hashlib.sha256(console.encode())
    for name, digest in files.items():
        total.update(f"{name} {digest}\n".encode())
    return total.hexdigest()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--old", required=True)
    parser.add_argument("--new", required=True)
    parser.add_argument("--work", default="out/same-bytes")
    parser.add_argument("--quick", action="store_true", help="leave out the 10x and 13 MB inputs")
    args = parser.parse_args()
    builds = {"old": Path(args.old).resolve(), "new": Path(args.new).resolve()}
    work = Path(args.work).resolve()
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)

    same = True
    for index, (name, make) in enumerate(workloads(args.quick)):
        seen = {}
        for build, bin_dir in builds.items():
            directory = work / f"{index}-{build}"
            steps = make(directory)
            console = run_steps(bin_dir, directory, steps)
            files = file_digests(directory)
            seen[build] = (console, files, combined(console, files))
        old, new = seen["old"], seen["new"]
        verdict = "same" if old[2] == new[2] else "DIFFERENT"
        print(f"{name:20} {len(new[1]):5} files  old {old[2][:16]}  new {new[2][:16]}  {verdict}",
              flush=True)
        if old[2] != new[2]:
            same = False
            if old[0] != new[0]:
                print("    console output or exit codes differ")
            differing = [f for f in sorted(set(old[1]) | set(new[1])) if old[1].get(f) != new[1].get(f)]
            for f in differing[:10]:
                print(f"    {f}")
        for build in builds:
            shutil.rmtree(work / f"{index}-{build}", ignore_errors=True)
    print("every byte the same" if same else "outputs differ")
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
