#!/usr/bin/env python3
"""tools/deps for an ordinary user who cannot gain root (no sudo, or a sudo that refuses them), on
a machine that lacks every package and locale: it ends saying what to run as root, naming each
package, instead of failing on sudo; for a sudoer whose password sudo did not get (mistyped, none
given at the prompt, or no terminal to ask on) it says which and to run it again; on a machine
without dpkg-query or apt-get it says in one line that it needs a Debian-family system. The README
names the same packages.

deps_without_sudo.py <source folder>"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
DEPS = os.path.join(ROOT, "tools", "deps")

# Commands that must not run: they say so, so that the output shows it.
NEVER = "echo \"$0 ran\" >&2; exit 1"
# Debian's sudo for a user outside the sudo group.
REFUSING_SUDO = "echo \"[sudo] password for nobody: \" >&2; echo \"nobody is not in the sudoers file.\" >&2; exit 1"
DEBIAN = {"dpkg-query": "exit 1", "apt-get": NEVER}
# Debian's sudo refusing in its other words, and failing for a sudoer who mistyped the password
# three times or who has no terminal for sudo to ask on.
MAY_NOT_SUDO = "echo \"Sorry, user nobody may not run sudo on host.\" >&2; exit 1"
MISTYPED_SUDO = ("echo \"Sorry, try again.\" >&2; echo \"Sorry, try again.\" >&2; "
                 "echo \"sudo: 3 incorrect password attempts\" >&2; exit 1")
NO_TERMINAL_SUDO = ("echo \"sudo: a terminal is required to read the password; either use the -S option to read "
                    "from standard input or configure an askpass helper\" >&2; "
                    "echo \"sudo: a password is required\" >&2; exit 1")
# Ctrl-D at the password prompt on a terminal: Debian 12's sudo, and a newer one.
NO_PASSWORD_SUDO = "echo \"[sudo] password for nobody: \" >&2; echo \"sudo: a password is required\" >&2; exit 1"
NO_PASSWORD_NEWER_SUDO = ("echo \"[sudo] password for nobody: \" >&2; echo \"sudo: no password was provided\" >&2; "
                          "echo \"sudo: a password is required\" >&2; exit 1")


def packages():
    return subprocess.run([DEPS, "--list"], capture_output=True, text=True, check=True).stdout.split()


def run_deps(commands):
    """tools/deps as the ordinary user 65534 (the test runs as root in CI) with only these commands
    found besides a shell and a few tools: a name and its shell script. No locale is generated."""
    user = [shutil.which("setpriv"), "--reuid=65534", "--regid=65534", "--clear-groups"] if os.geteuid() == 0 else []
    with tempfile.TemporaryDirectory() as bin_dir:
        os.chmod(bin_dir, 0o755)
        for name in ("bash", "env", "id", "grep"):
            os.symlink(shutil.which(name), os.path.join(bin_dir, name))
        for name, body in dict(commands, locale="echo C; echo POSIX").items():
            with open(os.path.join(bin_dir, name), "w") as f:
                f.write("#!/bin/sh\n" + body + "\n")
            os.chmod(os.path.join(bin_dir, name), 0o755)
        # A copy the user may read wherever the checkout is.
        deps = shutil.copy(DEPS, os.path.join(bin_dir, "deps"))
        return subprocess.run(user + [deps], env={"PATH": bin_dir}, stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, timeout=60)


class DepsWithoutSudo(unittest.TestCase):
    def test_says_what_to_run_as_root(self):
        cases = {"no sudo": DEBIAN, "a sudo that refuses the user": dict(DEBIAN, sudo=REFUSING_SUDO),
                 "a sudo that says the user may not run it": dict(DEBIAN, sudo=MAY_NOT_SUDO)}
        for what, commands in cases.items():
            with self.subTest(what):
                r = run_deps(commands)
                self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
                self.assertNotIn(" ran", r.stderr)
                if "sudo" not in commands:
                    self.assertNotIn("sudo: ", r.stderr)
                lines = r.stderr.splitlines()
                self.assertIn("  apt-get update && apt-get install -y --no-install-recommends " + " ".join(packages()),
                              lines)
                for locale in ("de_DE", "tr_TR"):
                    self.assertIn("  localedef -i %s -f UTF-8 %s.UTF-8" % (locale, locale), lines)
                self.assertEqual(lines[-1], "then this command again.")

    def test_a_password_sudo_did_not_get_asks_to_run_again(self):
        cases = {"mistyped three times": (MISTYPED_SUDO, "sudo: 3 incorrect password attempts",
                                          "sudo did not get this user's password. Run this command again"),
                 "no terminal": (NO_TERMINAL_SUDO, "sudo: a password is required",
                                 "sudo had no terminal to ask for this user's password on. Run this command again"),
                 "Ctrl-D at the prompt": (NO_PASSWORD_SUDO, "sudo: a password is required",
                                          "sudo was given no password for this user. Run this command again"),
                 "Ctrl-D at a newer sudo's prompt": (NO_PASSWORD_NEWER_SUDO, "sudo: no password was provided",
                                                     "sudo was given no password for this user. Run this command again")}
        for what, (sudo, said, told) in cases.items():
            with self.subTest(what):
                r = run_deps(dict(DEBIAN, sudo=sudo))
                self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
                self.assertNotIn(" ran", r.stderr)
                lines = r.stderr.splitlines()
                # sudo's own words once, then what to do; no root lines, which a sudoer does not need.
                self.assertEqual(lines.count(said), 1, r.stderr)
                self.assertTrue(lines[-1].startswith(told), r.stderr)
                self.assertNotIn("apt-get install", r.stderr)
                self.assertNotIn("does not let this user", r.stderr)

    def test_says_in_one_line_that_it_needs_debian(self):
        cases = {"no dpkg-query": {"apt-get": NEVER, "sudo": NEVER},
                 "no apt-get": {"dpkg-query": "exit 1", "sudo": NEVER},
                 "neither": {"sudo": NEVER}}
        for what, commands in cases.items():
            with self.subTest(what):
                r = run_deps(commands)
                self.assertNotEqual(r.returncode, 0)
                self.assertEqual(r.stdout, "")
                self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
                self.assertIn("Debian-family system", r.stderr)

    def test_the_readme_names_the_same(self):
        with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
            lines = f.read().splitlines()
        self.assertIn("    apt-get update && apt-get install -y --no-install-recommends " + " ".join(packages()), lines)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
