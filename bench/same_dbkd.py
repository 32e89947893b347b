#!/usr/bin/env python3
"""Runs two builds of dbkd over the same files and compares everything each
run leaves behind: standard output, standard error, the exit code and every
file written (a decompiled folder, a site, a Markdown file).

A change that only moves code in examiner/ must leave all of them as they
were; this is how that is shown. The files: the example guide (sources,
objects, database), the converted example interrupt list, the manual, the
benchmark's guide databases and a converted generated list (bench.py's
generators, same seeds), damaged copies of the small databases, and every
file of the fuzz corpora. The inputs are built by the old build's dbkc,
dbkl and ilcv, so that both dbkd builds read the same bytes.

    bench/same_dbkd.py --old OLD_BIN --new NEW_BIN [--work out/same-dbkd]
                       [--only decompile,info,...] [--quick] [--jobs 4]

Prints one line per subcommand with the number of runs and of those that
differ, and exits 1 when any run differs (naming the first ones).
"""
import argparse
import concurrent.futures
import random
import shutil
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import bench  # noqa: E402  (the workload generators)
from same_bytes import file_digests  # noqa: E402

ROOT = Path(__file__).resolve().parent.parent

# Each variant: its name, the subcommand with its options (FILE stands for
# the input), and what the run folder holds beforehand ("full" puts a file
# into the output folder, so that the refusal and --force are run too).
VARIANTS = [
    ("info", ["info", "FILE"], None),
    ("info --raw", ["info", "--raw", "FILE"], None),
    ("dump", ["dump", "FILE"], None),
    ("dump --raw", ["dump", "--raw", "FILE"], None),
    ("dump --json", ["dump", "--json", "FILE"], None),
    ("check", ["check", "FILE"], None),
    ("check --strict", ["check", "--strict", "FILE"], None),
    ("check --raw", ["check", "--raw", "FILE"], None),
    ("decompile", ["decompile", "FILE"], None),
    ("decompile --raw", ["decompile", "--raw", "FILE"], None),
    ("decompile -o", ["decompile", "FILE", "-o", "out"], None),
    ("decompile -o full", ["decompile", "FILE", "-o", "out"], "full"),
    ("decompile -o full --force", ["decompile", "FILE", "-o", "out", "--force"], "full"),
    ("html", ["html", "FILE", "-o", "site"], None),
    ("html full --force", ["html", "FILE", "-o", "site", "--force"], "full-site"),
    ("markdown", ["markdown", "FILE"], None),
    ("markdown -o", ["markdown", "FILE", "-o", "page.md"], None),
    ("text", ["text", "FILE"], None),
]


def run_tool(bin_dir, tool, arguments, cwd):
    subprocess.run([str(bin_dir / tool)] + arguments, cwd=cwd, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=False)


def build_guide(bin_dir, directory, sources, link_file, switches=()):
    run_tool(bin_dir, "dbkc", list(switches) + sources, directory)
    run_tool(bin_dir, "dbkl", [link_file], directory)


def damaged(database, directory, changed_bytes):
    """Copies of a database that break it in the ways a reader meets:
    marked incomplete, cut in half, cut inside its header, and one byte
    changed (at `changed_bytes` places drawn with a fixed seed), which the
    reader often lets pass and decompile tells as a difference."""
    data = database.read_bytes()
    copies = [("incomplete", b"X" + data[1:]), ("half", data[:len(data) // 2]), ("header", data[:100])]
    draw = random.Random(7)
    for _ in range(changed_bytes):
        at = draw.randrange(len(data))
        value = (data[at] + draw.randrange(1, 256)) % 256
        copies.append((f"byte{at}", data[:at] + bytes([value]) + data[at + 1:]))
    made = []
    for suffix, bytes_ in copies:
        path = directory / f"{database.stem}-{suffix}.ng"
        path.write_bytes(bytes_)
        made.append(path)
    return made


def make_inputs(old_bin, inputs, quick):
    """Builds every input file under `inputs`; the list of their paths."""
    files = []
    guide = inputs / "guide"
    shutil.copytree(ROOT / "examples" / "guide", guide)
    build_guide(old_bin, guide, ["*.txt"], "guide.lnk")
    files += sorted(p for p in guide.iterdir() if p.is_file())

    listing = inputs / "interrupts"
    shutil.copytree(ROOT / "examples" / "interrupts", listing)
    run_tool(old_bin, "ilcv", [], listing)
    build_guide(old_bin, listing, ["rb*.asc"], "zovo.lcf")
    files += sorted(listing.glob("*.ng")) + sorted(listing.glob("*.ngo"))[:20] + sorted(listing.glob("*.lcf"))

    manual = inputs / "manual"
    shutil.copytree(ROOT / "docs" / "dbkmake", manual)
    build_guide(old_bin, manual, ["*.txt"], "dbkmake.lnk", switches=["/S"])
    files += sorted(p for p in manual.iterdir() if p.is_file())

    guides = inputs / "bench-guides"
    bench.make_guide_sources(guides, 60 if quick else 500, 40, seed=1)
    run_tool(old_bin, "dbkc", ["src*.txt"], guides)
    run_tool(old_bin, "dbkc", ["root.txt"], guides)
    run_tool(old_bin, "dbkl", ["bench.lnk"], guides)
    files += sorted(guides.glob("*.ng")) + [guides / "root.ngo", guides / "src000.ngo"]

    targets = inputs / "bench-targets"
    bench.make_see_also_targets(targets, 200, 3)
    run_tool(old_bin, "dbkc", ["*.txt"], targets)
    run_tool(old_bin, "dbkl", ["targets.lnk"], targets)
    files += sorted(targets.glob("*.ng")) + [targets / "ref000.ngo", targets / "target.ngo"]

    externals = inputs / "bench-externals"
    bench.make_external_see_alsos(externals, 100, 300)
    run_tool(old_bin, "dbkc", ["*.txt"], externals)
    files += sorted(externals.glob("*.ngo"))

    generated = inputs / "bench-list"
    bench.make_interrupt_list(generated, (1 if quick else 4) * 1024 * 1024, seed=3)
    run_tool(old_bin, "ilcv", [], generated)
    build_guide(old_bin, generated, ["rb*.asc"], "zovo.lcf", switches=["/S"])
    files += sorted(generated.glob("*.ng"))

    broken = inputs / "damaged"
    broken.mkdir()
    for database, changed in [(guide / "guide.ng", 60), (manual / "dbkmake.ng", 30), (listing / "zovo.ng", 30),
                              (targets / "targets.ng", 20)]:
        if database.exists():
            files += damaged(database, broken, changed)

    corpus = ROOT / "tests" / "fuzz" / "corpus"
    files += sorted(p for p in corpus.rglob("*") if p.is_file())
    return [f for f in files if f.exists()]


def run_once(bin_dir, directory, source, arguments, before):
    directory.mkdir(parents=True)
    shutil.copyfile(source, directory / source.name)
    if before == "full":
        (directory / "out").mkdir()
        (directory / "out" / "kept.txt").write_bytes(b"kept\n")
    elif before == "full-site":
        (directory / "site").mkdir()
        (directory / "site" / "kept.txt").write_bytes(b"kept\n")
    command = [str(bin_dir / "dbkd")] + [source.name if a == "FILE" else a for a in arguments]
    result = subprocess.run(command, cwd=directory, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            stdin=subprocess.DEVNULL, timeout=600)
    return result.returncode, result.stdout, result.stderr, file_digests(directory)


def compare(job, builds, work):
    number, source, (name, arguments, before) = job
    seen = {}
    for build, bin_dir in builds.items():
        directory = work / "runs" / f"{number}-{build}"
        seen[build] = run_once(bin_dir, directory, source, arguments, before)
    old, new = seen["old"], seen["new"]
    differences = [what for what, k in [("exit code", 0), ("stdout", 1), ("stderr", 2), ("files", 3)]
                   if old[k] != new[k]]
    if differences and old[3] != new[3]:
        changed = [f for f in sorted(set(old[3]) | set(new[3])) if old[3].get(f) != new[3].get(f)]
        differences[-1] = "files " + ", ".join(changed[:5])
    if not differences:
        for build in builds:
            shutil.rmtree(work / "runs" / f"{number}-{build}", ignore_errors=True)
    return name, source, differences, len(new[3])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--old", required=True)
    parser.add_argument("--new", required=True)
    parser.add_argument("--work", default="out/same-dbkd")
    parser.add_argument("--only", default="", help="subcommands to run, by comma (info,dump,check,...)")
    parser.add_argument("--quick", action="store_true", help="smaller generated inputs")
    parser.add_argument("--jobs", type=int, default=4)
    args = parser.parse_args()
    builds = {"old": Path(args.old).resolve(), "new": Path(args.new).resolve()}
    work = Path(args.work).resolve()
    shutil.rmtree(work, ignore_errors=True)
    (work / "inputs").mkdir(parents=True)

    files = make_inputs(builds["old"], work / "inputs", args.quick)
    only = {s for s in args.only.split(",") if s}
    variants = [v for v in VARIANTS if not only or v[1][0] in only]
    jobs = [(n, source, variant) for n, (source, variant) in
            enumerate((s, v) for v in variants for s in files)]
    print(f"{len(files)} files, {len(variants)} variants, {len(jobs)} runs per build", flush=True)

    totals = {name: [0, 0] for name, _, _ in variants}
    differing = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for name, source, differences, _ in pool.map(lambda job: compare(job, builds, work), jobs):
            totals[name][0] += 1
            if differences:
                totals[name][1] += 1
                differing.append((name, source, differences))
    for name, (runs, different) in totals.items():
        print(f"{name:28} {runs:5} runs  {'same' if different == 0 else f'{different} DIFFERENT'}")
    for name, source, differences in differing[:20]:
        print(f"    {name}: {source.relative_to(work) if work in source.parents else source}: "
              f"{'; '.join(differences)}")
    print("every byte the same" if not differing else "outputs differ")
    return 0 if not differing else 1


if __name__ == "__main__":
    sys.exit(main())
