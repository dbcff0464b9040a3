#!/usr/bin/env python3
"""tools/deps for an ordinary user without sudo, on a machine that lacks every package and locale:
it ends saying what to run as root, naming each package, instead of failing on the missing sudo;
the README names the same.

deps_without_sudo.py <source folder>"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
DEPS = os.path.join(ROOT, "tools", "deps")


class DepsWithoutSudo(unittest.TestCase):
    def test_says_what_to_run_as_root(self):
        packages = subprocess.run([DEPS, "--list"], capture_output=True, text=True, check=True).stdout.split()
        # Run as root (as CI runs), it acts as the ordinary user 65534.
        user = [shutil.which("setpriv"), "--reuid=65534", "--regid=65534", "--clear-groups"] if os.geteuid() == 0 else []
        with tempfile.TemporaryDirectory() as bin_dir:
            os.chmod(bin_dir, 0o755)
            # Only these commands are found: no sudo, no package installed, no locale generated.
            for name in ("bash", "env", "id", "grep"):
                os.symlink(shutil.which(name), os.path.join(bin_dir, name))
            for name, body in (("dpkg-query", "exit 1"), ("locale", "echo C; echo POSIX")):
                with open(os.path.join(bin_dir, name), "w") as f:
                    f.write("#!/bin/sh\n" + body + "\n")
                os.chmod(os.path.join(bin_dir, name), 0o755)
            # A copy the user may read wherever the checkout is.
            deps = shutil.copy(DEPS, os.path.join(bin_dir, "deps"))
            r = subprocess.run(user + [deps], env={"PATH": bin_dir}, capture_output=True, text=True, timeout=60)
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertNotIn("sudo: ", r.stderr)
        lines = r.stderr.splitlines()
        self.assertIn("  apt-get update && apt-get install -y --no-install-recommends " + " ".join(packages), lines)
        for locale in ("de_DE", "tr_TR"):
            self.assertIn("  localedef -i %s -f UTF-8 %s.UTF-8" % (locale, locale), lines)

    def test_the_readme_names_the_same(self):
        packages = subprocess.run([DEPS, "--list"], capture_output=True, text=True, check=True).stdout.split()
        with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
            lines = f.read().splitlines()
        self.assertIn("    apt-get update && apt-get install -y --no-install-recommends " + " ".join(packages), lines)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
