#!/usr/bin/env python3
"""tools/run starts the program in the documents folder, never in the checkout: Qt's printer dialog
proposes "Print to File (PDF)" in the folder the program was started from, so a print accepted as
proposed would land in the source tree. Run in a checkout of its own, with tools/run and this
build's demo-data tool, and stand-ins for the rest (tools/deps, cmake and the program, which writes
down where it was started, the documents folder it takes from there by the program's own rule, and
its arguments): the demo data is installed, the program started in the documents folder with the
arguments given, also where TAMBREL_DOCS_DIR names it relative to the folder tools/run was run from,
and nothing written into the checkout.

run_tool.py <source folder> <demo_support program>"""

import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

SOURCE, DEMO_SUPPORT = (os.path.abspath(a) for a in sys.argv[1:3])


def executable(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)


def tree(folder):
    return sorted(os.path.relpath(os.path.join(d, n), folder) for d, ds, fs in os.walk(folder) for n in ds + fs)


class RunTool(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory(prefix="tambrel-run-tool-")
        self.addCleanup(scratch.cleanup)
        self.base = os.path.realpath(scratch.name)
        self.checkout = os.path.join(self.base, "checkout")
        for name in ("run", "ccache-env"):
            os.makedirs(os.path.join(self.checkout, "tools"), exist_ok=True)
            shutil.copy2(os.path.join(SOURCE, "tools", name), os.path.join(self.checkout, "tools", name))
        executable(os.path.join(self.checkout, "tools", "deps"), "#!/bin/sh\nexit 0\n")
        tool = os.path.join(self.checkout, "build", "tools", "demo_support", "demo_support")
        os.makedirs(os.path.dirname(tool))
        os.symlink(DEMO_SUPPORT, tool)
        os.makedirs(os.path.join(self.checkout, "build", "support"))
        with open(os.path.join(self.checkout, "build", "support", "DefCal1.cal"), "w", encoding="utf-8") as f:
            f.write("cal\n")
        self.record = os.path.join(self.base, "started")
        executable(os.path.join(self.checkout, "build", "src", "Tambrel"),
                   '#!/bin/sh\npwd -P > "%s"\n"%s" --docs-folder >> "%s"\nprintf "%%s\\n" "$@" >> "%s"\n'
                   % (self.record, DEMO_SUPPORT, self.record, self.record))
        bin_dir = os.path.join(self.base, "bin")
        executable(os.path.join(bin_dir, "cmake"), "#!/bin/sh\nexit 0\n")
        self.home = os.path.join(self.base, "home")
        os.mkdir(self.home)
        self.env = {k: v for k, v in os.environ.items() if k not in ("XDG_CONFIG_HOME", "TAMBREL_DOCS_DIR")}
        self.env.update(HOME=self.home, PATH=bin_dir + os.pathsep + os.environ["PATH"],
                        CCACHE_DIR=os.path.join(self.base, "ccache"))

    def run_tool(self, env):
        before = tree(self.checkout)
        # From another folder, as a user runs it by its path.
        run = subprocess.run([os.path.join(self.checkout, "tools", "run"), "-x", "two words"], cwd=self.home,
                             env=env, capture_output=True, text=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(tree(self.checkout), before, "written into the checkout")
        with open(self.record, encoding="utf-8") as f:
            return f.read().splitlines()

    def test_the_program_starts_in_the_documents_folder(self):
        cases = [("a newcomer's account", {}, os.path.join(self.home, "Documents", "GT58-72-61")),
                 ("TAMBREL_DOCS_DIR", {"TAMBREL_DOCS_DIR": os.path.join(self.base, "docs")},
                  os.path.join(self.base, "docs")),
                 # Relative to the folder tools/run is run from, which the program does not start in.
                 ("a relative TAMBREL_DOCS_DIR", {"TAMBREL_DOCS_DIR": "mine/docs"},
                  os.path.join(self.home, "mine", "docs"))]
        for what, extra, docs in cases:
            with self.subTest(what):
                started = self.run_tool(dict(self.env, **extra))
                self.assertEqual(started, [docs, docs + "/", "-x", "two words"])
                with open(os.path.join(docs, "Support", "DefCal1.cal"), encoding="utf-8") as f:
                    self.assertEqual(f.read(), "cal\n")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
