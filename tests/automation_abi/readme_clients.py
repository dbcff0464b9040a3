#!/usr/bin/env python3
"""The library's clients as its README gives them: the C and C++ clients it quotes are the files of
src/automation/examples, built and run with its own command lines; the Python example with a
display that nobody watches, and after the library was unregistered.

readme_clients.py <build folder> <tambrelink-regsvr> <libTambrelink.so>"""

import os
import re
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
README = os.path.join(ROOT, "src", "automation", "README.md")
EXAMPLES = os.path.join(ROOT, "src", "automation", "examples")
PYTHON_EXAMPLE = os.path.join(ROOT, "tests", "automation_abi", "tambrex_client.py")
BUILD, REGSVR, LIBRARY = (os.path.abspath(a) for a in sys.argv[1:4])


def readme_text():
    with open(README, encoding="utf-8") as f:
        return f.read()


def command_lines(text, pattern):
    """The README's indented command lines that match pattern."""
    return [line[4:] for line in text.splitlines() if line.startswith("    ") and re.match(pattern, line[4:])]


class ReadmeClients(unittest.TestCase):
    def test_readme_quotes_each_example_whole(self):
        quoted = re.findall(r"^```(?:c|cpp)\n(.*?)^```$", readme_text(), re.S | re.M)
        files = {}
        for name in os.listdir(EXAMPLES):
            with open(os.path.join(EXAMPLES, name), encoding="utf-8") as f:
                files[f.read()] = name
        # Each block named by the file it equals, or by its first line where it equals none.
        self.assertEqual(sorted(files.get(q, "a block without its file: " + q.partition("\n")[0]) for q in quoted),
                         sorted(files.values()))

    def test_examples_build_and_run_as_written(self):
        text = readme_text()
        builds = command_lines(text, r"(cc|c\+\+) ")
        runs = command_lines(text, r"TAMBRELINK_INSTRUMENT=virtual build/")
        self.assertEqual(sorted(re.search(r"src/automation/examples/(\S+)", b).group(1) for b in builds),
                         sorted(os.listdir(EXAMPLES)), "one build line per example")
        self.assertEqual(len(runs), len(builds), "one run line per example")
        with tempfile.TemporaryDirectory() as work:
            # The checkout as the README sees it: its sources, tests and default build folder.
            for name in ("src", "tests"):
                os.symlink(os.path.join(ROOT, name), os.path.join(work, name))
            os.symlink(BUILD, os.path.join(work, "build"))
            for line in builds:
                with self.subTest(build=line):
                    r = subprocess.run(line, shell=True, cwd=work, capture_output=True, text=True)
                    self.assertEqual(r.returncode, 0, r.stderr)
            for line in runs:
                with self.subTest(run=line):
                    r = subprocess.run(line, shell=True, cwd=work, capture_output=True, text=True, timeout=120)
                    self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                    m = re.search(r"350000000,(\S+)", r.stdout)
                    self.assertTrue(m, r.stdout)
                    self.assertAlmostEqual(float(m.group(1)), -6.0, delta=0.1)
                    self.assertIn("error 0x800A000D, Type mismatch", r.stdout)
            # The Python example's lines, headless.
            for line in command_lines(text, r"TAMBRELINK_INSTRUMENT=virtual python3 "):
                with self.subTest(run=line):
                    r = subprocess.run(line, shell=True, cwd=work, capture_output=True, text=True, timeout=120)
                    self.assertEqual(r.returncode, 0, r.stdout + r.stderr)

    def test_python_example_needs_no_user_where_a_display_counts_as_reachable(self):
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        r = subprocess.run([sys.executable, PYTHON_EXAMPLE], env=env, capture_output=True, text=True, timeout=120)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)

    def test_python_example_says_the_library_is_not_registered(self):
        with tempfile.TemporaryDirectory() as work:
            env = dict(os.environ, TAMBRELINK_REGISTRY=os.path.join(work, "registry.ini"))
            for args in ([], ["-u"]):
                subprocess.run([REGSVR, *args, LIBRARY], env=env, check=True)
            r = subprocess.run([sys.executable, PYTHON_EXAMPLE], env=env, capture_output=True, text=True, timeout=120)
            self.assertEqual(r.returncode, 1)
            self.assertNotIn("Traceback", r.stderr)
            self.assertIn("Tambrelink.Tambrex is not registered in " + env["TAMBRELINK_REGISTRY"], r.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
