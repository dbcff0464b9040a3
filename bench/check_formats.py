#!/usr/bin/env python3
"""Every bench program runs whole in each output format of the benchmark library: shown on the
terminal and written to a file, as console text, JSON and CSV, each benchmark once (no timing is
looked at). A program reports each benchmark it lists, once, in each format, and leaves nothing in
its temporary folder.

check_formats.py <bench program>..."""

import concurrent.futures
import csv
import io
import json
import os
import subprocess
import sys
import tempfile

# Two runs a program cover the three formats both on the terminal and in a file.
RUNS = [("csv", "console"), ("json", "csv")]


def listed(program):
    out = subprocess.run([program, "--benchmark_list_tests"], capture_output=True, text=True, timeout=120)
    if out.returncode != 0:
        return None, "--benchmark_list_tests ended with %d: %s" % (out.returncode, out.stderr.strip())
    return [line for line in out.stdout.splitlines() if line], None


def names_in(fmt, text):
    """The benchmarks a report in `fmt` holds, in order, or raises on a report malformed."""
    if fmt == "json":
        runs = json.loads(text)["benchmarks"]
        failed = [r["name"] for r in runs if r.get("error_occurred")]
        if failed:
            raise ValueError("failed: " + ", ".join(failed))
        return [r["name"] for r in runs]
    if fmt == "csv":
        # Written to a file, the report has the machine's context before its header.
        lines = text.splitlines(keepends=True)
        header = next((i for i, line in enumerate(lines) if line.startswith("name,")), None)
        if header is None:
            raise ValueError("no CSV header")
        rows = list(csv.reader(io.StringIO("".join(lines[header:]))))
        short = [r[0] for r in rows[1:] if len(r) != len(rows[0])]
        if short:
            raise ValueError("rows without every column: " + ", ".join(short))
        return [r[0] for r in rows[1:]]
    # console: a row a benchmark, below the header's dashes
    lines = text.splitlines()
    dashes = [i for i, line in enumerate(lines) if line.startswith("---")]
    if len(dashes) < 2:
        raise ValueError("no console table")
    return [line.split()[0] for line in lines[dashes[1] + 1:] if line.strip()]


def check(program):
    """The failures of one program, as lines."""
    name = os.path.basename(program)
    want, why = listed(program)
    if why:
        return ["%s: %s" % (name, why)]
    failures = []
    for shown, written in RUNS:
        with tempfile.TemporaryDirectory(prefix="tambrel-bench-formats-") as scratch:
            tmp, runtime = os.path.join(scratch, "tmp"), os.path.join(scratch, "runtime")
            os.mkdir(tmp)
            os.mkdir(runtime, 0o700)
            out = os.path.join(scratch, "report")
            env = dict(os.environ, TMPDIR=tmp, XDG_RUNTIME_DIR=runtime)
            run = subprocess.run([program, "--benchmark_min_time=0", "--benchmark_format=" + shown,
                                  "--benchmark_out=" + out, "--benchmark_out_format=" + written],
                                 capture_output=True, text=True, env=env, timeout=300)
            what = "%s, %s shown, %s written" % (name, shown, written)
            if run.returncode != 0:
                tail = run.stderr.strip().splitlines()[-1:] or [""]
                failures.append("%s: ended with %d: %s" % (what, run.returncode, tail[0]))
                continue
            with open(out, encoding="utf-8") as f:
                reports = [(shown, run.stdout, "shown"), (written, f.read(), "written")]
            for fmt, text, where in reports:
                try:
                    got = names_in(fmt, text)
                except (ValueError, KeyError, json.JSONDecodeError) as e:
                    failures.append("%s: the %s report %s: %s" % (what, fmt, where, e))
                    continue
                if got != want:
                    failures.append("%s: the %s report %s holds %s, not %s" % (what, fmt, where, got, want))
            left = os.listdir(tmp)
            if left:
                failures.append("%s: left in its temporary folder: %s" % (what, ", ".join(sorted(left))))
    return failures


def main():
    programs = sys.argv[1:]
    if not programs:
        print(__doc__)
        return 2
    # A few at once: only that each runs whole is looked at, never how fast.
    with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
        failures = [line for lines in pool.map(check, programs) for line in lines]
    for line in failures:
        print(line)
    print("%d programs, %d failures" % (len(programs), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
