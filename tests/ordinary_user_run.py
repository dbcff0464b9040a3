#!/usr/bin/env python3
"""tools/ordinary-user, by which tools/test run as root runs the tests whose outcome depends on the
user again as an ordinary user: the command runs as an account made for it, at the clone's own
path, on a copy of the clone and its build that the account owns (the object files left out), also
where the clone lies in a folder that only root may enter, in the temporary folder (which the run
makes its own) or elsewhere; the clone stays as it was, the tool ends with the command's status,
and the account is gone afterwards. What the account makes outside the copy wherever it may (a file
in each folder it may write, System V and POSIX IPC objects, keys in its uid's keyrings) is gone
after the run, and the next run's account sees none of it. Ended by SIGTERM, or by SIGINT to its
process group as Ctrl-C sends it, before its first command's output is read, while the account is
made, while the copy is unpacked or while the command runs, it ends with the signal's status, the
command gets the signal, nothing is said but by the stand-ins, the command and runuser (also where
SIGPIPE is left ignored), and it leaves nothing: no account, no process of it, nothing in its
temporary folder. Root's alone: it makes the account.

ordinary_user_run.py <source folder>"""

import ctypes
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


# Run as the account of a run, TRACES leave|look NAME KEY CLONE [FILE...]. "leave" leaves a trace
# named NAME in each place outside the copy that it may write or make things in: a file in every
# folder it may write (not those below one, found by a walk of the machine but for /proc and the
# copy) and a folder in /tmp; System V shared memory, a message queue and a semaphore set of key
# KEY; a POSIX message queue; a key in its user, user session and persistent keyrings. It prints its
# uid, each folder written, each file outside the copy it may write (none expected), and each key's
# id. "look", run as that uid, prints what it sees of those traces (the files named).
TRACES = r"""
import ctypes, os, subprocess, sys
mode, name, key, clone = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
libc = ctypes.CDLL(None, use_errno=True)
keys = ctypes.CDLL("libkeyutils.so.1", use_errno=True)
IPC_CREAT = 0o1000
PROCESS, USER, USER_SESSION = -2, -4, -5


def made(result):
    if result < 0:
        raise OSError(ctypes.get_errno(), os.strerror(ctypes.get_errno()))


print("uid", os.getuid())
if mode == "leave":
    found = subprocess.run(["find", "/", "(", "-path", "/proc", "-o", "-path", clone, ")", "-prune",
                            "-o", "-type", "d", "-writable", "-print", "-prune",
                            "-o", "-type", "f", "-writable", "-printf", "file %p\n"],
                           capture_output=True, text=True).stdout.splitlines()
    for line in found:
        if line.startswith("file "):
            print("writable", line[5:])
            continue
        os.close(os.open(os.path.join(line, name), os.O_CREAT | os.O_WRONLY, 0o600))  # a queue in /dev/mqueue
        print("wrote", line)
    os.mkdir("/tmp/%s.d" % name)
    open("/tmp/%s.d/file" % name, "w").close()
    made(libc.shmget(key, 4096, IPC_CREAT | 0o600))
    made(libc.msgget(key, IPC_CREAT | 0o600))
    made(libc.semget(key, 1, IPC_CREAT | 0o600))
    made(libc.mq_open(("/" + name).encode(), os.O_CREAT | os.O_RDWR, 0o600, None))
    # Each made in the process's own keyring, which it holds, so as to let its uid remove it, then
    # linked into the user, user session and persistent keyrings (where the kernel keeps those).
    persistent = keys.keyctl_get_persistent(-1, USER)
    for number, ring in enumerate((USER, USER_SESSION) + ((persistent,) if persistent >= 0 else ())):
        made_key = keys.add_key(b"user", ("%s.%d" % (name, number)).encode(), b"left", 4, PROCESS)
        made(made_key)
        made(keys.keyctl_setperm(made_key, 0x3F3F0000))
        made(keys.keyctl_link(made_key, ring))
        print("key", made_key)
else:
    for path in sys.argv[5:] + ["/tmp/%s.d" % name]:
        if os.path.lexists(path):
            print("sees", path)
    for kind in "shm", "msg", "sem":
        with open("/proc/sysvipc/" + kind) as f:
            if any(int(line.split()[0]) == key for line in list(f)[1:]):
                print("sees System V", kind)
    if libc.mq_open(("/" + name).encode(), os.O_RDONLY) >= 0:
        print("sees the POSIX message queue")
    with open("/proc/keys") as f:
        print("".join("sees key " + line for line in f if name in line), end="")
"""


def remove_traces(name, key, uid, folders, keys):
    """What a run left of TRACES' "leave", each by its name, key or id."""
    for folder in folders:
        if os.path.lexists(os.path.join(folder, name)):
            os.remove(os.path.join(folder, name))
    if os.path.lexists("/tmp/%s.d" % name):
        os.remove("/tmp/%s.d/file" % name)
        os.rmdir("/tmp/%s.d" % name)
    for option in "-M", "-Q", "-S":
        subprocess.run(["ipcrm", option, str(key)], stderr=subprocess.DEVNULL)
    ctypes.CDLL(None).mq_unlink(("/" + name).encode())
    for made in keys:
        subprocess.run(["setpriv", "--reuid=%d" % uid, "--regid=%d" % uid, "--clear-groups", "keyctl", "invalidate",
                        made], stderr=subprocess.DEVNULL)


class OrdinaryUserRun(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("only root may make the account that tools/ordinary-user acts as")
        if shutil.which("git") is None:
            self.skipTest("no git here to list the clone's files")

    def test_the_command_runs_as_an_ordinary_user_on_a_copy_of_its_own(self):
        # A clone in a home that only root may enter, with a build folder and a file not yet added:
        # in the temporary folder, which the run makes its own, and elsewhere (the working folder, a
        # build's under ctest), where the way to it is opened.
        for place, where in (("the temporary folder", None), ("the working folder", os.getcwd())):
            with self.subTest(place=place):
                self.run_as_an_ordinary_user(where)

    def run_as_an_ordinary_user(self, folder):
        with tempfile.TemporaryDirectory(dir=folder) as home:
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

    def test_a_run_leaves_nothing_outside_the_copy(self):
        # A run that leaves traces wherever an account may write outside the copy, then the next
        # run, whose account is likely given the same uid.
        name, key = "tambrel-left-%d" % os.getpid(), 0x7A6B0000 + os.getpid() % 0x10000
        with tempfile.TemporaryDirectory() as scratch:
            os.chmod(scratch, 0o755)
            clone = os.path.join(scratch, "clone")
            make_clone(clone)

            def run(*args):
                return subprocess.run([os.path.join(clone, "tools", "ordinary-user"), sys.executable, "-c", TRACES,
                                       *args], capture_output=True, text=True, timeout=300)
            first = run("leave", name, str(key), clone)
            said = [line.split(" ", 1) for line in first.stdout.splitlines()]
            self.assertIn("uid", dict(said), first.stdout + first.stderr)  # nothing made before it says
            uid = int(dict(said)["uid"])
            wrote = [value for what, value in said if what == "wrote"]
            self.addCleanup(remove_traces, name, key, uid, wrote, [value for what, value in said if what == "key"])
            self.assertEqual(first.returncode, 0, first.stdout + first.stderr)
            self.assertNotEqual(uid, 0)
            self.assertEqual([value for what, value in said if what == "writable"], [],
                             "files outside the copy that the account may write")
            self.assertLessEqual({"/tmp", "/var/tmp", "/dev/shm"}, set(wrote))
            # Looked for here, as the first run's uid (which alone sees its keys), and by the next run.
            look = ["look", name, str(key), clone] + [os.path.join(f, name) for f in wrote]
            outside = subprocess.run(["setpriv", "--reuid=%d" % uid, "--regid=%d" % uid, "--clear-groups",
                                      sys.executable, "-c", TRACES, *look], capture_output=True, text=True, timeout=60)
            second = run(*look)
            for looked in outside, second:
                self.assertEqual(looked.returncode, 0, looked.stdout + looked.stderr)
            seen = [[line for line in looked.stdout.splitlines() if not line.startswith("uid ")]
                    for looked in (outside, second)]
            self.assertEqual({"left": seen[0], "seen by the next run's account": seen[1]},
                             {"left": [], "seen by the next run's account": []},
                             "the first run's uid %d, the next's %s" % (uid, second.stdout.split()[1]))

    def test_an_interrupted_run_leaves_nothing(self):
        # Each phase held at a known point by a stand-in first in PATH, which says "held" there and
        # gives the account's uid: the tool's first command whose output it reads, slow to give it;
        # useradd slow to start, or slow to return after the account is made; the user's tar holding
        # part of the archive (with a large file not yet added to git in it) before it takes the
        # rest; the check whether the user may enter the folders on the way to a clone outside the
        # temporary folder (the working folder), which a signal must not answer with a no; the
        # command running, which says which signal reached it.
        useradd, tar, dirname = shutil.which("useradd"), shutil.which("tar"), shutil.which("dirname")
        slow_useradd = '#!/bin/sh\n%s%s "$@" || exit\nfor name; do :; done\necho "uid $(id -u "$name")" >&2\n%s'
        stand_ins = {
            "start": {"dirname": '#!/bin/sh\necho held >&2\nsleep 2\nexec %s "$@"\n' % dirname},
            "useradd, slow to start": {"useradd": slow_useradd % ("echo held >&2\nsleep 2\n", useradd, "")},
            "useradd, slow to return": {"useradd": slow_useradd % ("", useradd, "echo held >&2\nexec sleep 2\n")},
            "copy": {"tar": '#!/bin/bash\nif [[ " $* " != *" -x "* ]]; then exec %s "$@"; fi\n'
                            '{ head -c 1048576; echo "uid $(id -u)" >&2; echo held >&2; sleep 60; cat; } | %s "$@"\n'
                            % (tar, tar)},
            "way to the clone": {"test": '#!/bin/sh\nif [ "$1" = -x ]; then echo "uid $(id -u)" >&2; echo held >&2; '
                                         'sleep 60; fi\nexec %s "$@"\n' % shutil.which("test")},
            "command": {},
        }
        command = ["sh", "-c", 'trap "echo got INT; exit 130" INT; trap "echo got TERM; exit 143" TERM; '
                               'echo "uid $(id -u)"; echo held; sleep 60 & wait $!']
        endings = [("SIGTERM to the tool", signal.SIGTERM, lambda p: os.kill(p.pid, signal.SIGTERM)),
                   ("SIGINT to its group, as Ctrl-C", signal.SIGINT, lambda p: os.killpg(p.pid, signal.SIGINT))]
        # Ctrl-C heard by the tool even where this test's parent ignores it, as a background job does.
        previous = signal.signal(signal.SIGINT, signal.default_int_handler)
        if previous is not None:
            self.addCleanup(signal.signal, signal.SIGINT, previous)
        for phase, programs in stand_ins.items():
            for ending, sig, send in endings:
                with self.subTest(phase=phase, ending=ending):
                    self.interrupt(programs, command, sig, send, phase == "command",
                                   os.getcwd() if phase == "way to the clone" else None)

    def interrupt(self, programs, command, sig, send, command_ran, where):
        scratch = tempfile.TemporaryDirectory(dir=where)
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
        # In a process group of its own, as a shell's foreground job; with SIGPIPE left ignored, as
        # some callers leave it, so that a writer whose reader went first says so.
        run = subprocess.Popen([os.path.join(clone, "tools", "ordinary-user")] + command, env=env, umask=0o077,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               text=True, start_new_session=True, restore_signals=False)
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
        # No uid where the account was never made (useradd interrupted before it). The output is the
        # stand-ins' and the command's, and runuser's word for a program of its ended by the signal.
        got = "got %s\n" % sig.name[3:]
        expected = {"held\n", "uid %s\n" % uid(), got, signal.strsignal(sig) + "\n", ""}
        left = {"status": status, "account": account, "processes": processes_of(uid()) if uid() else [],
                "temporary folder": os.listdir(tmp), "the command got the signal": got in said,
                "said besides": [line for line in said if line not in expected]}
        self.assertEqual(left, {"status": 128 + sig, "account": None, "processes": [], "temporary folder": [],
                                "the command got the signal": command_ran, "said besides": []}, "".join(said))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
