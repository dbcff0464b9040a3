#!/usr/bin/env python3
"""tools/ordinary-user, by which tools/test run as root runs the tests whose outcome depends on the
user again as an ordinary user: the command runs as an account made for it, on a copy of the clone
and its build that the account owns (the object files left out) and that lives only in the run,
seen at every path the build knows the clone by (its own, the one the tool was run through, the one
the build was configured through); also where the clone lies in a folder that only root may enter,
in the temporary folder (which the run makes its own) or elsewhere, and whatever temporary folder
it is given (private, one that lets no program run, a relative one): the clone stays as it was, the
tool ends with the command's status, and the account is gone afterwards. It acts on nothing but the
checkout it lies in, says how it is run when given no command, and takes an account name that no
other run holds: two runs whose process ids coincide (each in a PID namespace of its own) leave each
other alone. What the account makes outside the copy wherever it may (a file in each folder it may
write, System V and POSIX IPC objects, keys in its uid's keyrings) is gone after the run, and the
next run's account sees none of it; so is every process of the run, a set-user-ID one and one that
forks on and on among them. Ended by SIGTERM, or by SIGINT, SIGHUP or SIGQUIT to its process group as
Ctrl-C, a hung-up terminal's shell and Ctrl-\ send them, at its start, while the account is made,
while the copy is made, while the namespace is set up or while the command runs, it ends with the
signal's status within a bound, the command gets the signal where it was started, nothing is said
but by the stand-ins, the command and runuser (also where SIGPIPE is left ignored), and it leaves
nothing: no account, no process of it, none in its folder, nothing in the temporary folder it was
given; a real hangup of its terminal likewise, and signals during its cleanup cut nothing short.
Where root may not act as another user, it says so and exits 77. Root's alone: it makes the account.

The places each case needs lie in two fresh folders of the test's own, each a tmpfs of the test's
own mount namespace, whatever folder the test runs from and however the machine mounts its folders:
one in /tmp, the other in /run, outside the temporary folders. Where the tool cannot run here at all
(it exits 77: no mount, IPC and PID namespace, or root may not act as another user, as in many
containers), the test says why and is skipped. It removes only what is a run's own: the accounts
whose names the tool asked useradd for, and of what a run left outside the copy (where a case
fails), only the very files, IPC objects and keys the run made.

ordinary_user_run.py <source folder>"""

import ctypes
import os
import pty
import pwd
import select
import queue
import re
import secrets
import shlex
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
TOOL = os.path.join(ROOT, "tools", "ordinary-user")
LIBC = ctypes.CDLL(None, use_errno=True)
# The test's own folders, by kind: "temporary" in /tmp, "outside" the temporary folders.
FRESH = {}


MS_NOEXEC = 8


def mounted(source, target, kind, options="", flags=0):
    if LIBC.mount(source.encode(), target.encode(), kind.encode(), flags, options.encode()) != 0:
        raise OSError(ctypes.get_errno(), "mounting %s on %s: %s" % (kind, target, os.strerror(ctypes.get_errno())))


def skipped(why):
    """The test skipped, saying why where only the count of skipped tests would show."""
    print("Skipped: " + why, file=sys.stderr)
    return unittest.SkipTest(why)


def setUpModule():
    """The test's own mount namespace, with a tmpfs of its own on a fresh folder in /tmp and one in
    /run (root's alone); skipped where the tool cannot run here."""
    if os.geteuid() != 0:
        return
    CLONE_NEWNS, MS_REC, MS_PRIVATE = 0x00020000, 0x4000, 1 << 18
    if LIBC.unshare(CLONE_NEWNS) != 0:  # as in many containers, where the tool says so too (77)
        raise skipped("no mount namespace can be made here: " + os.strerror(ctypes.get_errno()))
    if LIBC.mount(None, b"/", None, MS_REC | MS_PRIVATE, None) != 0:
        raise OSError(ctypes.get_errno(), "the test's own mount namespace: " + os.strerror(ctypes.get_errno()))
    # Where the module is skipped or fails here, tearDownModule is not called: the folders go here.
    try:
        for kind, parent in (("temporary", "/tmp"), ("outside", "/run")):
            FRESH[kind] = tempfile.mkdtemp(prefix="tambrel-test-", dir=parent)
            mounted("tambrel-test", FRESH[kind], "tmpfs", "mode=0755")
        if shutil.which("git") is None:
            return
        folder = place("temporary")
        make_clone(os.path.join(folder, "clone"))
        r = subprocess.run(tool_command(os.path.join(folder, "clone"), "true"), capture_output=True, text=True,
                           timeout=120, env=dict(os.environ, PATH=stand_ins(folder) + os.pathsep + os.environ["PATH"]))
        for name in noted(folder):
            remove_account(name)
        shutil.rmtree(folder, ignore_errors=True)
        if r.returncode == 77:
            raise skipped("tools/ordinary-user cannot run here: " + r.stderr.strip())
    except BaseException:
        tearDownModule()
        raise


def tearDownModule():
    """The test's own folders gone, mounts and all."""
    MNT_DETACH = 2
    for folder in FRESH.values():
        LIBC.umount2(folder.encode(), MNT_DETACH)
        os.rmdir(folder)
    FRESH.clear()


def place(kind):
    """A fresh folder of the kind a case needs: "temporary" in /tmp, "outside" the temporary folders
    where every account may reach it, "private" outside them too, which only root may enter."""
    folder = tempfile.mkdtemp(dir=FRESH["temporary" if kind == "temporary" else "outside"])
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


def make_clone(clone, configured_at=None):
    """A clone with the tool, a tracked file, a new one, and build folders; the default build's cache
    names the path it was configured through (configured_at) where one is given."""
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
    if configured_at:
        write(os.path.join(clone, "build", "CMakeCache.txt"),
              "CMAKE_HOME_DIRECTORY:INTERNAL=%s\nCMAKE_CACHEFILE_DIR:INTERNAL=%s/build\n" % (configured_at, configured_at))


def tool_command(clone, *command):
    return [os.path.join(clone, "tools", "ordinary-user"), *command]


def stand_ins(folder, programs=None):
    """A folder of stand-ins, to put first in PATH, in folder: each of programs (a name and the
    script it runs), and a useradd that notes in folder/names each account name the tool asks for,
    then runs the useradd stand-in given, or the real one. Gives the stand-ins' folder."""
    bin_dir = os.path.join(folder, "bin")
    os.makedirs(bin_dir, 0o755, exist_ok=True)
    programs = dict(programs or {})
    then = shutil.which("useradd")
    if "useradd" in programs:
        then = os.path.join(bin_dir, "useradd-stand-in")
        write(then, programs.pop("useradd"), 0o755)
    write(os.path.join(bin_dir, "useradd"), '#!/bin/sh\nfor name; do :; done\necho "$name" >>%s\nexec %s "$@"\n'
          % (shlex.quote(os.path.join(folder, "names")), shlex.quote(then)), 0o755)
    for program, text in programs.items():
        write(os.path.join(bin_dir, program), text, 0o755)
    return bin_dir


def noted(folder):
    """The account names the tool asked useradd for, with stand_ins(folder)."""
    try:
        with open(os.path.join(folder, "names")) as f:
            return f.read().split()
    except FileNotFoundError:
        return []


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


def processes_in(folder):
    """The processes, of whatever user, whose working folder lies in folder."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            cwd = os.readlink("/proc/%s/cwd" % pid)
        except OSError:
            continue
        if cwd == folder or cwd.startswith(folder + "/"):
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


def ended(run, seconds):
    """The run's status once it has ended, within seconds, else None; the run is left unreaped, so
    that its process id, and its process group's, stays its own until it is."""
    deadline = time.monotonic() + seconds
    while True:
        info = os.waitid(os.P_PID, run.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT)
        if info is not None and info.si_pid == run.pid:
            return info.si_status if info.si_code == os.CLD_EXITED else -info.si_status
        if time.monotonic() >= deadline:
            return None
        time.sleep(0.05)


def reaped(run):
    """Whatever is left of the run's process group killed, while its leader, not yet reaped, holds
    the group's id, then the run reaped."""
    try:
        os.killpg(run.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    run.wait(10)


# Run as the account of a run, TRACES leave|look NAME KEY CLONE [FILE...]. "leave" leaves a trace
# named NAME in each place outside the copy that it may write or make things in: a file in every
# folder it may write (not those below one, found by a walk of the machine but for /proc and the
# copy) and a folder with a file in /tmp; System V shared memory, a message queue and a semaphore set
# of key KEY; a POSIX message queue; a key in its user, user session and persistent keyrings. It
# prints its uid, each folder written, each file outside the copy it may write (none expected), and
# what it made: each file and folder by its device, inode and path, each IPC object by its kind and
# id, each key by its id. "look", run as that uid, prints what it sees of those traces (the files
# named).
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
    return result


def made_file(path):
    st = os.lstat(path)
    print("made", st.st_dev, st.st_ino, path)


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
        path = os.path.join(line, name)
        os.close(os.open(path, os.O_CREAT | os.O_EXCL | os.O_WRONLY, 0o600))  # a queue in /dev/mqueue
        made_file(path)
        print("wrote", line)
    os.mkdir("/tmp/%s.d" % name)
    made_file("/tmp/%s.d" % name)
    open("/tmp/%s.d/file" % name, "x").close()
    made_file("/tmp/%s.d/file" % name)
    print("ipc shm", made(libc.shmget(key, 4096, IPC_CREAT | 0o600)))
    print("ipc msg", made(libc.msgget(key, IPC_CREAT | 0o600)))
    print("ipc sem", made(libc.semget(key, 1, IPC_CREAT | 0o600)))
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


def remove_traces(uid, said, queue_name):
    """What a run of TRACES' "leave" by uid left, from what it said it made: each file and folder
    only where it is still that very one (its device and inode) and uid's, reached by a path on
    which nothing is a link, the latest first; each System V IPC object by its id, where uid still
    owns it; the POSIX message queue by its name, which no one knew beforehand; each key by its id, as
    uid. Nothing else, in folders other accounts may write, is touched."""
    for what, value in reversed(said):
        if what == "made":
            dev, ino, path = value.split(" ", 2)
            folder, base = os.path.split(path)
            try:
                fd = os.open("/", os.O_RDONLY | os.O_DIRECTORY)
                for part in filter(None, folder.split("/")):
                    fd, previous = os.open(part, os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW, dir_fd=fd), fd
                    os.close(previous)
            except OSError:
                continue
            try:
                st = os.stat(base, dir_fd=fd, follow_symlinks=False)
                if (st.st_dev, st.st_ino, st.st_uid) == (int(dev), int(ino), uid):
                    (os.rmdir if stat.S_ISDIR(st.st_mode) else os.unlink)(base, dir_fd=fd)
            except OSError:
                pass
            finally:
                os.close(fd)
        elif what == "ipc":
            kind, number = value.split()
            with open("/proc/sysvipc/" + kind) as f:
                header, *rows = [line.split() for line in f]
            if any(row[1] == number and row[header.index("uid")] == str(uid) for row in rows):
                subprocess.run(["ipcrm", {"shm": "-m", "msg": "-q", "sem": "-s"}[kind], number],
                               stderr=subprocess.DEVNULL)
        elif what == "key":
            subprocess.run(["setpriv", "--reuid=%d" % uid, "--regid=%d" % uid, "--clear-groups", "keyctl",
                            "invalidate", value], stderr=subprocess.DEVNULL)
    LIBC.mq_unlink(("/" + queue_name).encode())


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

    def stand_ins(self, folder, programs=None):
        """stand_ins(folder, programs), and whatever account the tool asked for removed after the
        case where the run left it."""
        self.addCleanup(lambda: [remove_account(name) for name in noted(folder)])
        return stand_ins(folder, programs)

    def run_tool(self, clone, *command, stand_in=None, **options):
        """The tool run from clone, to its end; gives its result and the account names it asked for."""
        folder = self.scratch("outside")
        env = dict(options.pop("env", os.environ))
        env["PATH"] = self.stand_ins(folder, stand_in) + os.pathsep + env["PATH"]
        r = subprocess.run(options.pop("tool", None) or tool_command(clone, *command), capture_output=True,
                           text=True, timeout=300, env=env, **options)
        return r, noted(folder)

    def test_the_command_runs_as_an_ordinary_user_on_a_copy_of_its_own(self):
        # A clone in a home that only root may enter, with a build folder and a file not yet added:
        # in the temporary folder, which the run makes its own, and outside it, where the way to it
        # is opened; with root's temporary folder a private one (as pam_tmpdir gives), one that lets
        # no program run (mounted noexec, a common hardening) or a relative one.
        for case, where, tmpdir in (("in the temporary folder", "temporary", "temporary"),
                                    ("outside the temporary folders", "outside", "temporary"),
                                    ("a private temporary folder", "outside", "private"),
                                    ("a temporary folder that lets no program run", "temporary", "noexec"),
                                    ("a relative temporary folder", "outside", ".")):
            with self.subTest(case=case):
                if tmpdir == "noexec":
                    tmpdir = self.scratch("outside")
                    mounted("tambrel-test", tmpdir, "tmpfs", "mode=1777", MS_NOEXEC)
                    self.addCleanup(LIBC.umount2, tmpdir.encode(), 0)
                elif tmpdir != ".":
                    tmpdir = self.scratch(tmpdir)
                self.run_as_an_ordinary_user(self.scratch(where), tmpdir)

    def run_as_an_ordinary_user(self, home, tmpdir):
        os.chmod(home, 0o700)
        clone = os.path.join(home, "work", "clone")
        make_clone(clone)
        before = files(clone)
        kept = ["src/tracked.txt", "build/tests/suite", "build/tests"]
        modes = " ".join("%o" % (os.stat(os.path.join(clone, f)).st_mode & 0o7777) for f in kept)

        # By the clone's path, as the build names its files.
        script = ('set -e; id -un; id -u; pwd; cd "$1"; build/tests/suite; cat src/tracked.txt src/new.txt; '
                  'ls -A | tr "\\n" " "; echo; '
                  'find src build build-asan 2>/dev/null | sort | tr "\\n" " "; echo; '
                  'stat -c %a ' + " ".join(kept) + ' | tr "\\n" " "; echo; '
                  'touch src/tracked.txt build/made && echo wrote; exit 3')
        # Run by a root whose mask lets no one else enter what it makes.
        r, names = self.run_tool(clone, "sh", "-c", script, "sh", clone, umask=0o077,
                                 env=dict(os.environ, TMPDIR=tmpdir), cwd=clone)
        self.assertEqual(r.returncode, 3, r.stdout + r.stderr)
        name, uid, where, ran, tracked, new, top, found, copied, wrote = r.stdout.splitlines()
        self.assertEqual([name], names)
        self.assertNotEqual(uid, "0")
        self.assertEqual(where, clone)
        self.assertEqual((ran, tracked, new, wrote), ("suite ran", "tracked", "new", "wrote"))
        self.assertEqual(top.split(), [".gitignore", "build", "src", "tools"])
        self.assertEqual(found.split(), ["build", "build/libs", "build/libs/libpart.a", "build/tests",
                                         "build/tests/suite", "src", "src/new.txt", "src/tracked.txt"])
        # The modes are the clone's, though root's mask would take bits off what the user unpacks.
        self.assertEqual(copied.strip(), modes)
        self.assertIsNone(uid_of(name), "the account " + name + " is left")
        self.assertEqual(files(clone), before)
        if tmpdir != ".":
            self.assertEqual(os.listdir(tmpdir), [])

    def test_the_copy_shows_at_every_path_the_build_knows(self):
        # A clone in the temporary folder with a link beside it: run through the link, as by a user
        # who went through it, and run at the clone's own path with the build configured through
        # the link. The command finds the copy, and the build's files, at both.
        for case, through, configured_at in (("run through a link", "link", None),
                                             ("the build configured through a link", "clone", "link")):
            with self.subTest(case=case):
                folder = self.scratch("temporary")
                clone, link = os.path.join(folder, "clone"), os.path.join(folder, "link")
                make_clone(clone, configured_at and link)
                os.symlink("clone", link)
                at = os.path.join(folder, through)
                script = ('set -e; pwd; for path in "$1" "$2"; do cd "$path"; build/tests/suite; '
                          'cat src/tracked.txt; stat -c %U build/tests/suite; done; [ "$1" -ef "$2" ] && echo same')
                r, names = self.run_tool(clone, tool=["tools/ordinary-user", "sh", "-c", script, "sh", clone, link],
                                         cwd=at, env=dict(os.environ, PWD=at))
                self.assertEqual((r.returncode, r.stdout.splitlines()),
                                 (0, [at] + ["suite ran", "tracked"] + names[:1] + ["suite ran", "tracked"] + names[:1]
                                  + ["same"]), r.stderr)

    def test_it_acts_on_its_own_checkout_alone(self):
        # Run through a link to it that lies elsewhere, it says so and makes no account; where a
        # program that could find its folder fails, saying nothing, as one ended by a signal does
        # (dirname, readlink), it runs in its checkout all the same. A guard stands in for tar, so
        # that a tool that took another folder copies nothing of it.
        failing = "#!/bin/sh\nexit 131\n"
        for case, linked, programs in (("run through a link elsewhere", True, {}),
                                       ("its helpers failing", False, dict.fromkeys(("dirname", "readlink"), failing))):
            with self.subTest(case=case):
                folder = self.scratch("outside")
                clone = os.path.join(folder, "clone")
                make_clone(clone)
                tool = tool_command(clone, "pwd")
                if linked:
                    tool[0] = os.path.join(folder, "ordinary-user")
                    os.symlink(os.path.join(clone, "tools", "ordinary-user"), tool[0])
                guard = ('#!/bin/sh\n[ "$(/bin/pwd -P)" = %s ] || { echo "tar in $(/bin/pwd -P)" >&2; exit 1; }\n'
                         'exec %s "$@"\n' % (shlex.quote(clone), shutil.which("tar")))
                r, names = self.run_tool(clone, tool=tool, stand_in=dict(programs, tar=guard), cwd="/")
                if linked:
                    self.assertEqual((r.returncode, r.stdout, names), (1, "", []), r.stderr)
                    self.assertRegex(r.stderr, r"\Atools/ordinary-user runs only in the checkout it lies in, .*: "
                                               + re.escape(tool[0]) + r" lies in none\.\n\Z")
                else:
                    self.assertEqual((r.returncode, r.stdout, r.stderr, len(names)), (0, clone + "\n", "", 1))

    def test_without_a_command_it_says_how_it_is_run(self):
        clone = os.path.join(self.scratch("outside"), "clone")
        make_clone(clone)
        r, names = self.run_tool(clone)
        self.assertEqual((r.returncode, r.stdout, names), (2, "", []))
        self.assertRegex(r.stderr, r"\AUsage: tools/ordinary-user <command> \[arguments\].*\n\Z")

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
        r, names = self.run_tool(clone, "sh", "-c", command)
        self.assertEqual({"status": r.returncode, "said": r.stderr, "accounts": [uid_of(n) for n in names],
                          "processes": processes_of(int(r.stdout)) if r.stdout.strip().isdigit() else "no uid",
                          "ended within 20 s": time.monotonic() - start < 20},
                         {"status": 0, "said": "", "accounts": [None], "processes": [], "ended within 20 s": True},
                         r.stdout)

    def test_root_that_may_not_act_as_another_user_says_so(self):
        # Without the rights to change its uid and groups (as in some containers), root can make the
        # account but never act as it: the run says why and exits 77, leaving nothing.
        clone = os.path.join(self.scratch("temporary"), "clone")
        make_clone(clone)
        r, names = self.run_tool(clone, tool=["setpriv", "--bounding-set=-setuid,-setgid", "--inh-caps=-setuid,-setgid",
                                              *tool_command(clone, "true")])
        self.assertEqual((r.returncode, r.stdout, len(names), [uid_of(n) for n in names]), (77, "", 1, [None]),
                         r.stderr)
        self.assertRegex(r.stderr, r"\ARoot may not act as another user here: .+\.\n\Z")

    def test_useradd_is_tried_again_only_while_the_files_are_locked_or_the_name_is_taken(self):
        # A stand-in useradd that fails as the table says for its first calls, then is the real one:
        # the account files locked by another program, the name taken by another run (which then
        # gives way to another name), or a failure of another kind.
        useradd = shutil.which("useradd")
        locked = "useradd: cannot lock /etc/passwd; try again later."
        taken = "useradd: user 'someone' already exists"
        failed = "useradd: cannot open /etc/passwd"
        for case, failures, words, code, status, calls, said in (
                ("locked once", 1, locked, 1, 0, 2, []),
                ("locked for good", 10, locked, 1, 1, 10,
                 [locked, "The account files stayed locked by another program for 10 tries: the account %s "
                          "was not made."]),
                ("the name taken", 1, taken, 9, 0, 2, []),
                ("failed otherwise", 1, failed, 10, 1, 1, [failed, "The account %s could not be made (useradd's "
                                                                   "status 10)."])):
            with self.subTest(case=case):
                folder = self.scratch("outside")
                clone, count = os.path.join(folder, "clone"), os.path.join(folder, "calls")
                make_clone(clone)
                stand_in = ('#!/bin/sh\necho >>%s\nif [ "$(wc -l <%s)" -le %d ]; then echo "%s" >&2; exit %d; fi\n'
                            'exec %s "$@"\n' % (count, count, failures, words, code, useradd))
                r, names = self.run_tool(clone, "true", stand_in={"useradd": stand_in})
                # Tried again under the same name while locked, under another where it was taken.
                self.assertEqual((r.returncode, len(names), len(set(names)), r.stderr.splitlines(),
                                  [uid_of(n) for n in names]),
                                 (status, calls, 1 if words == locked else calls,
                                  [line.replace("%s", names[-1]) for line in said], [None] * calls))

    def test_two_runs_whose_process_ids_coincide_leave_each_other_alone(self):
        # Each run in a PID namespace of its own, as in two containers sharing the account files, so
        # that both tools have the process id 1: the second runs and ends while the first's command
        # waits, and the first's account and command are left to it.
        folder = self.scratch("outside")
        clone, go = os.path.join(folder, "clone"), os.path.join(folder, "go")
        make_clone(clone)
        env = dict(os.environ, PATH=self.stand_ins(folder) + os.pathsep + os.environ["PATH"])
        alone = ["unshare", "--pid", "--fork", "--mount-proc", *tool_command(clone)]
        first = subprocess.Popen(alone + ["sh", "-c", "id -un; while [ ! -e %s ]; do sleep 0.1; done; echo went" % go],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
        try:
            first_name = first.stdout.readline().strip()
            second = subprocess.run(alone + ["id", "-un"], capture_output=True, text=True, timeout=120, env=env)
            during = {"first's account": uid_of(first_name) is not None, "first still runs": first.poll() is None}
        finally:
            write(go, "")
        out, err = first.communicate(timeout=120)
        self.assertEqual({"second": (second.returncode, second.stderr), "names differ": second.stdout.strip() != first_name,
                          "first": (first.returncode, out, err), **during,
                          "accounts left": [name for name in noted(folder) if uid_of(name) is not None]},
                         {"second": (0, ""), "names differ": True, "first": (0, "went\n", ""), "first's account": True,
                          "first still runs": True, "accounts left": []})

    def test_a_run_leaves_nothing_outside_the_copy(self):
        # A run that leaves traces wherever an account may write outside the copy, then the next
        # run, whose account is likely given the same uid. The traces' names and key are chosen
        # here, for this case alone, so that no other account could have laid anything there first.
        name, key = "tambrel-left-" + secrets.token_hex(8), secrets.randbelow(0x7FFFFFFF) + 1
        clone = os.path.join(self.scratch("temporary"), "clone")
        make_clone(clone)

        def run(*args):
            return self.run_tool(clone, sys.executable, "-c", TRACES, *args)[0]
        first = run("leave", name, str(key), clone)
        said = [line.split(" ", 1) for line in first.stdout.splitlines()]
        self.assertIn("uid", dict(said), first.stdout + first.stderr)  # nothing made before it says
        uid = int(dict(said)["uid"])
        self.addCleanup(remove_traces, uid, said, name)
        self.assertEqual(first.returncode, 0, first.stdout + first.stderr)
        self.assertNotEqual(uid, 0)
        wrote = [value for what, value in said if what == "wrote"]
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

    def test_what_a_run_left_is_removed_and_nothing_of_another_account(self):
        # What a run (uid 64001 here) said it made in a folder every account may write, as /tmp: a
        # file and a folder with a file, still as it made them; a file another account (64002) has
        # since put in the place of one it made; a folder of it that another account has since made
        # a link to a folder of its own, holding a file. Only the run's own are removed.
        shared = self.scratch("outside")
        os.chmod(shared, 0o1777)
        run_uid, other = 64001, 64002

        def made(path, uid, folder=False):
            os.mkdir(path) if folder else write(path, "")
            os.chown(path, uid, uid)
            st = os.lstat(path)
            return ["made", "%d %d %s" % (st.st_dev, st.st_ino, path)]
        own, replaced, linked = (os.path.join(shared, n) for n in ("own", "replaced", "linked.d"))
        said = [made(own, run_uid), made(own + ".d", run_uid, True), made(own + ".d/file", run_uid),
                made(replaced, run_uid), made(linked, run_uid, True), made(linked + "/file", run_uid)]
        os.remove(replaced)
        made(replaced, other)
        os.remove(linked + "/file")
        os.rmdir(linked)
        victim = os.path.join(self.scratch("outside"), "victim")
        made(victim, other, True)
        made(victim + "/file", other)
        os.symlink(victim, linked)
        os.lchown(linked, other, other)
        remove_traces(run_uid, said, "tambrel-left-" + secrets.token_hex(8))
        self.assertEqual({p: os.path.lexists(p) for p in (own, own + ".d", replaced, linked, victim + "/file")},
                         {own: False, own + ".d": False, replaced: True, linked: True, victim + "/file": True})

    def test_an_interrupted_run_leaves_nothing(self):
        # Each phase held at a known point by a stand-in first in PATH, which says "held" there: the
        # tool's first command whose output it reads, slow to give it; useradd slow to start, or
        # slow to return after the account is made; the user's tar holding part of the archive
        # (with a large file not yet added to git in it) before it takes the rest; the check whether
        # the user may enter the folders on the way to a clone outside the temporary folder, which a
        # signal must not answer with a no; the namespace's first mount, before the command starts;
        # the command running, which says which signal reached it. Then each ending of the table.
        useradd, tar, unshare = shutil.which("useradd"), shutil.which("tar"), shutil.which("unshare")
        slow_useradd = '#!/bin/sh\n%s%s "$@" || exit\n%s'
        stand_ins = {
            # Its output is read, its parent's error output is the tool's.
            "start": {"unshare": '#!/bin/sh\nfor last; do :; done\nif [ "$last" = true ]; then '
                                 'echo held >/proc/$PPID/fd/2; sleep 2; fi\nexec %s "$@"\n' % unshare},
            "useradd, slow to start": {"useradd": slow_useradd % ("echo held\nsleep 2\n", useradd, "")},
            "useradd, slow to return": {"useradd": slow_useradd % ("", useradd, "echo held\nexec sleep 2\n")},
            "copy": {"tar": '#!/bin/bash\nif [[ " $* " != *" -x "* ]]; then exec %s "$@"; fi\n'
                            '{ head -c 1048576; echo held >&2; sleep 60; cat; } | %s "$@"\n' % (tar, tar)},
            "way to the clone": {"test": '#!/bin/sh\nif [ "$1" = -x ]; then echo held >&2; sleep 60; fi\n'
                                         'exec %s "$@"\n' % shutil.which("test")},
            "namespace": {"mount": '#!/bin/sh\necho held\nsleep 2\nexec %s "$@"\n' % shutil.which("mount")},
            "command": {},
        }
        command = ["sh", "-c", 'for s in INT TERM HUP QUIT; do trap "echo got $s; exit 1" $s; done; '
                               'echo held; sleep 60 & wait $!']
        endings = [("SIGTERM to the tool", signal.SIGTERM, lambda p: os.kill(p.pid, signal.SIGTERM)),
                   ("SIGINT to its group, as Ctrl-C", signal.SIGINT, lambda p: os.killpg(p.pid, signal.SIGINT)),
                   ("SIGHUP to its group, as a hung-up terminal's shell", signal.SIGHUP,
                    lambda p: os.killpg(p.pid, signal.SIGHUP)),
                   ("SIGQUIT to its group, as Ctrl-\\", signal.SIGQUIT, lambda p: os.killpg(p.pid, signal.SIGQUIT))]
        self.hear_signals()
        for phase, programs in stand_ins.items():
            for ending, sig, send in endings:
                with self.subTest(phase=phase, ending=ending):
                    left, expected = self.interrupt(programs, command, sig, send,
                                                    "outside" if phase == "way to the clone" else "temporary")
                    expected["the command got the signal"] = phase == "command"
                    self.assertEqual(left, expected)

    def test_signals_during_the_cleanup_cut_nothing_short(self):
        # The command has ended with 0; the cleanup is held at a step by a stand-in (the keys cleared
        # as the account, the account removed), and a signal reaches the tool's group twice there,
        # as from a terminal closed or keys pressed meanwhile.
        command = ["sh", "-c", "echo held"]
        self.hear_signals()
        # keyctl's output is let go, userdel's errors.
        for step, said in ("keyctl", ">&2"), ("userdel", ""):
            for sig in signal.SIGHUP, signal.SIGINT, signal.SIGQUIT:
                with self.subTest(step=step, signal=sig.name):
                    stand_in = '#!/bin/sh\necho held %s\nsleep 1\nexec %s "$@"\n' % (said, shutil.which(step))

                    def twice(p, sig=sig):
                        os.killpg(p.pid, sig)
                        time.sleep(0.1)
                        os.killpg(p.pid, sig)
                    left, expected = self.interrupt({step: stand_in}, command, None, twice, "temporary", held=2)
                    self.assertEqual(left, dict(expected, status=0))

    def test_a_hangup_of_its_terminal_ends_it_as_term_does(self):
        # The tool as the foreground job of an interactive shell on a terminal that hangs up while the
        # command runs: the command gets the hangup (from the shell, which passes it on to its job,
        # and from the tool, which may both reach it), the run ends with 129 and leaves nothing. A
        # recorder in the job, which outlives the hangup, keeps its status.
        folder = self.scratch("outside")
        clone, notes, status = (os.path.join(folder, n) for n in ("clone", "notes", "status"))
        make_clone(clone)
        write(notes, "", 0o666)
        write(os.path.join(folder, "recorder.py"),
              "import signal, subprocess, sys\nsignal.signal(signal.SIGHUP, lambda *_: None)\n"
              "status = subprocess.call(sys.argv[2:])\nopen(sys.argv[1], 'w').write(str(status))\n")
        command = 'trap "echo got HUP >>%s; exit 1" HUP; echo held; sleep 60 & wait $!' % notes
        line = "%s %s %s %s sh -c '%s'\n" % (sys.executable, os.path.join(folder, "recorder.py"), status,
                                            os.path.join(clone, "tools", "ordinary-user"), command)
        env = dict(os.environ, HISTFILE="", PS1="$ ", TMPDIR="/tmp",
                   PATH=self.stand_ins(folder) + os.pathsep + os.environ["PATH"])
        pid, terminal = pty.fork()
        if pid == 0:
            os.execvpe("bash", ["bash", "--norc", "--noprofile", "-i"], env)
        shown = b""
        try:
            os.write(terminal, line.encode())
            deadline = time.monotonic() + 60
            while b"held\n" not in shown.replace(b"\r", b"") and time.monotonic() < deadline:
                if select.select([terminal], [], [], 1)[0]:
                    shown += os.read(terminal, 4096)
        finally:
            os.close(terminal)  # the hangup
        os.waitpid(pid, 0)
        self.assertIn(b"held\n", shown.replace(b"\r", b""))
        deadline = time.monotonic() + 60
        while not (os.path.exists(status) and os.path.getsize(status)):
            self.assertLess(time.monotonic(), deadline, "the run did not end within 60 s of the hangup")
            time.sleep(0.1)
        with open(status) as f, open(notes) as g:
            got = g.read()
            self.assertEqual({"status": int(f.read()), "the command got HUP": "got HUP\n" in got,
                              "the command said besides": got.replace("got HUP\n", ""),
                              "accounts": [uid_of(n) for n in noted(folder)]},
                             {"status": 129, "the command got HUP": True, "the command said besides": "",
                              "accounts": [None]})

    def hear_signals(self):
        # Ctrl-C and Ctrl-\ heard by the tool even where this test's parent ignores them, as a
        # background job does.
        for sig, handler in (signal.SIGINT, signal.default_int_handler), (signal.SIGQUIT, signal.SIG_DFL):
            previous = signal.signal(sig, handler)
            if previous is not None:
                self.addCleanup(signal.signal, sig, previous)

    def interrupt(self, programs, command, sig, send, kind, held=1):
        """Runs the tool with the stand-ins (programs: name to text) until "held" is said held
        times, ends it by send, and gives what was left beside what is expected."""
        scratch = self.scratch("outside")
        clone, tmp = os.path.join(self.scratch(kind), "clone"), os.path.join(scratch, "tmp")
        make_clone(clone)
        os.mkdir(os.path.join(clone, "data"))
        with open(os.path.join(clone, "data", "large.bin"), "wb") as f:
            f.truncate(64 << 20)
        os.mkdir(tmp, 0o755)
        env = dict(os.environ, TMPDIR=tmp, PATH=self.stand_ins(scratch, programs) + os.pathsep + os.environ["PATH"])
        # In a process group of its own, as a shell's foreground job; with SIGPIPE left ignored, as
        # some callers leave it, so that a writer whose reader went first says so.
        run = subprocess.Popen(tool_command(clone, *command), env=env, umask=0o077,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               text=True, start_new_session=True, restore_signals=False)
        said, lines = [], queue.Queue()

        def read():
            try:
                for line in run.stdout:
                    lines.put(line)
            except (OSError, ValueError):  # closed below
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
        try:
            self.assertTrue(take("held\n", 60, held) and said[-1], "the run was not held within 60 s: " + "".join(said))
            name = noted(scratch)[-1:]
            uid = uid_of(name[0]) if name else None  # none where the account is not made yet
            send(run)
            sent = time.monotonic()
            status = ended(run, 60)
            took = time.monotonic() - sent
            # What is left looked at before the run is reaped: the group is still its own.
            processes = {"processes": processes_of(uid) if uid is not None else [], "in its folder": processes_in(clone)}
        finally:
            reaped(run)
        if not take("", 10):
            said.append("(the output still open 10 s after the run)")
        run.stdout.close()
        # The output is the stand-ins' and the command's, and runuser's word for a program of its
        # ended by the signal.
        got = "got %s\n" % sig.name[3:] if sig else None
        expected = {"held\n", got, signal.strsignal(sig) + "\n" if sig else None, ""}
        left = {"status": status, "accounts": [uid_of(n) for n in noted(scratch)], **processes,
                "temporary folder": os.listdir(tmp), "the command got the signal": got in said,
                "ended within 15 s": took < 15, "said besides": [line for line in said if line not in expected]}
        return left, {"status": 128 + sig if sig else None, "accounts": [None] * len(noted(scratch)), "processes": [],
                      "in its folder": [], "temporary folder": [], "the command got the signal": False,
                      "ended within 15 s": True, "said besides": []}


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
