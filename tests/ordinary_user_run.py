#!/usr/bin/env python3
"""tools/ordinary-user, by which tools/test run as root runs the tests whose outcome depends on the
user again as an ordinary user: the command runs as an account made for it, at the clone's own
path, on a copy of the clone and its build that the account owns (the object files left out), also
where the clone lies in a folder that only root may enter; the clone stays as it was, the tool ends
with the command's status, and the account is gone afterwards. Root's alone: it makes the account.

ordinary_user_run.py <source folder>"""

import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
TOOL = os.path.join(ROOT, "tools", "ordinary-user")


def files(folder):
    """Each file below folder but git's own, with its owner and modification time."""
    found = {}
    for d, dirs, names in os.walk(folder):
        dirs[:] = [n for n in dirs if n != ".git"]
        for n in names:
            st = os.lstat(os.path.join(d, n))
            found[os.path.relpath(os.path.join(d, n), folder)] = (st.st_uid, st.st_mtime_ns)
    return found


def write(path, text, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, mode)


class OrdinaryUserRun(unittest.TestCase):
    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("only root may make the account that tools/ordinary-user acts as")
        if shutil.which("git") is None:
            self.skipTest("no git here to list the clone's files")

    def test_the_command_runs_as_an_ordinary_user_on_a_copy_of_its_own(self):
        # A clone in a home that only root may enter, with a build folder and a file not yet added.
        with tempfile.TemporaryDirectory() as home:
            os.chmod(home, 0o700)
            clone = os.path.join(home, "work", "clone")
            os.makedirs(os.path.join(clone, "tools"))
            shutil.copy(TOOL, os.path.join(clone, "tools", "ordinary-user"))
            write(os.path.join(clone, ".gitignore"), "/build*/\n")
            write(os.path.join(clone, "src", "tracked.txt"), "tracked\n")
            subprocess.run(["git", "init", "-q", clone], check=True)
            subprocess.run(["git", "-C", clone, "add", "src/tracked.txt"], check=True)
            write(os.path.join(clone, "src", "new.txt"), "new\n")
            write(os.path.join(clone, "build", "tests", "suite"), "#!/bin/sh\necho suite ran\n", 0o755)
            write(os.path.join(clone, "build", "libs", "libpart.a"), "archive")
            write(os.path.join(clone, "build", "libs", "part.o"), "object")
            write(os.path.join(clone, "build-asan", "other"), "another build")
            before = files(clone)

            # By the clone's path, as the build names its files.
            script = ('set -e; id -un; id -u; pwd; cd "$1"; build/tests/suite; cat src/tracked.txt src/new.txt; '
                      'find src build build-asan 2>/dev/null | sort | tr "\\n" " "; echo; '
                      'touch src/tracked.txt build/made && echo wrote; exit 3')
            # Run by a root whose mask lets no one else enter what it makes.
            r = subprocess.run([os.path.join(clone, "tools", "ordinary-user"), "sh", "-c", script, "sh", clone],
                               capture_output=True, text=True, timeout=120, umask=0o077)
            self.assertEqual(r.returncode, 3, r.stdout + r.stderr)
            name, uid, where, ran, tracked, new, found, wrote = r.stdout.splitlines()
            self.assertNotEqual(uid, "0")
            self.assertEqual(where, clone)
            self.assertEqual((ran, tracked, new, wrote), ("suite ran", "tracked", "new", "wrote"))
            self.assertEqual(found.split(), ["build", "build/libs", "build/libs/libpart.a", "build/tests",
                                             "build/tests/suite", "src", "src/new.txt", "src/tracked.txt"])
            with self.assertRaises(KeyError, msg="the account " + name + " is left"):
                pwd.getpwnam(name)
            self.assertEqual(files(clone), before)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
