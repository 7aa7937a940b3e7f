#!/usr/bin/env python3
"""Measures what a cold build of everything costs, in CPU time per object.

Configures a fresh build folder (library, module, tests, benchmarks; the same
options as scripts/build.sh), builds it with the compiler cache disabled and
this script as the compiler and linker launcher, and reports CPU-seconds
(user + system of the compiler and linker processes) per 1,000 lines of C++
(.cpp and .hpp under src, python/src, tests/cpp and bench), in total and per
component, with the most expensive objects. CPU time rather than wall time,
because other builds share the machine.

    scripts/build_cost.py [--jobs N] [--build-dir DIR] [--top N] [--keep]
    scripts/build_cost.py --report LOG      # report an earlier run's log again

The log has one line per compile or link: "<kind> <seconds> <path>".
"""
import argparse
import collections
import fcntl
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
LINE_ROOTS = ["src", "python/src", "tests/cpp", "bench"]


# ---- launcher mode: run one compile or link and log its CPU time ------------


def launch(log, command):
    pid = os.fork()
    if pid == 0:
        try:
            os.execvp(command[0], command)
        finally:
            os._exit(127)
    _, status, usage = os.wait4(pid, 0)
    seconds = usage.ru_utime + usage.ru_stime
    if "-c" in command:
        kind, what = "compile", command[command.index("-c") + 1]
    else:
        kind = "link"
        what = command[command.index("-o") + 1] if "-o" in command else command[-1]
    with open(log, "a") as out:
        fcntl.flock(out, fcntl.LOCK_EX)
        out.write(f"{kind} {seconds:.3f} {os.path.abspath(what)}\n")
    return os.waitstatus_to_exitcode(status)


# ---- measuring ------------------------------------------------------------------


def component_of(path):
    """The component a source file belongs to, named by its folder."""
    if "cmake_pch" in str(path) or "pch_owner" in str(path):
        return "precompiled headers"
    try:
        rel = pathlib.Path(path).resolve().relative_to(ROOT)
    except ValueError:
        return "generated"
    parts = rel.parts
    if parts[0] == "build" and "Unity" in parts and "CMakeFiles" in parts:
        # A unity source counts with the files it includes, which lie in the
        # source folder its build folder mirrors (build/<folder>/<source
        # folder>/CMakeFiles/<target>.dir/Unity/...). Read from the path, so
        # that a log reports the same after its build folder is gone.
        source_folder = parts[2:parts.index("CMakeFiles")]
        if source_folder:
            return component_of(ROOT.joinpath(*source_folder, "unity.cpp"))
    if parts[0] == "build" or len(parts) < 2:
        return "generated"
    if parts[0] == "src":
        return "/".join(parts[:3]) if parts[1] == "core" and len(parts) > 3 else "/".join(parts[:2])
    if parts[0] == "python":
        return "python/src"
    if parts[0] == "tests":
        return "tests/cpp/" + parts[2] if len(parts) > 3 else "tests/cpp"
    if parts[0] == "bench":
        return "bench"
    return "other"


def line_counts():
    lines = collections.Counter()
    for root in LINE_ROOTS:
        for path in (ROOT / root).rglob("*"):
            if path.suffix in (".cpp", ".hpp") and path.is_file():
                with open(path, "rb") as f:
                    lines[component_of(path)] += f.read().count(b"\n")
    return lines


def read_log(log):
    """The records of a log; an object built again counts with its last build."""
    records = {}
    for number, line in enumerate(pathlib.Path(log).read_text().splitlines()):
        kind, seconds, what = line.split(" ", 2)
        # One source builds every set of precompiled headers: each counts.
        key = (kind, what, number if "pch_owner" in what else 0)
        records[key] = (kind, float(seconds), what)
    return list(records.values())


def rel(path):
    try:
        return str(pathlib.Path(path).relative_to(ROOT))
    except ValueError:
        return pathlib.Path(path).name


def report(log, top):
    records = read_log(log)
    lines = line_counts()
    total_lines = sum(lines.values())
    compile_cpu = collections.Counter()
    objects = collections.Counter()
    for kind, seconds, what in records:
        if kind == "compile":
            compile_cpu[component_of(what)] += seconds
            objects[component_of(what)] += 1
    link_cpu = sum(s for k, s, _ in records if k == "link")
    compiled = sum(compile_cpu.values())
    total = compiled + link_cpu

    print(f"lines of C++: {total_lines}")
    print(f"compile: {compiled:.0f} CPU-s in {sum(objects.values())} objects; "
          f"link: {link_cpu:.0f} CPU-s in {sum(1 for k, *_ in records if k == 'link')} links")
    print(f"total: {total:.0f} CPU-s = {total / 60:.1f} CPU-min = "
          f"{1000 * total / total_lines:.2f} CPU-s per 1,000 lines "
          f"({1000 * compiled / total_lines:.2f} compiling only)")
    print()
    print(f"{'component':<28}{'lines':>8}{'objects':>9}{'CPU-s':>9}{'s/kline':>9}{'s/object':>10}")
    for name in sorted(set(lines) | set(compile_cpu)):
        n, cpu, count = lines[name], compile_cpu[name], objects[name]
        per_line = f"{1000 * cpu / n:.2f}" if n else "-"
        per_object = f"{cpu / count:.2f}" if count else "-"
        print(f"{name:<28}{n:>8}{count:>9}{cpu:>9.1f}{per_line:>9}{per_object:>10}")
    print()
    print(f"top {top} objects:")
    ranked = sorted((r for r in records if r[0] == "compile"), key=lambda r: -r[1])
    for _, seconds, what in ranked[:top]:
        print(f"  {seconds:7.2f}  {rel(what)}")
    if link_cpu:
        print("top links:")
        for _, seconds, what in sorted((r for r in records if r[0] == "link"),
                                       key=lambda r: -r[1])[:5]:
            print(f"  {seconds:7.2f}  {rel(what)}")


def measure(args):
    build = pathlib.Path(args.build_dir or tempfile.mkdtemp(prefix="cost.", dir=ROOT / "build"))
    build = build.resolve()
    if build.exists():
        shutil.rmtree(build)
    build.mkdir(parents=True)
    log = build / "build_cost.log"
    launcher = f"{sys.executable};{pathlib.Path(__file__).resolve()};--record;{log};--"
    venv_python = ROOT / ".venv" / "bin" / "python"
    env = dict(os.environ, CCACHE_DISABLE="1")
    subprocess.run(
        ["cmake", "-S", str(ROOT), "-B", str(build), "-G", "Ninja",
         "-DCMAKE_BUILD_TYPE=Release", "-DTARVEX_BUILD_TESTS=ON", "-DTARVEX_BUILD_BENCH=ON",
         "-DTARVEX_SANITIZE=OFF", f"-DPython_EXECUTABLE={venv_python}",
         f"-DCMAKE_C_COMPILER_LAUNCHER={launcher}", f"-DCMAKE_CXX_COMPILER_LAUNCHER={launcher}",
         f"-DCMAKE_CXX_LINKER_LAUNCHER={launcher}"],
        env=env, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(build), "-j", str(args.jobs)], env=env, check=True,
                   stdout=subprocess.DEVNULL)
    report(log, args.top)
    if args.keep:
        print(f"\nbuild folder kept: {build} (log: {log})")
    else:
        keep = ROOT / "build" / "build_cost.log"
        shutil.copy(log, keep)
        shutil.rmtree(build)
        print(f"\nlog: {keep}")


def main():
    if len(sys.argv) > 3 and sys.argv[1] == "--record":
        sys.exit(launch(sys.argv[2], sys.argv[4:]))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--jobs", type=int, default=int(os.environ.get("TARVEX_JOBS", "4")))
    parser.add_argument("--build-dir")
    parser.add_argument("--top", type=int, default=25)
    parser.add_argument("--keep", action="store_true", help="keep the build folder")
    parser.add_argument("--report", metavar="LOG", help="only report an earlier log")
    args = parser.parse_args()
    if args.report:
        report(args.report, args.top)
    else:
        measure(args)


if __name__ == "__main__":
    main()
