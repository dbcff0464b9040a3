#!/usr/bin/env python3
"""tools/ordinary-user, by which tools/test run as root runs the tests whose outcome depends on the
user again as an ordinary user: the command runs as an account made for it, at the clone's own
path, on a copy of the clone and its build that the account owns (the object files left out), also
where the clone lies in a folder that only root may enter, in the temporary folder (which the run
makes its own) or elsewhere, and where root's temporary folder is private; the clone stays as it
was, the tool ends with the command's status, and the account is gone afterwards. What the account
makes outside the copy wherever it may (a file in each folder it may write, System V and POSIX IPC
objects, keys in its uid's keyrings) is gone after the run, and the next run's account sees none
of it; so is every process of the run, a set-user-ID one and one that forks on and on among them.
Ended by SIGTERM, or by SIGINT or SIGHUP to its process group as Ctrl-C and a hung-up terminal's
shell send them, before its first command's output is read, while the account is made, while the
copy is unpacked, while the namespace is set up or while the command runs, it ends with the
signal's status within a bound, the command gets the signal where it was started, nothing is said
but by the stand-ins, the command and runuser (also where SIGPIPE is left ignored), and it leaves
nothing: no account, no process of it, nothing in its temporary folder; a real hangup of its
terminal likewise, and HUPs during its cleanup cut nothing short. Where root may not act as another
user, it says so and exits 77. Root's alone: it makes the account.

The places each case needs are made here, whatever folder the test runs from: the temporary folder
is /tmp, and the folders outside it lie on a fresh tmpfs at /mnt in a mount namespace of the test's
own.

ordinary_user_run.py <source folder>"""

import ctypes
import os
import pty
import pwd
import select
import queue
import re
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
# Outside the temporary folders: a fresh tmpfs of the test's own mount namespace, which every
# account may enter.
OUTSIDE = "/mnt"


def setUpModule():
    """The test's own mount namespace, with a fresh tmpfs at OUTSIDE (root's alone)."""
    if os.geteuid() != 0:
        return
    libc = ctypes.CDLL(None, use_errno=True)
    CLONE_NEWNS, MS_REC, MS_PRIVATE = 0x00020000, 0x4000, 1 << 18
    if libc.unshare(CLONE_NEWNS) != 0:  # as in many containers, where the tool says so too (77)
        raise unittest.SkipTest("no mount namespace can be made here: " + os.strerror(ctypes.get_errno()))
    if (libc.mount(None, b"/", None, MS_REC | MS_PRIVATE, None) != 0
            or libc.mount(b"tambrel-test", OUTSIDE.encode(), b"tmpfs", 0, b"mode=0755") != 0):
        raise OSError(ctypes.get_errno(), "the test's own mount namespace: " + os.strerror(ctypes.get_errno()))


def place(kind):
    """A fresh folder of the kind a case needs, removed after it: "temporary" in /tmp, "outside"
    the temporary folders where every account may reach it, "private" outside them too, which only
    root may enter."""
    folder = tempfile.mkdtemp(dir="/tmp" if kind == "temporary" else OUTSIDE)
    os.chmod(folder, 0o700 if kind == "private" else 0o755)
    return folder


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


def uid_of(name):
    try:
        return pwd.getpwnam(name).pw_uid
    except KeyError:
        return None


def remove_account(name):
    """What a run left of its account: its processes ended while it is the account's, the account
    removed (bounded). A uid whose account is gone may be another account's by now."""
    for _ in range(50):
        uid = uid_of(name)
        if uid is None:
            return
        for by in "-u", "-U":
            subprocess.run(["pkill", "-KILL", by, str(uid)])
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

    def scratch(self, kind):
        folder = place(kind)
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        return folder

    def test_the_command_runs_as_an_ordinary_user_on_a_copy_of_its_own(self):
        # A clone in a home that only root may enter, with a build folder and a file not yet added:
        # in the temporary folder, which the run makes its own, and outside it, where the way to it
        # is opened; and with root's temporary folder a private one (as pam_tmpdir gives), where the
        # copy cannot lie.
        for case, where, tmpdir in (("in the temporary folder", "temporary", "temporary"),
                                    ("outside the temporary folder", "outside", "temporary"),
                                    ("a private temporary folder", "outside", "private")):
            with self.subTest(case=case):
                self.run_as_an_ordinary_user(self.scratch(where), self.scratch(tmpdir))

    def run_as_an_ordinary_user(self, home, tmpdir):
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
                           capture_output=True, text=True, timeout=120, umask=0o077,
                           env=dict(os.environ, TMPDIR=tmpdir))
        self.assertEqual(r.returncode, 3, r.stdout + r.stderr)
        name, uid, where, ran, tracked, new, found, copied, wrote = r.stdout.splitlines()
        self.assertNotEqual(uid, "0")
        self.assertEqual(where, clone)
        self.assertEqual((ran, tracked, new, wrote), ("suite ran", "tracked", "new", "wrote"))
        self.assertEqual(found.split(), ["build", "build/libs", "build/libs/libpart.a", "build/tests",
                                         "build/tests/suite", "src", "src/new.txt", "src/tracked.txt"])
        # The modes are the clone's, though root's mask would take bits off what the user unpacks.
        self.assertEqual(copied.strip(), modes)
        self.assertIsNone(uid_of(name), "the account " + name + " is left")
        self.assertEqual(files(clone), before)
        self.assertEqual(os.listdir(tmpdir), [])

    def test_every_process_of_the_run_ends_with_it(self):
        # A set-user-ID program of the system left waiting for input (its real uid the account's, its
        # effective one root's), and a process that forks and exits every 5 ms, changing its id.
        setuid = next((p for p in map(shutil.which, ("chfn", "passwd")) if p and os.stat(p).st_mode & 0o4000), None)
        if setuid is None:
            self.skipTest("no set-user-ID program here to leave running")
        clone = os.path.join(self.scratch("temporary"), "clone")
        make_clone(clone)
        command = ('sleep 60 | %s >/dev/null 2>&1 & '
                   '%s -c "import os, time\nwhile True:\n    time.sleep(0.005)\n    os.fork() and os._exit(0)" '
                   '>/dev/null 2>&1 & sleep 0.5; id -u' % (setuid, sys.executable))
        start = time.monotonic()
        run = subprocess.Popen([os.path.join(clone, "tools", "ordinary-user"), "sh", "-c", command],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        name = "tambrel-run-%d" % run.pid
        self.addCleanup(remove_account, name)
        out, err = run.communicate(timeout=120)
        self.assertEqual({"status": run.returncode, "said": err, "account": uid_of(name),
                          "processes": processes_of(int(out)) if out.strip().isdigit() else "no uid",
                          "ended within 20 s": time.monotonic() - start < 20},
                         {"status": 0, "said": "", "account": None, "processes": [], "ended within 20 s": True},
                         out)

    def test_root_that_may_not_act_as_another_user_says_so(self):
        # Without the rights to change its uid and groups (as in some containers), root can make the
        # account but never act as it: the run says why and exits 77, leaving nothing.
        clone = os.path.join(self.scratch("temporary"), "clone")
        make_clone(clone)
        run = subprocess.Popen(["setpriv", "--bounding-set=-setuid,-setgid", "--inh-caps=-setuid,-setgid",
                                os.path.join(clone, "tools", "ordinary-user"), "true"],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        name = "tambrel-run-%d" % run.pid  # setpriv runs the tool in its own process
        self.addCleanup(remove_account, name)
        out, err = run.communicate(timeout=120)
        self.assertEqual((run.returncode, out, uid_of(name)), (77, "", None), err)
        self.assertRegex(err, r"\ARoot may not act as another user here: .+\.\n\Z")

    def test_useradd_is_tried_again_only_while_the_account_files_are_locked(self):
        # A stand-in useradd that fails as the table says for its first calls, then is the real one.
        useradd = shutil.which("useradd")
        locked = "useradd: cannot lock /etc/passwd; try again later."
        taken = "useradd: user 'someone' already exists"
        for case, failures, words, status, calls, said in (
                ("locked once", 1, locked, 0, 2, []),
                ("locked for good", 10, locked, 1, 10,
                 [locked, "The account files stayed locked by another program for 10 tries: the account %s "
                          "was not made."]),
                ("the name taken", 1, taken, 1, 1, [taken, "The account %s could not be made (useradd's status 9)."])):
            with self.subTest(case=case):
                folder = self.scratch("temporary")
                clone, bin_dir, count = (os.path.join(folder, n) for n in ("clone", "bin", "calls"))
                make_clone(clone)
                write(os.path.join(bin_dir, "useradd"),
                      '#!/bin/sh\necho >>%s\nif [ "$(wc -l <%s)" -le %d ]; then echo "%s" >&2; exit %d; fi\n'
                      'exec %s "$@"\n' % (count, count, failures, words, 9 if words == taken else 1, useradd), 0o755)
                run = subprocess.Popen([os.path.join(clone, "tools", "ordinary-user"), "true"], text=True,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                       env=dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"]))
                name = "tambrel-run-%d" % run.pid
                self.addCleanup(remove_account, name)
                out, err = run.communicate(timeout=120)
                with open(count) as f:
                    self.assertEqual((run.returncode, len(f.readlines()), err.splitlines(), uid_of(name)),
                                     (status, calls, [line.replace("%s", name) for line in said], None))

    def test_a_run_leaves_nothing_outside_the_copy(self):
        # A run that leaves traces wherever an account may write outside the copy, then the next
        # run, whose account is likely given the same uid.
        name, key = "tambrel-left-%d" % os.getpid(), 0x7A6B0000 + os.getpid() % 0x10000
        clone = os.path.join(self.scratch("temporary"), "clone")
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
        # Each phase held at a known point by a stand-in first in PATH, which says "held" there: the
        # tool's first command whose output it reads, slow to give it; useradd slow to start, or
        # slow to return after the account is made; the user's tar holding part of the archive
        # (with a large file not yet added to git in it) before it takes the rest; the check whether
        # the user may enter the folders on the way to a clone outside the temporary folder, which a
        # signal must not answer with a no; the namespace's first mount, before the command starts;
        # the command running, which says which signal reached it. Then each ending of the table.
        useradd, tar, dirname = shutil.which("useradd"), shutil.which("tar"), shutil.which("dirname")
        slow_useradd = '#!/bin/sh\n%s%s "$@" || exit\n%s'
        stand_ins = {
            "start": {"dirname": '#!/bin/sh\necho held >&2\nsleep 2\nexec %s "$@"\n' % dirname},
            "useradd, slow to start": {"useradd": slow_useradd % ("echo held\nsleep 2\n", useradd, "")},
            "useradd, slow to return": {"useradd": slow_useradd % ("", useradd, "echo held\nexec sleep 2\n")},
            "copy": {"tar": '#!/bin/bash\nif [[ " $* " != *" -x "* ]]; then exec %s "$@"; fi\n'
                            '{ head -c 1048576; echo held >&2; sleep 60; cat; } | %s "$@"\n' % (tar, tar)},
            "way to the clone": {"test": '#!/bin/sh\nif [ "$1" = -x ]; then echo held >&2; sleep 60; fi\n'
                                         'exec %s "$@"\n' % shutil.which("test")},
            "namespace": {"mount": '#!/bin/sh\necho held\nsleep 2\nexec %s "$@"\n' % shutil.which("mount")},
            "command": {},
        }
        command = ["sh", "-c", 'for s in INT TERM HUP; do trap "echo got $s; exit 1" $s; done; '
                               'echo held; sleep 60 & wait $!']
        endings = [("SIGTERM to the tool", signal.SIGTERM, lambda p: os.kill(p.pid, signal.SIGTERM)),
                   ("SIGINT to its group, as Ctrl-C", signal.SIGINT, lambda p: os.killpg(p.pid, signal.SIGINT)),
                   ("SIGHUP to its group, as a hung-up terminal's shell", signal.SIGHUP,
                    lambda p: os.killpg(p.pid, signal.SIGHUP))]
        self.hear_ctrl_c()
        for phase, programs in stand_ins.items():
            for ending, sig, send in endings:
                with self.subTest(phase=phase, ending=ending):
                    left, expected = self.interrupt(programs, command, sig, send,
                                                    "outside" if phase == "way to the clone" else "temporary")
                    expected["the command got the signal"] = phase == "command"
                    self.assertEqual(left, expected)

    def test_hangups_during_the_cleanup_cut_nothing_short(self):
        # The command has ended with 0; the cleanup is held at a step by a stand-in, and two HUPs
        # reach the tool's group there, as from a terminal closed meanwhile.
        command = ["sh", "-c", "echo held"]
        self.hear_ctrl_c()
        for step in "userdel", "rm":
            with self.subTest(step=step):
                stand_in = '#!/bin/sh\necho held\nsleep 1\nexec %s "$@"\n' % shutil.which(step)

                def hang_up_twice(p):
                    os.killpg(p.pid, signal.SIGHUP)
                    time.sleep(0.1)
                    os.killpg(p.pid, signal.SIGHUP)
                left, expected = self.interrupt({step: stand_in}, command, None, hang_up_twice, "temporary",
                                                held_twice=True)
                self.assertEqual(left, dict(expected, status=0))

    def test_a_hangup_of_its_terminal_ends_it_as_term_does(self):
        # The tool as the foreground job of an interactive shell on a terminal that hangs up while the
        # command runs: the shell passes the hangup on to the job, the command gets it, the run ends
        # with 129 and leaves nothing. A recorder in the job, which outlives the hangup, keeps its
        # status.
        folder = self.scratch("outside")
        clone, notes, status = (os.path.join(folder, n) for n in ("clone", "notes", "status"))
        make_clone(clone)
        write(notes, "", 0o666)
        write(os.path.join(folder, "recorder.py"),
              "import signal, subprocess, sys\nsignal.signal(signal.SIGHUP, lambda *_: None)\n"
              "status = subprocess.call(sys.argv[2:])\nopen(sys.argv[1], 'w').write(str(status))\n")
        command = 'trap "echo got HUP >>%s; exit 1" HUP; id -un; echo held; sleep 60 & wait $!' % notes
        line = "%s %s %s %s sh -c '%s'\n" % (sys.executable, os.path.join(folder, "recorder.py"), status,
                                            os.path.join(clone, "tools", "ordinary-user"), command)
        env = dict(os.environ, HISTFILE="", PS1="$ ", TMPDIR="/tmp")
        pid, terminal = pty.fork()
        if pid == 0:
            os.execvpe("bash", ["bash", "--norc", "--noprofile", "-i"], env)
        shown = b""
        try:
            os.write(terminal, line.encode())
            deadline = time.monotonic() + 60
            while b"\nheld" not in shown.replace(b"\r", b"") and time.monotonic() < deadline:
                if select.select([terminal], [], [], 1)[0]:
                    shown += os.read(terminal, 4096)
        finally:
            os.close(terminal)  # the hangup
        os.waitpid(pid, 0)
        names = re.findall(r"tambrel-run-[0-9]+", shown.decode(errors="replace"))
        self.assertTrue(names, shown)
        self.addCleanup(remove_account, names[0])
        deadline = time.monotonic() + 60
        while not (os.path.exists(status) and os.path.getsize(status)):
            self.assertLess(time.monotonic(), deadline, "the run did not end within 60 s of the hangup")
            time.sleep(0.1)
        with open(status) as f, open(notes) as g:
            self.assertEqual({"status": int(f.read()), "the command": g.read(), "account": uid_of(names[0])},
                             {"status": 129, "the command": "got HUP\n", "account": None})

    def hear_ctrl_c(self):
        # Ctrl-C heard by the tool even where this test's parent ignores it, as a background job does.
        previous = signal.signal(signal.SIGINT, signal.default_int_handler)
        if previous is not None:
            self.addCleanup(signal.signal, signal.SIGINT, previous)

    def interrupt(self, programs, command, sig, send, kind, held_twice=False):
        """Runs the tool with the stand-ins (programs: name to text) until one says "held", ends it
        by send, and gives what was left beside what is expected."""
        scratch = self.scratch(kind)
        clone, tmp, bin_dir = (os.path.join(scratch, n) for n in ("clone", "tmp", "bin"))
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
        name, said, uid = "tambrel-run-%d" % run.pid, [], []

        def leave_nothing():  # whatever the run left, where the test fails
            try:
                os.killpg(run.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            run.wait(10)
            remove_account(name)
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

        def take(until, seconds, times=1):
            """The output up to the times-th line `until`, or to its end; False where that takes longer."""
            deadline = time.monotonic() + seconds
            while said.count(until) < times:
                try:
                    said.append(lines.get(timeout=max(0.0, deadline - time.monotonic())))
                except queue.Empty:
                    return False
                if not said[-1]:
                    break
            return True
        self.assertTrue(take("held\n", 60, 2 if held_twice else 1) and said[-1],
                        "the run was not held within 60 s: " + "".join(said))
        uid.append(uid_of(name))  # none where the account is not made yet
        send(run)
        sent = time.monotonic()
        status = run.wait(timeout=60)
        ended = time.monotonic() - sent
        if not take("", 10):
            said.append("(the output still open 10 s after the run)")
        # The output is the stand-ins' and the command's, and runuser's word for a program of its
        # ended by the signal.
        got = "got %s\n" % sig.name[3:] if sig else None
        expected = {"held\n", got, signal.strsignal(sig) + "\n" if sig else None, ""}
        left = {"status": status, "account": uid_of(name), "processes": processes_of(uid[0]) if uid[0] else [],
                "temporary folder": os.listdir(tmp), "the command got the signal": got in said,
                "ended within 15 s": ended < 15, "said besides": [line for line in said if line not in expected]}
        return left, {"status": 128 + sig if sig else None, "account": None, "processes": [], "temporary folder": [],
                      "the command got the signal": False, "ended within 15 s": True, "said besides": []}


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
