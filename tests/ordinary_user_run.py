#!/usr/bin/env python3
"""tools/ordinary-user, by which tools/test run as root runs the tests whose outcome depends on the
user again as an ordinary user: the command runs as an account made for it, at the clone's own
path, on a copy of the clone and its build that the account owns (the object files left out), also
where the clone lies in a folder that only root may enter; the clone stays as it was, the tool ends
with the command's status, and the account is gone afterwards. Ended by SIGTERM, or by SIGINT to its
process group as Ctrl-C sends it, while the account is made, while the copy is unpacked or while the
command runs, it ends with the signal's status and leaves nothing: no account, no process of it,
nothing in its temporary folder. Root's alone: it makes the account.

ordinary_user_run.py <source folder>"""

import os
import pwd
import queue
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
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


def make_clone(clone):
    """A clone with the tool, a tracked file, a new one, and build folders."""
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


def processes_of(uid):
    """The processes, zombies aside, whose real, effective or saved user is uid."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/status" % pid) as f:
                status = dict(line.split(":", 1) for line in f if ":" in line)
        except OSError:
            continue
        if str(uid) in status.get("Uid", "").split()[:3] and not status.get("State", "").strip().startswith("Z"):
            found.append(pid)
    return found


def remove_account(name, uid):
    """What a run left of its account: its processes ended, the account removed (bounded)."""
    for _ in range(50):
        if uid is not None:
            subprocess.run(["pkill", "-KILL", "-u", str(uid)])
        try:
            uid = pwd.getpwnam(name).pw_uid
        except KeyError:
            return
        if subprocess.run(["userdel", name], stderr=subprocess.DEVNULL).returncode == 0:
            return
        time.sleep(0.2)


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
            make_clone(clone)
            before = files(clone)
            kept = ["src/tracked.txt", "build/tests/suite", "build/tests"]
            modes = " ".join("%o" % (os.stat(os.path.join(clone, f)).st_mode & 0o7777) for f in kept)

            # By the clone's path, as the build names its files.
            script = ('set -e; id -un; id -u; pwd; cd "$1"; build/tests/suite; cat src/tracked.txt src/new.txt; '
                      'find src build build-asan 2>/dev/null | sort | tr "\\n" " "; echo; '
                      'stat -c %a ' + " ".join(kept) + ' | tr "\\n" " "; echo; '
                      'touch src/tracked.txt build/made && echo wrote; exit 3')
            # Run by a root whose mask lets no one else enter what it makes.
            r = subprocess.run([os.path.join(clone, "tools", "ordinary-user"), "sh", "-c", script, "sh", clone],
                               capture_output=True, text=True, timeout=120, umask=0o077)
            self.assertEqual(r.returncode, 3, r.stdout + r.stderr)
            name, uid, where, ran, tracked, new, found, copied, wrote = r.stdout.splitlines()
            self.assertNotEqual(uid, "0")
            self.assertEqual(where, clone)
            self.assertEqual((ran, tracked, new, wrote), ("suite ran", "tracked", "new", "wrote"))
            self.assertEqual(found.split(), ["build", "build/libs", "build/libs/libpart.a", "build/tests",
                                             "build/tests/suite", "src", "src/new.txt", "src/tracked.txt"])
            # The modes are the clone's, though root's mask would take bits off what the user unpacks.
            self.assertEqual(copied.strip(), modes)
            with self.assertRaises(KeyError, msg="the account " + name + " is left"):
                pwd.getpwnam(name)
            self.assertEqual(files(clone), before)

    def test_an_interrupted_run_leaves_nothing(self):
        # Each phase held at a known point by a stand-in first in PATH, which says "held" there and
        # gives the account's uid: useradd slow to start, or slow to return after the account is
        # made; the user's tar holding part of the archive (with a large file not yet added to git in
        # it) before it takes the rest; the command running.
        useradd, tar = shutil.which("useradd"), shutil.which("tar")
        slow_useradd = '#!/bin/sh\n%s%s "$@" || exit\nfor name; do :; done\necho "uid $(id -u "$name")" >&2\n%s'
        stand_ins = {
            "useradd, slow to start": {"useradd": slow_useradd % ("echo held >&2\nsleep 2\n", useradd, "")},
            "useradd, slow to return": {"useradd": slow_useradd % ("", useradd, "echo held >&2\nexec sleep 2\n")},
            "copy": {"tar": '#!/bin/bash\nif [[ " $* " != *" -x "* ]]; then exec %s "$@"; fi\n'
                            '{ head -c 1048576; echo "uid $(id -u)" >&2; echo held >&2; sleep 60; cat; } | %s "$@"\n'
                            % (tar, tar)},
            "command": {},
        }
        command = ["sh", "-c", 'echo "uid $(id -u)"; echo held; exec sleep 60']
        endings = [("SIGTERM to the tool", signal.SIGTERM, lambda p: os.kill(p.pid, signal.SIGTERM)),
                   ("SIGINT to its group, as Ctrl-C", signal.SIGINT, lambda p: os.killpg(p.pid, signal.SIGINT))]
        # Ctrl-C heard by the tool even where this test's parent ignores it, as a background job does.
        previous = signal.signal(signal.SIGINT, signal.default_int_handler)
        if previous is not None:
            self.addCleanup(signal.signal, signal.SIGINT, previous)
        for phase, programs in stand_ins.items():
            for ending, sig, send in endings:
                with self.subTest(phase=phase, ending=ending):
                    self.interrupt(programs, command, sig, send)

    def interrupt(self, programs, command, sig, send):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        os.chmod(scratch.name, 0o755)  # the stand-ins and the temporary folder within the user's reach
        clone, tmp, bin_dir = (os.path.join(scratch.name, n) for n in ("clone", "tmp", "bin"))
        make_clone(clone)
        os.mkdir(os.path.join(clone, "data"))
        with open(os.path.join(clone, "data", "large.bin"), "wb") as f:
            f.truncate(64 << 20)
        os.mkdir(tmp, 0o755)
        os.mkdir(bin_dir, 0o755)
        for program, text in programs.items():
            write(os.path.join(bin_dir, program), text, 0o755)
        env = dict(os.environ, TMPDIR=tmp, PATH=bin_dir + os.pathsep + os.environ["PATH"])
        # In a process group of its own, as a shell's foreground job.
        run = subprocess.Popen([os.path.join(clone, "tools", "ordinary-user")] + command, env=env, umask=0o077,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               text=True, start_new_session=True)
        name, said = "tambrel-run-%d" % run.pid, []

        def uid():
            given = [line.split()[1] for line in said if line.startswith("uid ")]
            return int(given[0]) if given else None

        def leave_nothing():  # whatever the run left, where the test fails
            try:
                os.killpg(run.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            run.wait(10)
            remove_account(name, uid())
            run.stdout.close()
        self.addCleanup(leave_nothing)

        lines = queue.Queue()

        def read():
            try:
                for line in run.stdout:
                    lines.put(line)
            except (OSError, ValueError):  # closed by leave_nothing
                pass
            lines.put("")
        threading.Thread(target=read, daemon=True).start()

        def take(until, seconds):
            """The output up to a line `until`, or to its end; False where that takes longer."""
            deadline = time.monotonic() + seconds
            while not said or said[-1] != until:
                try:
                    said.append(lines.get(timeout=max(0.0, deadline - time.monotonic())))
                except queue.Empty:
                    return False
                if not said[-1]:
                    break
            return True
        self.assertTrue(take("held\n", 60) and said[-1], "the run was not held within 60 s: " + "".join(said))
        send(run)
        status = run.wait(timeout=60)
        if not take("", 10):
            said.append("(the output still open 10 s after the run)")
        try:
            account = pwd.getpwnam(name).pw_name
        except KeyError:
            account = None
        # No uid where the account was never made (useradd interrupted before it).
        left = {"status": status, "account": account, "processes": processes_of(uid()) if uid() else [],
                "temporary folder": os.listdir(tmp)}
        self.assertEqual(left, {"status": 128 + sig, "account": None, "processes": [], "temporary folder": []},
                         "".join(said))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
