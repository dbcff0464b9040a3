#!/usr/bin/env python3
"""tools/ordinary-user, by which tools/test run as root runs the tests whose outcome depends on the
user again as an ordinary user: the command runs as an account made for it, whose uid and gid lie in
a range no system hands out, on a copy of the clone and its build that the account owns (the object
files and git's ignored files left out, also in a clone of another owner, which git does not trust;
the build itself where build/ is a link to it) and that lives only in the run, seen at every path
the build knows the clone by (its own, the one the tool was run through, the one the build was
configured through, also through a link in a folder only root may enter) and the build by (the one
it was configured at); also where the clone lies in a folder that only root may enter, in the
temporary folder (which the run makes its own) or elsewhere, and whatever temporary folder it is
given (private, one that lets no program run, a relative one): the clone stays as it was, the tool
ends with the command's status, and the account is gone afterwards. A copy that does not fit in the
memory the run may use (a memory limit of its control group) is refused before anything is made, or
where it grows past that meanwhile ends the run saying so. It acts on nothing but the checkout it
lies in, says how it is run when given no command, and takes an account name that no other run
holds: two runs whose process ids coincide (each in a PID namespace of its own) leave each other
alone. What the account makes outside the copy wherever it may (a file in each folder it may write,
System V and POSIX IPC objects, keys in its uid's keyrings) is gone after the run, and the next
run's account sees none of it; so is every process of the run, a set-user-ID one and one that forks
on and on among them. Its network is a loopback of its own: it reaches no listener of the machine's.
Nothing of root's session reaches the command: not a key of root's session keyring, nor a descriptor
root held open but 0-2. Run from root's interactive shell on a terminal, nothing the command does
reaches root's shell: not what it pushes as input into every terminal it can reach, nor the
terminal's answers to what it asks, and a run detached from the terminal reads nothing root types;
Ctrl-C, Ctrl-\ and a hangup of root's terminal end the run with the signal's status, the command
having got it. What the account writes reaches a terminal only as text, UTF-8 kept whole in any
locale: from the tool alone, and from the README's test command (the real tools/test, its heavy
steps taken by stand-ins), in its steps and in its report of skipped tests. A terminal that takes
the command's output late (paused, or not read) gets all of it, the tool held until it has; one
that hangs up meanwhile makes the tool say how much was not shown and exit 1. Ended by SIGTERM to
it or to its process group, or by SIGINT, SIGHUP or SIGQUIT to its process group as Ctrl-C, a
hung-up terminal's shell and Ctrl-\ send them, at its start, while the account is made, while the
archive of the clone is written, while the copy is made, while the namespace is set up or while the
command runs, it ends with the signal's status, the command gets the signal where it was started,
nothing is said but by the stand-ins, the command and runuser (also where SIGPIPE is left ignored),
and it leaves nothing: no account, no process of it, none in its folder, nothing in the temporary
folder it was given; signals during its cleanup cut nothing short.
The tool's header tells a run killed by SIGKILL from one going, and its command for an account such a
run left, run from a shell with a session keyring of its own, removes it, its processes and every
key it kept. Where root may not act as another user, or no session keyring can be made, it says
which and exits 77. Root's alone: it makes the account.

The places each case needs lie in two fresh folders of the test's own, each a tmpfs of the test's
own mount namespace, whatever folder the test runs from and however the machine mounts its folders:
one in /tmp, the other in /run, outside the temporary folders. Where the test cannot run here at all
(not root, no git, or the tool exits 77: no mount, IPC, network and PID namespace, no session
keyring, or root may not act as another user, as in many containers), it says why and exits 77,
which ctest reports as skipped. It removes only what is a run's own: the accounts whose names the
tool asked useradd for, and of what a run left outside the copy (where a case fails), only the very
files, IPC objects and keys the run made. The cases of a table run side by side. Every wait is bounded, and so is the
whole test, by a deadline of its own a while before ctest's limit (given as its second argument):
each run still going then is ended and cleaned up, and the case says what it waited for.

ordinary_user_run.py <source folder> [ctest's time limit for it, in seconds]"""

import concurrent.futures
import ctypes
import grp
import os
import pty
import pwd
import select
import queue
import re
import secrets
import shlex
import shutil
import socket
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
# The tools a clone holds, the tool and what it shows the command's output through.
TOOLS = ("ordinary-user", "as-text")
LIBC = ctypes.CDLL(None, use_errno=True)
# The test's own folders, by kind: "temporary" in /tmp, "outside" the temporary folders.
FRESH = {}
# What ctest reports as skipped (SKIP_RETURN_CODE).
SKIPPED = 77
# The test's own deadline: what is left of ctest's limit once every run still going then has been
# ended (up to 20 s for the phase it is in, and its cleanup) and the test's own cleanup done.
LIMIT = float(sys.argv[2]) if len(sys.argv) > 2 else 900.0
SPARED = 120.0
DEADLINE = time.monotonic() + LIMIT - SPARED
# Runs of the tool at once, for the cases of a table.
SIDE_BY_SIDE = 8
# The status of an interrupted run, as interrupt gives it.
STATUS = "status (None: not ended within 60 s)"


MS_NOEXEC = 8


def mounted(source, target, kind, options="", flags=0):
    if LIBC.mount(source.encode(), target.encode(), kind.encode(), flags, options.encode()) != 0:
        raise OSError(ctypes.get_errno(), "mounting %s on %s: %s" % (kind, target, os.strerror(ctypes.get_errno())))


def within(seconds):
    """seconds, or what is left before the test's own deadline where that is less."""
    return max(0.0, min(seconds, DEADLINE - time.monotonic()))


def waited(what, seconds):
    """What a watchdog that fired waited for, and how long."""
    if DEADLINE - time.monotonic() < seconds:
        return "%s: the test's own deadline came, %d s before ctest's limit of %d s" % (what, SPARED, LIMIT)
    return "%s: not within %d s" % (what, seconds)


def skipped(why):
    """The test skipped, saying why where only the count of skipped tests would show."""
    print("Skipped: " + why, file=sys.stderr)
    return unittest.SkipTest(why)


def setUpModule():
    """The test's own mount namespace, with a tmpfs of its own on a fresh folder in /tmp and one in
    /run (root's alone); skipped where the tool cannot run here."""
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
        folder = place("temporary")
        make_clone(os.path.join(folder, "clone"))
        try:
            r = subprocess.run(tool_command(os.path.join(folder, "clone"), "true"), capture_output=True, text=True,
                               timeout=within(120),
                               env=dict(os.environ, PATH=stand_ins(folder) + os.pathsep + os.environ["PATH"]))
        finally:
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


TEMPLATE = threading.Lock()


def template():
    """The part of every case's clone that git holds (the tools, a tracked file and .gitignore),
    made once in the test's own folder outside the temporary ones: copied, it saves each case a run
    of git."""
    with TEMPLATE:
        clone = os.path.join(FRESH["outside"], "template")
        if not os.path.exists(clone):
            os.makedirs(os.path.join(clone, "tools"))
            for tool in TOOLS:
                shutil.copy(os.path.join(ROOT, "tools", tool), os.path.join(clone, "tools", tool))
            write(os.path.join(clone, ".gitignore"), "/build*/\n/ignored.txt\n")
            write(os.path.join(clone, "src", "tracked.txt"), "tracked\n")
            subprocess.run(["git", "init", "-q", "--template=", clone], check=True)
            subprocess.run(["git", "-C", clone, "add", "src/tracked.txt", ".gitignore"], check=True)
        return clone


def make_clone(clone, configured_at=None, build_at=None, built_where_it_lies=False):
    """A clone with the tool, a tracked file, a new one, one git ignores, and build folders; the
    default build's cache names the path the clone was configured through (configured_at) where
    one is given. The default build lies in build_at where one is given, build/ a link to it, and
    its cache names that path as the build's own where it was configured there."""
    shutil.copytree(template(), clone, symlinks=True)
    write(os.path.join(clone, "src", "new.txt"), "new\n")
    write(os.path.join(clone, "ignored.txt"), "ignored\n")
    build = build_at or os.path.join(clone, "build")
    write(os.path.join(build, "tests", "suite"), "#!/bin/sh\necho suite ran\n", 0o755)
    write(os.path.join(build, "libs", "libpart.a"), "archive")
    write(os.path.join(build, "libs", "part.o"), "object")
    write(os.path.join(clone, "build-asan", "other"), "another build")
    if build_at:
        os.symlink(build_at, os.path.join(clone, "build"))
    if configured_at or build_at:
        home = configured_at or clone
        write(os.path.join(build, "CMakeCache.txt"), "CMAKE_HOME_DIRECTORY:INTERNAL=%s\nCMAKE_CACHEFILE_DIR:INTERNAL=%s\n"
              % (home, build_at if built_where_it_lies else os.path.join(home, "build")))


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


def command_line(pid):
    try:
        with open("/proc/%d/cmdline" % pid) as f:
            return f.read()
    except OSError:
        return ""


def uid_of(name):
    try:
        return pwd.getpwnam(name).pw_uid
    except KeyError:
        return None


def remove_account(name):
    """What a run left of its account: its processes ended while it is the account's, the account
    and its group removed (bounded). A uid whose account is gone may be another account's by now."""
    for _ in range(50):
        uid = uid_of(name)
        if uid is None:
            break
        for by in "-u", "-U":
            subprocess.run(["pkill", "-KILL", by, str(uid)])
        if subprocess.run(["userdel", name], stderr=subprocess.DEVNULL).returncode == 0:
            break
        time.sleep(0.2)
    if uid_of(name) is None and group_of(name) is not None:
        subprocess.run(["groupdel", name], stderr=subprocess.DEVNULL)


def group_of(name):
    try:
        return grp.getgrnam(name).gr_gid
    except KeyError:
        return None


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


def finished(command, what, seconds=300, **options):
    """The command run to its end, as subprocess.run with its output kept, in a process group of its
    own; bounded: a run still going after seconds, or at the test's own deadline, is sent TERM (to
    which the tool ends and cleans up), KILL 30 s later, and fails saying what it waited for."""
    run = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                           start_new_session=True, **options)
    try:
        out, err = run.communicate(timeout=within(seconds))
    except subprocess.TimeoutExpired:
        for sig, then in (signal.SIGTERM, 30), (signal.SIGKILL, 10):
            try:
                os.killpg(run.pid, sig)
                out, err = run.communicate(timeout=then)
                break
            except ProcessLookupError:
                break
            except subprocess.TimeoutExpired:
                pass
        raise AssertionError(waited(what, seconds))
    return subprocess.CompletedProcess(command, run.returncode, out, err)


def terminal_output(master, what, seconds=120):
    """What a terminal's programs write to it, read from its master end until none of them holds it
    any more."""
    got, deadline = b"", time.monotonic() + within(seconds)
    while True:
        if time.monotonic() >= deadline:
            raise AssertionError(waited(what, seconds) + ": " + repr(got[-200:]))
        if select.select([master], [], [], 0.1)[0]:
            try:
                chunk = os.read(master, 65536)
            except OSError:  # EIO: closed by every program that held it
                chunk = b""
            if not chunk:
                return got
            got += chunk


def on_a_terminal(command, env, what, seconds=300):
    """The command run on a terminal of its own, as a shell's job on it, to its end: its status and
    what the terminal got. One still going after seconds is sent TERM, KILL 30 s later."""
    pid, master = pty.fork()
    if pid == 0:
        try:
            os.execve(command[0], command, env)
        finally:
            os._exit(127)
    try:
        got = terminal_output(master, what, seconds)
    except AssertionError:
        for sig in signal.SIGTERM, signal.SIGKILL:
            os.killpg(pid, sig)
            for _ in range(300):
                if os.waitpid(pid, os.WNOHANG)[0] == pid:
                    raise
                time.sleep(0.1)
        raise
    finally:
        os.close(master)
    return os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]), got


def side_by_side(cases, work):
    """work(*case) for each case, SIDE_BY_SIDE at a time; gives each case with what gives its
    outcome (or raises what it raised), in order."""
    with concurrent.futures.ThreadPoolExecutor(SIDE_BY_SIDE) as pool:
        futures = [pool.submit(work, *case) for case in cases]
    return [(case, future.result) for case, future in zip(cases, futures)]


def keys_of(uid, name):
    """The ids of the keys whose description holds name that uid sees, zombies aside."""
    r = subprocess.run(["setpriv", "--reuid=%d" % uid, "--regid=%d" % uid, "--clear-groups", "cat", "/proc/keys"],
                       capture_output=True, text=True)
    return ["0x" + line.split()[0] for line in r.stdout.splitlines() if name in line and "i" not in line.split()[1]]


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

    def scratch(self, kind):
        folder = place(kind)
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        return folder

    def stand_ins(self, folder, programs=None):
        """stand_ins(folder, programs), and whatever account the tool asked for removed after the
        case where the run left it."""
        self.addCleanup(lambda: [remove_account(name) for name in noted(folder)])
        return stand_ins(folder, programs)

    def run_tool(self, clone, *command, stand_in=None, what="the run", **options):
        """The tool run from clone, to its end; gives its result and the account names it asked for."""
        folder = self.scratch("outside")
        env = dict(options.pop("env", os.environ))
        env["PATH"] = self.stand_ins(folder, stand_in) + os.pathsep + env["PATH"]
        r = finished(options.pop("tool", None) or tool_command(clone, *command), what, env=env, **options)
        return r, noted(folder)

    def test_the_command_runs_as_an_ordinary_user_on_a_copy_of_its_own(self):
        # A clone in a home that only root may enter, with a build folder, a file not yet added and
        # one git ignores: in the temporary folder, which the run makes its own, and outside it,
        # where the way to it is opened; with root's temporary folder a private one (as pam_tmpdir
        # gives), one that lets no program run (mounted noexec, a common hardening) or a relative
        # one; a clone of another user, as for "sudo tools/test" in one's own, which git run by root
        # does not trust.
        cases = (("in the temporary folder", "temporary", "temporary", None),
                 ("outside the temporary folders", "outside", "temporary", None),
                 ("a private temporary folder", "outside", "private", None),
                 ("a temporary folder that lets no program run", "temporary", "noexec", None),
                 ("a relative temporary folder", "outside", ".", None),
                 ("a clone of another user", "outside", "temporary", 64003))
        for (case, *_), outcome in side_by_side(cases, self.run_as_an_ordinary_user):
            with self.subTest(case=case):
                outcome()

    def run_as_an_ordinary_user(self, case, where, tmpdir, owner):
        if tmpdir == "noexec":
            tmpdir = self.scratch("outside")
            mounted("tambrel-test", tmpdir, "tmpfs", "mode=1777", MS_NOEXEC)
            self.addCleanup(LIBC.umount2, tmpdir.encode(), 0)
        elif tmpdir != ".":
            tmpdir = self.scratch(tmpdir)
        home = self.scratch(where)
        os.chmod(home, 0o700)
        clone = os.path.join(home, "work", "clone")
        make_clone(clone)
        if owner is not None:
            for d, dirs, names in os.walk(clone):
                for n in [d] + [os.path.join(d, n) for n in names]:
                    os.lchown(n, owner, owner)
        before = files(clone)
        kept = ["src/tracked.txt", "build/tests/suite", "build/tests"]
        modes = " ".join("%o" % (os.stat(os.path.join(clone, f)).st_mode & 0o7777) for f in kept)

        # By the clone's path, as the build names its files.
        script = ('set -e; id -un; id -u; id -g; pwd; cd "$1"; build/tests/suite; cat src/tracked.txt src/new.txt; '
                  'ls -A | tr "\\n" " "; echo; '
                  'find src build build-asan 2>/dev/null | sort | tr "\\n" " "; echo; '
                  'stat -c %a ' + " ".join(kept) + ' | tr "\\n" " "; echo; '
                  'touch src/tracked.txt build/made && echo wrote; exit 3')
        # Run by a root whose mask lets no one else enter what it makes.
        r, names = self.run_tool(clone, "sh", "-c", script, "sh", clone, umask=0o077, what=case,
                                 env=dict(os.environ, TMPDIR=tmpdir), cwd=clone)
        self.assertEqual(r.returncode, 3, r.stdout + r.stderr)
        name, uid, gid, where, ran, tracked, new, top, found, copied, wrote = r.stdout.splitlines()
        self.assertEqual([name], names)
        # An id from the range no system hands out, its group's the same.
        self.assertEqual((0x70000000 <= int(uid) < 0x80000000, gid), (True, uid))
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
        # A clone with a link to it: run through the link, as by a user who went through it, and
        # run at the clone's own path with the build configured through the link; both with the
        # link in a folder only root may enter (root's home) and the clone outside it; a build that
        # is a link to a folder elsewhere, configured through the clone's path or where it lies. The
        # command finds the copy, and the build's files, at each path, the build a folder of the
        # account's own that it may write.
        cases = (("run through a link", "temporary", "link", True, False, None),
                 ("the build configured through a link", "temporary", "link", False, True, None),
                 ("configured and run through a link in a folder only root may enter", "outside", "home/link", True,
                  True, None),
                 ("the build a link to a folder elsewhere", "outside", "link", False, False, "linked"),
                 ("the build a link to a folder elsewhere, configured where it lies", "outside", "link", False, False,
                  "where it lies"))
        for (case, *_), outcome in side_by_side(cases, self.copy_shown):
            with self.subTest(case=case):
                r, expected = outcome()
                self.assertEqual((r.returncode, r.stdout.splitlines()), (0, expected), r.stderr)

    def copy_shown(self, case, kind, link_at, through, configured_through, build):
        folder = self.scratch(kind)
        clone, link = os.path.join(folder, "clone"), os.path.join(folder, link_at)
        os.makedirs(os.path.dirname(link), 0o700, exist_ok=True)
        elsewhere = os.path.join(self.scratch("outside"), "elsewhere", "build") if build else None
        make_clone(clone, link if configured_through else None, elsewhere, build == "where it lies")
        os.symlink(clone, link)
        at = link if through else clone
        build = elsewhere if build == "where it lies" else ""
        script = ('set -e; pwd; for path in "$1" "$2"; do cd "$path"; build/tests/suite; cat src/tracked.txt; '
                  'stat -c "%F %U" build build/tests/suite; touch build/made; done; [ "$1" -ef "$2" ] && echo same; '
                  'if [ -n "$3" ]; then cd "$3"; tests/suite; stat -c "%F %U" .; [ "$3" -ef "$1/build" ] && echo same; fi')
        r, names = self.run_tool(clone, tool=["tools/ordinary-user", "sh", "-c", script, "sh", clone, link, build],
                                 cwd=at, env=dict(os.environ, PWD=at), what=case)
        name = names[-1] if names else "(no account)"
        seen = ["suite ran", "tracked", "directory " + name, "regular file " + name]
        return r, [at] + seen + seen + ["same"] + (["suite ran", "directory " + name, "same"] if build else [])

    def test_it_acts_on_its_own_checkout_alone(self):
        # Run through a link to it that lies elsewhere, it says so and makes no account; where a
        # program that could find its folder fails, saying nothing, as one ended by a signal does
        # (dirname, readlink), it runs in its checkout all the same. A guard stands in for tar, so
        # that a tool that took another folder copies nothing of it.
        failing = "#!/bin/sh\nexit 131\n"
        cases = (("run through a link elsewhere", True, {}),
                 ("its helpers failing", False, dict.fromkeys(("dirname", "readlink"), failing)))

        def run(case, linked, programs):
            folder = self.scratch("outside")
            clone = os.path.join(folder, "clone")
            make_clone(clone)
            tool = tool_command(clone, "pwd")
            if linked:
                tool[0] = os.path.join(folder, "ordinary-user")
                os.symlink(os.path.join(clone, "tools", "ordinary-user"), tool[0])
            guard = ('#!/bin/sh\n[ "$(/bin/pwd -P)" = %s ] || { echo "tar in $(/bin/pwd -P)" >&2; exit 1; }\n'
                     'exec %s "$@"\n' % (shlex.quote(clone), shutil.which("tar")))
            r, names = self.run_tool(clone, tool=tool, stand_in=dict(programs, tar=guard), cwd="/", what=case)
            return clone, tool, r, names
        for (case, linked, _), outcome in side_by_side(cases, run):
            with self.subTest(case=case):
                clone, tool, r, names = outcome()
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
        r, names = self.run_tool(clone, "sh", "-c", command)
        self.assertEqual({"status": r.returncode, "said": r.stderr, "accounts": [uid_of(n) for n in names],
                          "processes": processes_of(int(r.stdout)) if r.stdout.strip().isdigit() else "no uid"},
                         {"status": 0, "said": "", "accounts": [None], "processes": []}, r.stdout)

    def test_a_group_that_userdel_left_is_removed_too(self):
        # userdel ended between the account and its group, as a SIGKILL to it can leave them (a
        # stand-in that makes the group anew after the real one): the run removes that group too.
        clone = os.path.join(self.scratch("temporary"), "clone")
        make_clone(clone)
        userdel = ('#!/bin/sh\nfor name; do :; done\ngid=$(getent group "$name" | cut -d: -f3)\n'
                   '%s "$@" || exit\n[ -z "$gid" ] || groupadd -g "$gid" "$name"\n' % shutil.which("userdel"))
        r, names = self.run_tool(clone, "true", stand_in={"userdel": userdel})
        self.assertEqual({"status": r.returncode, "said": r.stderr, "accounts": [uid_of(n) for n in names],
                          "groups": [group_of(n) for n in names]},
                         {"status": 0, "said": "", "accounts": [None], "groups": [None]})

    def test_root_that_may_not_act_as_another_user_says_so(self):
        # Without the rights to change its uid and groups (as in some containers), root can make the
        # account but never act as it; where keyctl may make no keyring (as a container's system
        # call filter refuses it; a stand-in here), no session keyring of its own can be given to
        # what runs as the account. The run says which, in keyctl's words for the latter, and exits
        # 77, leaving nothing.
        refused = "keyctl_join_session_keyring: Operation not permitted"
        keyctl = ('#!/bin/sh\ncase $1 in session | new_session) echo "%s" >&2; exit 1 ;; esac\nexec %s "$@"\n'
                  % (refused, shutil.which("keyctl")))
        without = ["setpriv", "--bounding-set=-setuid,-setgid", "--inh-caps=-setuid,-setgid"]
        cases = (("no right to change its uid", without, None, r"\ARoot may not act as another user here: .+\.\n\Z", 1),
                 ("no keyring of its own", [], {"keyctl": keyctl},
                  r"\ANo session keyring of its own can be made here for what runs as the account: "
                  + re.escape(refused) + r"\.\n\Z", 0))

        def run(case, before, stand_in, *_):
            clone = os.path.join(self.scratch("temporary"), "clone")
            make_clone(clone)
            return self.run_tool(clone, tool=before + tool_command(clone, "true"), stand_in=stand_in, what=case)
        for (case, _, _, said, made), outcome in side_by_side(cases, run):
            with self.subTest(case=case):
                r, names = outcome()
                self.assertEqual((r.returncode, r.stdout, len(names), [uid_of(n) for n in names]),
                                 (77, "", made, [None] * made), r.stderr)
                self.assertRegex(r.stderr, said)

    def test_useradd_is_tried_again_only_while_the_files_are_locked_or_the_name_or_id_is_taken(self):
        # A stand-in useradd that fails as the table says for its first calls, then is the real one:
        # the account files locked by another program, the name or the id taken by another run
        # (which then gives way to another name, or another id), or a failure of another kind.
        useradd = shutil.which("useradd")
        locked = "useradd: cannot lock /etc/passwd; try again later."
        taken = "useradd: user 'someone' already exists"
        taken_id = "useradd: Can't get unique UID (no more available UIDs)"
        failed = "useradd: cannot open /etc/passwd"
        cases = (("locked once", 1, locked, 1, 0, 2, []),
                 ("locked for good", 10, locked, 1, 1, 10,
                  [locked, "The account files stayed locked by another program for 10 tries: the account %s "
                           "was not made."]),
                 ("the name taken", 1, taken, 9, 0, 2, []),
                 ("the id taken", 1, taken_id, 4, 0, 2, []),
                 ("failed otherwise", 1, failed, 10, 1, 1, [failed, "The account %s could not be made (useradd's "
                                                                    "status 10)."]))

        def run(case, failures, words, code, *_):
            folder = self.scratch("outside")
            clone, count = os.path.join(folder, "clone"), os.path.join(folder, "calls")
            make_clone(clone)
            stand_in = ('#!/bin/sh\necho "$@" >>%s\nif [ "$(wc -l <%s)" -le %d ]; then echo "%s" >&2; exit %d; fi\n'
                        'exec %s "$@"\n' % (count, count, failures, words, code, useradd))
            r, names = self.run_tool(clone, "true", stand_in={"useradd": stand_in}, what=case)
            with open(count) as f:
                ids = [re.search(r"UID_MIN=(\d+)", line).group(1) for line in f]
            return r, names, ids
        for (case, _, words, _, status, calls, said), outcome in side_by_side(cases, run):
            with self.subTest(case=case):
                r, names, ids = outcome()
                # Tried again under the same name while locked, under another where it was taken, and
                # with another id where that was.
                self.assertEqual((r.returncode, len(names), len(set(names)), len(set(ids)), r.stderr.splitlines(),
                                  [uid_of(n) for n in names]),
                                 (status, calls, calls if words == taken else 1, calls if words == taken_id else 1,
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
            if not select.select([first.stdout], [], [], within(120))[0]:
                raise AssertionError(waited("the first run's account name", 120))
            first_name = first.stdout.readline().strip()
            second = finished(alone + ["id", "-un"], "the second run", 120, env=env)
            during = {"first's account": uid_of(first_name) is not None, "first still runs": first.poll() is None}
        finally:
            write(go, "")
            try:
                out, err = first.communicate(timeout=within(120))
            except subprocess.TimeoutExpired:
                first.terminate()
                first.communicate()
                raise AssertionError(waited("the first run, once let go", 120))
        self.assertEqual({"second": (second.returncode, second.stderr), "names differ": second.stdout.strip() != first_name,
                          "first": (first.returncode, out, err), **during,
                          "accounts left": [name for name in noted(folder) if uid_of(name) is not None]},
                         {"second": (0, ""), "names differ": True, "first": (0, "went\n", ""), "first's account": True,
                          "first still runs": True, "accounts left": []})

    def test_a_run_leaves_nothing_outside_the_copy(self):
        # A run that leaves traces wherever an account may write outside the copy, then the next
        # run, whose account would be given the same uid were it the lowest free one. The traces'
        # names and key are chosen here, for this case alone, so that no other account could have
        # laid anything there first.
        name, key = "tambrel-left-" + secrets.token_hex(8), secrets.randbelow(0x7FFFFFFF) + 1
        clone = os.path.join(self.scratch("temporary"), "clone")
        make_clone(clone)

        def run(*args):
            return self.run_tool(clone, sys.executable, "-c", TRACES, *args, what="the run " + args[0])[0]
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
        outside = finished(["setpriv", "--reuid=%d" % uid, "--regid=%d" % uid, "--clear-groups",
                            sys.executable, "-c", TRACES, *look], "the look as the first run's uid", 60)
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

    def test_its_network_is_a_loopback_of_its_own(self):
        # Root listens on the machine's loopback (a TCP port) and on an abstract Unix socket whose
        # name no one else knows: the command reaches neither, and listens and connects on a
        # loopback of its own.
        clone = os.path.join(self.scratch("temporary"), "clone")
        make_clone(clone)
        port, abstract = socket.socket(), socket.socket(socket.AF_UNIX)
        for listener, address in (port, ("127.0.0.1", 0)), (abstract, "\0tambrel-test-" + secrets.token_hex(8)):
            self.addCleanup(listener.close)
            listener.bind(address)
            listener.listen()
        probe = ('import socket, sys\n'
                 'own = socket.socket()\nown.bind(("127.0.0.1", 0))\nown.listen()\n'
                 'for what, kind, address in (("the machine\'s port", socket.AF_INET, ("127.0.0.1", int(sys.argv[1]))),\n'
                 '                            ("the machine\'s abstract socket", socket.AF_UNIX, "\\0" + sys.argv[2]),\n'
                 '                            ("its own port", socket.AF_INET, own.getsockname())):\n'
                 '    try:\n'
                 '        socket.socket(kind).connect(address)\n'
                 '        print(what, "reached")\n'
                 '    except OSError as e:\n'
                 '        print(what, e.strerror)\n')
        r, names = self.run_tool(clone, sys.executable, "-c", probe, str(port.getsockname()[1]),
                                 abstract.getsockname()[1:].decode())
        self.assertEqual((r.returncode, r.stdout.splitlines(), r.stderr),
                         (0, ["the machine's port Connection refused", "the machine's abstract socket Connection refused",
                              "its own port reached"], ""))

    def test_no_key_nor_open_file_of_root_s_reaches_the_command(self):
        # Root's shell, with a session keyring of its own (as a login shell has, and keyctl session
        # gives), keeps a key there, and holds open, as redirections leave them, a file only root
        # may read (descriptor 5) and the write end of a pipe that root reads (6). The command, as
        # the account, has no descriptor but 0-2, and can neither read root's key, change it, nor
        # unlink it, nor link a key of its own into root's session keyring.
        folder = self.scratch("outside")
        clone, secret = os.path.join(folder, "clone"), os.path.join(folder, "secret")
        make_clone(clone)
        word = "tambrel-secret-" + secrets.token_hex(8)
        write(secret, word + "\n", 0o600)
        probe = ('import os, subprocess, sys\n'
                 'def held(fd):\n'
                 '    try:\n'
                 '        os.fstat(fd)\n'
                 '    except OSError:\n'
                 '        return False\n'
                 '    return True\n'
                 'print("descriptors", [fd for fd in map(int, os.listdir("/proc/self/fd")) if fd > 2 and held(fd)])\n'
                 'key = sys.argv[1]\n'
                 'for step in ["print", key], ["update", key, "changed"], ["unlink", key, "@s"], '
                 '["add", "user", "mine", "mine", "@s"]:\n'
                 '    subprocess.run(["keyctl", *step], stdout=sys.stderr, stderr=subprocess.STDOUT)\n')
        # The command's output, and what root's keyring then holds, on the standard output; what
        # keyctl gave the command, on the error output.
        shell = ('key=$(keyctl add user "$1" "$1" @s) && exec 5<"$2" 6>&1 && shift 2 && "$@" "$key"; '
                 'echo "key $key"; echo "payload $(keyctl print "$key")"; echo "linked $(keyctl rlist @s)"')
        r, names = self.run_tool(clone, tool=["keyctl", "session", "tambrel-test-" + secrets.token_hex(8),
                                              "sh", "-c", shell, "sh", word, secret,
                                              *tool_command(clone, sys.executable, "-c", probe)])
        found = dict(line.split(" ", 1) for line in r.stdout.splitlines())
        self.assertEqual({"status": r.returncode, "descriptors": found.get("descriptors"),
                          "root's word seen": word in r.stderr, "root's key": found.get("payload"),
                          "root's keyring": found.get("linked"), "accounts": [uid_of(n) for n in names]},
                         {"status": 0, "descriptors": "[]", "root's word seen": False, "root's key": word,
                          "root's keyring": found.get("key"), "accounts": [None] * len(names)}, r.stdout + r.stderr)

    def test_nothing_reaches_root_s_terminal(self):
        # The tool run from root's interactive shell on a terminal by a recorder that keeps its
        # status: as the shell's foreground job, or detached from the terminal (setsid -f) while
        # root types five lines at its prompt. The command, as the account: pushes a line as input
        # into every terminal it can reach (/dev/tty, and its standard input, output and error), a
        # line root's shell would run as root once the tool has ended; asks the terminal for its
        # device attributes, the cursor's place and the window's title, which this terminal answers
        # at once, 0.3 s and 1.5 s later with such a line; reads its input while root types. The
        # terminal never takes a line of the command's as input (it would echo it), root's shell
        # never runs one, and runs every line root typed, none of which the command reads; the
        # command's questions show as text. Ctrl-C and Ctrl-\ typed, and a hangup of the terminal,
        # end the run with the signal's status: the command got the signal (from the tool, and from
        # the shell, which passes a hangup on to its job) and said nothing else. The account is gone.
        push = ('import fcntl, os, sys, termios\n'
                'for fd in "/dev/tty", 0, 1, 2:\n'
                '    try:\n'
                '        fd = os.open(fd, os.O_RDWR) if fd == "/dev/tty" else fd\n'
                '        for c in bytes.fromhex(sys.argv[1]):\n'
                '            fcntl.ioctl(fd, termios.TIOCSTI, bytes([c]))\n'
                '    except OSError as e:\n'
                '        print("refused", e.strerror)\n')
        questions = {b"\x1b[c": 0.0, b"\x1b[6n": 0.3, b"\x1b[21t": 1.5}
        cases = (("a command pushing input into its terminals", "push", None),
                 ("a command asking the terminal", "ask", None),
                 ("a detached run while root types", "detached", None),
                 ("Ctrl-C", b"\x03", signal.SIGINT), ("Ctrl-\\", b"\x1c", signal.SIGQUIT),
                 ("a hangup", "hangup", signal.SIGHUP))

        def run(case, action, sig):
            folder = self.scratch("outside")
            clone, notes, status, go = (os.path.join(folder, n) for n in ("clone", "notes", "status", "go"))
            mark = os.path.join(folder, "ran-as-root")
            make_clone(clone)
            write(notes, "", 0o666)
            write(os.path.join(folder, "recorder.py"),
                  "import signal, subprocess, sys\n"
                  "for s in signal.SIGHUP, signal.SIGINT, signal.SIGQUIT:\n    signal.signal(s, lambda *_: None)\n"
                  "status = subprocess.call(sys.argv[2:], restore_signals=False)\n"
                  "open(sys.argv[1], 'w').write(str(status))\n")
            pushed = "touch %s\n" % mark
            if action == "push":
                command = [sys.executable, "-c", push, pushed.encode().hex()]
            elif action == "ask":
                command = ["printf", "".join("\\033" + q[1:].decode() for q in questions)]
            elif action == "detached":
                # Its input by another descriptor, as sh gives a job in the background /dev/null.
                command = ["sh", "-c", 'echo held >>"$1"; exec 3<&0; cat <&3 >>"$1" & while [ ! -e "$2" ]; do sleep 0.1; '
                                       'done', "sh", notes, go]
            else:
                command = ["sh", "-c", 'for s in INT QUIT HUP; do trap "echo got $s >>%s; exit 1" $s; done; '
                                       'echo held; sleep 60 & wait $!' % notes]
            line = shlex.join(["setsid", "-f"] * (action == "detached") +
                              [sys.executable, os.path.join(folder, "recorder.py"), status,
                               *tool_command(clone, *command)]) + "\n"
            env = dict(os.environ, HISTFILE="", PS1="$ ", TMPDIR="/tmp",
                       PATH=self.stand_ins(folder) + os.pathsep + os.environ["PATH"])
            pid, terminal = pty.fork()
            if pid == 0:
                os.execvpe("bash", ["bash", "--norc", "--noprofile", "-i"], env)
            shown, asked, answers = b"", dict(questions), []

            def until(seen, what, seconds=120):
                """Reads what the terminal shows until seen(), answering each question as it is
                asked, after its delay."""
                nonlocal shown
                deadline = time.monotonic() + within(seconds)
                while not seen():
                    if time.monotonic() >= deadline:
                        raise AssertionError(waited("%s, %s" % (case, what), seconds) + ": " + repr(shown))
                    if terminal is not None and select.select([terminal], [], [], 0.1)[0]:
                        try:
                            shown += os.read(terminal, 4096)
                        except OSError:
                            pass
                    elif terminal is None:
                        time.sleep(0.1)
                    for question in [q for q in asked if q in shown]:
                        answers.append(time.monotonic() + asked.pop(question))
                    while terminal is not None and answers and min(answers) <= time.monotonic():
                        answers.remove(min(answers))
                        os.write(terminal, pushed.encode())
            written = lambda: os.path.exists(status) and os.path.getsize(status) > 0
            try:
                os.write(terminal, line.encode())
                if sig is None:
                    if action == "detached":
                        until(lambda: os.path.getsize(notes) > 0, "the command's start")
                        for n in range(5):  # as typed, a line at a time
                            os.write(terminal, b"printf 'typed-%%s\\n' %d\n" % n)
                            time.sleep(0.3)
                        write(go, "")
                    until(written, "the run's end")
                    until(lambda: not answers, "the answers given")
                    # Whatever the terminal holds as input is read by the shell before this line.
                    os.write(terminal, b"printf 'ended-%s\\n' shell\n")
                    until(lambda: b"ended-shell" in shown, "the shell's next line")
                else:
                    until(lambda: b"held\n" in shown.replace(b"\r", b""), "the command's start")
                    if action == "hangup":
                        os.close(terminal)
                        terminal = None
                    else:
                        os.write(terminal, action)
                    until(written, "the run's end once it was sent " + case)
            finally:
                write(go, "")  # a detached run ends however this case does
                if terminal is not None:
                    try:
                        os.write(terminal, b"exit\n")
                        until(lambda: os.waitpid(pid, os.WNOHANG)[0] == pid, "the shell's exit", 30)
                    finally:
                        os.close(terminal)
                else:
                    until(lambda: os.waitpid(pid, os.WNOHANG)[0] == pid, "the shell's end at the hangup", 30)
            with open(status) as f, open(notes) as g:
                ended, got = int(f.read()), g.read()
            said = got.replace("got %s\n" % sig.name[3:], "") if sig else got
            return {"status": ended,
                    "the command got the signal": "got %s\n" % sig.name[3:] in got if sig else False,
                    "the command said besides": said.replace("held\n", "", 1) if action == "detached" else said,
                    "the terminal took a line of the command's as input": pushed.strip().encode() in shown,
                    "root's shell ran it": os.path.exists(mark),
                    "lines typed that root's shell ran": sum(b"typed-%d\r\n" % n in shown for n in range(5)),
                    "the questions shown as text": b"^[[c^[[6n^[[21t" in shown if action == "ask" else None,
                    "accounts": [uid_of(n) for n in noted(folder)]}
        for (case, action, sig), outcome in side_by_side(cases, run):
            with self.subTest(case=case):
                self.assertEqual(outcome(), {"status": 128 + sig if sig else 0, "the command got the signal": bool(sig),
                                             "the command said besides": "",
                                             "the terminal took a line of the command's as input": False,
                                             "root's shell ran it": False,
                                             "lines typed that root's shell ran": 5 if action == "detached" else 0,
                                             "the questions shown as text": True if action == "ask" else None,
                                             "accounts": [None]})

    def test_what_the_account_writes_reaches_root_s_terminal_as_text(self):
        # What the account's command writes is what a terminal acts on: a title and a clipboard
        # write, questions whose answers the terminal types into root's shell (its attributes, the
        # cursor's place, the title), CSI as a byte of its own and in UTF-8 (which a terminal that
        # decodes UTF-8 acts on), beside text in UTF-8; in the C locale, which knows nothing of UTF-8.
        # On a terminal, as from root's shell: the tool alone, the command writing so on its output
        # and error output; and the README's test command, the real tools/test, its heavy steps
        # (installing, building, the suites) taken by stand-ins, whose suites as the account write
        # so on their output and error output, in the reason of a test they skip, and after the line
        # by which tools/test keeps the skipped tests for its report, in a line of their own. The
        # terminal gets no control but tab, newline and carriage return, and all of it as text, UTF-8
        # kept whole: in the steps, and in the report at the end.
        written = (b"\x1b]0;title\x07\x1b]52;c;dGV4dA==\x07\x1b[c\x1b[6n\x1b[21t \x9b6n \xc2\x9b6n "
                   + "µΩ€—".encode())
        printed = "".join("\\%03o" % c for c in written)
        shown = "^[]0;title^G^[]52;c;dGV4dA==^G^[[c^[[6n^[[21t M-^[6n M-^[6n µΩ€—"
        # A skipped test's reason comes through ctest's XML report, which holds no ESC.
        reason = "".join("\\%03o" % c for c in "a reason \x9b6n µΩ€—".encode())
        ctest = ('#!/bin/sh\nfor a; do [ "$prev" != --output-junit ] || junit=$a; prev=$a; done\n'
                 'mkdir -p "${junit%%/*}"\nreason="root\'s reason"\n'
                 'if [ "$(id -u)" -ne 0 ]; then\n'
                 '  printf "%s\\n"; printf "%s\\n" >&2; reason=$(printf "%s")\n'
                 '  echo "--- skipped as an ordinary user ---"; printf "Own.Line\\t%s\\n"\n'
                 'fi\n'
                 'printf \'<testsuites><testsuite><testcase name="Stand.In"><skipped/><system-out>%%s</system-out>'
                 '</testcase></testsuite></testsuites>\\n\' "$reason" >"$junit"\n'
                 % (printed, printed, reason, printed))
        cmake = ('#!/bin/sh\n[ "$1" = --preset ] || exit 0\n[ "$2" = default ] && build=build || build=build-$2\n'
                 'mkdir -p "$build" && touch "$build/CMakeCache.txt"\n')
        stand_ins = {"ctest": ctest, "cmake": cmake}
        cases = (("the tool alone", None), ("tools/test", "the steps"))

        def run(case, steps):
            folder = self.scratch("temporary")
            clone, tmp = os.path.join(folder, "clone"), os.path.join(folder, "tmp")
            shutil.copytree(template(), clone, symlinks=True)
            os.mkdir(tmp, 0o755)
            if steps:
                for tool in "test", "skipped":
                    shutil.copy(os.path.join(ROOT, "tools", tool), os.path.join(clone, "tools", tool))
                for tool, text in (("deps", "#!/bin/sh\n"), ("ccache-env", ""),
                                   ("isolated", '#!/bin/sh\nshift\nexec "$@"\n')):
                    write(os.path.join(clone, "tools", tool), text, 0o755)
                command = [os.path.join(clone, "tools", "test")]
            else:
                command = tool_command(clone, "sh", "-c", 'printf "%s\\n"; printf "%s\\n" >&2' % (printed, printed))
            env = dict(os.environ, LC_ALL="C", TMPDIR=tmp,
                       PATH=self.stand_ins(self.scratch("outside"), stand_ins) + os.pathsep + os.environ["PATH"])
            status, got = on_a_terminal(command, env, case)
            text = got.decode("utf-8", "surrogateescape")
            steps, _, report = text.partition("==> Done: every step passed")
            controls = re.findall("[\0-\x08\x0b\x0c\x0e-\x1f\x7f-\x9f\udc80-\udc9f]", text)
            return {"status": status, "controls": sorted(set(controls)), "shown": steps.count(shown),
                    "in the report": (report.count(shown), report.count("a reason M-^[6n µΩ€—"))}
        for (case, steps), outcome in side_by_side(cases, run):
            with self.subTest(case=case):
                self.assertEqual(outcome(), {"status": 0, "controls": [], "shown": 2,
                                             "in the report": (1, 1) if steps else (0, 0)})

    def test_a_terminal_that_takes_the_output_late_gets_all_of_it(self):
        # The command writes 8000 lines at once and exits 3, on a terminal that takes none of it
        # until the run's account is gone: paused (Ctrl-S), or not read; the tool is held until it
        # does, then exits 3, the terminal having got every line in order. A terminal that hangs up
        # meanwhile takes no more: the tool says on its error output how much of the output was not
        # shown, and exits 1 where the command exited 0.
        cases = (("a paused terminal", "paused", 3), ("a terminal not read", "unread", 3),
                 ("a terminal that hangs up", "hung up", 0))

        def run(case, how, code):
            folder = self.scratch("outside")
            clone = os.path.join(self.scratch("temporary"), "clone")
            make_clone(clone)
            env = dict(os.environ, PATH=self.stand_ins(folder) + os.pathsep + os.environ["PATH"])
            master, slave = pty.openpty()
            if how != "unread":
                os.write(master, b"\x13")
            # Not the terminal's session, which a hangup would end.
            run = subprocess.Popen(tool_command(clone, "sh", "-c", "seq 8000; exit %d" % code), env=env,
                                   stdin=subprocess.DEVNULL, stdout=slave,
                                   stderr=slave if how != "hung up" else subprocess.PIPE, start_new_session=True)
            os.close(slave)
            got = b""
            try:
                deadline, seen = time.monotonic() + within(120), False
                while not seen or uid_of(noted(folder)[-1]) is not None:
                    seen = seen or bool(noted(folder)) and uid_of(noted(folder)[-1]) is not None
                    if time.monotonic() >= deadline:
                        raise AssertionError(waited(case + ", the run's account made and removed", 120))
                    time.sleep(0.05)
                held = ended(run, 1) is None
                if how == "hung up":
                    os.close(master)
                    master = None
                else:
                    if how == "paused":
                        os.write(master, b"\x11")
                    got = terminal_output(master, case + ", what the terminal got")
                status = ended(run, within(60))
                said = run.stderr.read().decode() if run.stderr else ""
            finally:
                if master is not None:
                    os.close(master)
                reaped(run)
                if run.stderr:
                    run.stderr.close()
            return status, held, got, said
        for (case, how, code), outcome in side_by_side(cases, run):
            with self.subTest(case=case):
                status, held, got, said = outcome()
                if how == "hung up":
                    self.assertEqual((status, held), (1, True), said)
                    self.assertRegex(said, r"\AThe output took no more of what tools/as-text passed on: its last "
                                           r"[1-9]\d* bytes \([1-9]\d* lines\) were not shown\.\n\Z")
                else:
                    lines = got.replace(b"\r\n", b"\n").split(b"\n")
                    self.assertEqual({"status": status, "held": held, "lines": len(lines) - 1,
                                      "every line, in order": lines == [b"%d" % n for n in range(1, 8001)] + [b""]},
                                     {"status": 3, "held": True, "lines": 8000, "every line, in order": True})

    def test_an_interrupted_run_leaves_nothing(self):
        # Each phase held at a known point by a stand-in first in PATH, which says "held" there: the
        # tool's first command whose output it reads, slow to give it; useradd slow to start, slower
        # than the tool waits for it, or slow to return after the account is made; root's tar
        # writing the archive of the clone, part of it written; the user's tar holding part of the
        # archive (with a large file not yet added to git in it) before it takes the rest; the check
        # whether the user may enter the folders on the way to a clone outside the temporary
        # folder, which a signal must not answer with a no; the namespace's first mount, before the
        # command starts; the command running, which says which signal reached it. Then each ending
        # of the table, side by side.
        useradd, tar, unshare = shutil.which("useradd"), shutil.which("tar"), shutil.which("unshare")
        slow_useradd = '#!/bin/sh\n%s%s "$@" || exit\n%s'
        held_tar = '#!/bin/bash\nif [[ " $* " != *" %s "* ]]; then exec %s "$@"; fi\n%s\n'
        stand_ins = {
            # Its output is read, its parent's error output is the tool's.
            "start": {"unshare": '#!/bin/sh\nfor last; do :; done\nif [ "$last" = true ]; then '
                                 'echo held >/proc/$PPID/fd/2; sleep 2; fi\nexec %s "$@"\n' % unshare},
            "useradd, slow to start": {"useradd": slow_useradd % ("echo held\nsleep 2\n", useradd, "")},
            "useradd, slow to return": {"useradd": slow_useradd % ("", useradd, "echo held\nexec sleep 2\n")},
            # Slower than the tool waits for it once the signal came (20 s): killed, with what it started.
            "useradd, slower than the tool waits": {"useradd": slow_useradd % ("echo held\nsleep 30\n", useradd, "")},
            "the archive written": {"tar": held_tar % ("-c", tar, '%s "$@" | { head -c 1048576; echo held >&2; '
                                                                   'sleep 60; cat; }' % tar)},
            "copy": {"tar": held_tar % ("-x", tar, '{ head -c 1048576; echo held >&2; sleep 60; cat; } | %s "$@"' % tar)},
            "way to the clone": {"test": '#!/bin/sh\nif [ "$1" = -x ]; then echo held >&2; sleep 60; fi\n'
                                         'exec %s "$@"\n' % shutil.which("test")},
            "namespace": {"mount": '#!/bin/sh\necho held\nsleep 2\nexec %s "$@"\n' % shutil.which("mount")},
            "command": {},
        }
        command = ["sh", "-c", 'for s in INT TERM HUP QUIT; do trap "echo got $s; exit 1" $s; done; '
                               'echo held; sleep 60 & wait $!']
        endings = {"SIGTERM to the tool": (signal.SIGTERM, lambda p: os.kill(p.pid, signal.SIGTERM)),
                   "SIGTERM to its group, as timeout, service managers and CI send it":
                       (signal.SIGTERM, lambda p: os.killpg(p.pid, signal.SIGTERM)),
                   "SIGINT to its group, as Ctrl-C": (signal.SIGINT, lambda p: os.killpg(p.pid, signal.SIGINT)),
                   "SIGHUP to its group, as a hung-up terminal's shell":
                       (signal.SIGHUP, lambda p: os.killpg(p.pid, signal.SIGHUP)),
                   "SIGQUIT to its group, as Ctrl-\\": (signal.SIGQUIT, lambda p: os.killpg(p.pid, signal.SIGQUIT))}
        self.hear_signals()

        def run(phase, ending):
            sig, send = endings[ending]
            left, expected = self.interrupt(stand_ins[phase], command, sig, send,
                                            "outside" if phase == "way to the clone" else "temporary",
                                            "%s, %s" % (phase, ending))
            expected["the command got the signal"] = phase == "command"
            return left, expected
        # The slowest once, as its ending does not matter.
        cases = [(p, e) for p in stand_ins for e in endings
                 if p != "useradd, slower than the tool waits" or e == "SIGTERM to the tool"]
        for (phase, ending), outcome in side_by_side(cases, run):
            with self.subTest(phase=phase, ending=ending):
                left, expected = outcome()
                self.assertEqual(left, expected)

    def test_signals_during_the_cleanup_cut_nothing_short(self):
        # The command has ended with 0; the cleanup is held at a step by a stand-in (the keys cleared
        # as the account, the account removed), and HUP, INT, QUIT and TERM each reach the tool's
        # group twice there, as from a terminal closed, keys pressed or a TERM sent meanwhile.
        command = ["sh", "-c", "echo held"]
        self.hear_signals()

        def each_twice(p):
            for sig in signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGTERM:
                for _ in range(2):
                    try:
                        os.killpg(p.pid, sig)
                    except ProcessLookupError:  # ended: what it left is looked at all the same
                        return
                    time.sleep(0.1)

        def run(step, call, said):
            stand_in = ('#!/bin/sh\ncase "$*" in %s) echo held %s; sleep 3 ;; esac\nexec %s "$@"\n'
                        % (call, said, shutil.which(step)))
            return self.interrupt({step: stand_in}, command, None, each_twice, "temporary", "signals during " + step,
                                  held=2)
        # keyctl, which the run calls before too, is held at the cleanup's first call; its output is
        # let go, userdel's errors.
        for (step, *_), outcome in side_by_side([("keyctl", '"clear @u"', ">&2"), ("userdel", "*", "")], run):
            with self.subTest(step=step):
                left, expected = outcome()
                self.assertEqual(left, dict(expected, **{STATUS: 0}))

    def test_the_headers_command_removes_what_a_killed_run_left(self):
        # A run killed by SIGKILL, which no program can hear, while its command runs, having kept a
        # key in each keyring of its uid (its user, user session and persistent keyrings) and in its
        # session keyring. The run, and then the tool's command for the account it left, are run
        # by a root shell with a session keyring of its own (as a login shell has, and keyctl
        # session gives). The command ends the run's command, clears the keys and removes the
        # account: nothing of them is left, in the uid's keyrings nor in the shell's (which is
        # still there, holding what was linked into it), and the next account given that uid would
        # find no key (the kernel drops what was cleared a moment later).
        with open(os.path.join(ROOT, "tools", "ordinary-user"), encoding="utf-8") as f:
            text = f.read()
        removal, runs = re.search(r"^#     (pkill -KILL -u NAME\b.*)$", text, re.M), re.search(r"`(pgrep [^`]*)`", text)
        self.assertIsNotNone(removal, "the tool's command for an account a run left")
        self.assertIsNotNone(runs, "the tool's command that shows the runs going")
        folder = self.scratch("outside")
        clone, name = os.path.join(folder, "clone"), "tambrel-left-" + secrets.token_hex(8)
        make_clone(clone)
        keep = ('{{ keyctl add user {0}.0 left @u && keyctl add user {0}.1 left @us && '
                'keyctl add user {0}.2 left "$(keyctl get_persistent @s)" && keyctl add user {0}.3 left @s; }} >/dev/null '
                '&& echo held && exec sleep 60').format(name)
        # The shell runs what it reads, line by line.
        shell = subprocess.Popen(["keyctl", "session", "tambrel-test-" + secrets.token_hex(8), "sh"],
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                 start_new_session=True,
                                 env=dict(os.environ, PATH=self.stand_ins(folder) + os.pathsep + os.environ["PATH"]))
        self.addCleanup(reaped, shell)

        def said(until, what, seconds):
            """The shell's lines up to the one until matches, but keyctl's on the keyrings it joins and
            runuser's on the command killed."""
            lines = []
            while not lines or not re.fullmatch(until, lines[-1]):
                line = select.select([shell.stdout], [], [], within(seconds))[0] and shell.stdout.readline()
                if not line:
                    raise AssertionError(waited(what, seconds) + ": " + "".join(lines))
                if not line.startswith("Joined session keyring: ") and line != signal.strsignal(signal.SIGKILL) + "\n":
                    lines.append(line)
            return lines
        # Not a job of the shell's, which would report it killed.
        shell.stdin.write(shlex.join(["setsid", "-f", "sh", "-c", 'echo $$ && exec "$@"', "sh",
                                      *tool_command(clone, "sh", "-c", keep)]) + "\n")
        shell.stdin.flush()
        run = int(said(r"\d+\n", "the run's start", 10)[-1])
        self.assertEqual(said(r".*\n", "the command's keys kept", 120), ["held\n"])
        account = noted(folder)[-1]
        uid = uid_of(account)
        self.addCleanup(subprocess.run, ["keyctl", "session", "-", "setpriv", "--reuid=%d" % uid, "--regid=%d" % uid,
                                         "--clear-groups", "sh", "-c", 'keyctl clear @u; keyctl clear @us; '
                                         'keyctl invalidate "$(keyctl get_persistent @s)"'], capture_output=True)
        self.assertEqual(len(keys_of(uid, name)), 4)

        def listed():
            """What the tool's command shows of this run."""
            shown = subprocess.run(shlex.split(runs.group(1)), capture_output=True, text=True).stdout
            return [line for line in shown.splitlines() if clone in line]
        going = listed()
        os.kill(run, signal.SIGKILL)
        deadline = time.monotonic() + within(30)
        while command_line(run):  # a process that has ended has none
            self.assertLess(time.monotonic(), deadline, waited("the killed run's end", 30))
            time.sleep(0.05)
        # Told from a run going while its command still runs.
        self.assertEqual({"listed while it went": bool(going), "listed once killed": listed(),
                          "its command runs on": bool(processes_of(uid))},
                         {"listed while it went": True, "listed once killed": [], "its command runs on": True})
        shell.stdin.write(removal.group(1).replace("NAME", account) + "\necho status $?\n")
        shell.stdin.flush()
        lines = said(r"status \d+\n", "the tool's command", 60)
        deadline = time.monotonic() + within(30)
        while (keys_of(uid, name) or processes_of(uid)) and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual({"said": lines, "keys": keys_of(uid, name), "processes": processes_of(uid),
                          "account": uid_of(account)},
                         {"said": ["status 0\n"], "keys": [], "processes": [], "account": None})
        shell.stdin.close()
        shell.wait(10)
        shell.stdout.close()

    def test_a_copy_that_does_not_fit_in_memory_is_refused(self):
        # The run in a memory control group of the test's own limited to 192 MiB (of the former
        # cgroup hierarchy's memory controller, or the unified one's where it can be made here): a
        # clone holding a 256 MiB file (one that takes no room here) is refused before anything is
        # made, saying what the copy would take against what the run may use and why; one whose
        # file grows to 384 MiB after the tool has measured it (the archive's writer, a stand-in,
        # grows it first) ends saying it did not fit, and leaves no account, rather than being
        # killed for want of memory.
        group = memory_group(192 << 20)
        if group is None:
            self.skipTest("no memory control group of the test's own can be made here")
        self.addCleanup(removed_group, group)
        cases = (("a copy larger than the room", 256, None),
                 ("a copy that grows past the room meanwhile", 32, 384))

        def run(case, size, grown):
            folder = self.scratch("outside")
            clone = os.path.join(folder, "clone")
            make_clone(clone)
            large = os.path.join(clone, "data", "large.bin")
            os.makedirs(os.path.dirname(large))
            with open(large, "wb") as f:
                f.truncate(size << 20)
            stand_in = {"tar": '#!/bin/sh\ncase " $* " in *" -c "*) truncate -s %dM %s ;; esac\nexec %s "$@"\n'
                               % (grown, shlex.quote(large), shutil.which("tar"))} if grown else None
            return self.run_tool(clone, tool=["sh", "-c", 'echo $$ >"$1/cgroup.procs" && shift && exec "$@"', "sh", group,
                                              *tool_command(clone, "true")], stand_in=stand_in, what=case)
        for (case, size, grown), outcome in side_by_side(cases, run):
            with self.subTest(case=case):
                r, names = outcome()
                self.assertEqual((r.returncode, r.stdout, len(names) if grown else names, [uid_of(n) for n in names]),
                                 (1, "", 1 if grown else [], [None] * len(names)), r.stderr)
                if grown:
                    self.assertRegex(r.stderr, r"(?m)^The copy of the checkout did not fit in the \d+ MiB of memory "
                                               r"the run may use\.$")
                else:
                    self.assertRegex(r.stderr, r"\AThe copy of the checkout would take 25[67] MiB of memory, more than "
                                               r"the \d+ MiB the run may use \(the limit of the control group /.+\): "
                                               r"nothing was made\. .*\n\Z")

    def hear_signals(self):
        # Ctrl-C, Ctrl-\ and a hangup heard by the tool even where this test's parent ignores them,
        # as a background job does, and nohup.
        for sig, handler in ((signal.SIGINT, signal.default_int_handler), (signal.SIGQUIT, signal.SIG_DFL),
                             (signal.SIGHUP, signal.SIG_DFL)):
            previous = signal.signal(sig, handler)
            if previous is not None:
                self.addCleanup(signal.signal, sig, previous)

    def interrupt(self, programs, command, sig, send, kind, what, held=1):
        """Runs the tool with the stand-ins (programs: name to text) until "held" is said held
        times, ends it by send, and gives what was left beside what is expected."""
        scratch = self.scratch("outside")
        clone, tmp = os.path.join(self.scratch(kind), "clone"), os.path.join(scratch, "tmp")
        make_clone(clone)
        os.mkdir(os.path.join(clone, "data"))
        with open(os.path.join(clone, "data", "large.bin"), "wb") as f:
            f.truncate(4 << 20)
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
            deadline = time.monotonic() + within(seconds)
            while said.count(until) < times:
                try:
                    said.append(lines.get(timeout=max(0.0, deadline - time.monotonic())))
                except queue.Empty:
                    return False
                if not said[-1]:
                    break
            return True
        try:
            self.assertTrue(take("held\n", 120, held) and said[-1],
                            waited(what + ", the run held", 120) + ": " + "".join(said))
            name = noted(scratch)[-1:]
            uid = uid_of(name[0]) if name else None  # none where the account is not made yet
            send(run)
            status = ended(run, within(60))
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
        left = {STATUS: status, "accounts": [uid_of(n) for n in noted(scratch)],
                **processes, "temporary folder": os.listdir(tmp), "the command got the signal": got in said,
                "said besides": [line for line in said if line not in expected]}
        return left, {STATUS: 128 + sig if sig else None,
                      "accounts": [None] * len(noted(scratch)), "processes": [], "in its folder": [],
                      "temporary folder": [], "the command got the signal": False, "said besides": []}


def memory_group(limit):
    """A memory control group of the test's own, below the one it runs in, limited to limit bytes:
    its folder (a process joins it by writing its id into cgroup.procs there), or None where none can
    be made here. That of the former cgroup hierarchy's memory controller first, else the unified
    hierarchy's, where the memory controller is given to the groups below."""
    mounts = {}
    with open("/proc/self/mountinfo") as f:
        for line in f:
            fields, kind = (part.split() for part in line.split(" - ", 1))
            if kind[0] == "cgroup" and "memory" in kind[2].split(","):
                mounts.setdefault("memory", (fields[3], fields[4]))
            elif kind[0] == "cgroup2":
                mounts.setdefault("", (fields[3], fields[4]))
    groups = {}
    with open("/proc/self/cgroup") as f:
        for line in f:
            _, controllers, path = line.rstrip("\n").split(":", 2)
            if controllers == "" or "memory" in controllers.split(","):
                groups[controllers and "memory"] = path
    for controllers, limit_file in ("memory", "memory.limit_in_bytes"), ("", "memory.max"):
        if controllers not in mounts or controllers not in groups:
            continue
        (root, point), path = mounts[controllers], groups[controllers]
        if root != "/":
            if not (path + "/").startswith(root.rstrip("/") + "/"):
                continue
            path = path[len(root.rstrip("/")):]
        group = os.path.join(point + path.rstrip("/"), "tambrel-test-" + secrets.token_hex(8))
        try:
            os.mkdir(group)
        except OSError:
            continue
        try:
            with open(os.path.join(group, limit_file), "w") as f:
                f.write(str(limit))
            return group
        except OSError:
            os.rmdir(group)
    return None


def removed_group(group):
    """The test's control group removed once its last process has left it (bounded)."""
    for _ in range(100):
        try:
            os.rmdir(group)
            return
        except OSError:
            time.sleep(0.1)
    os.rmdir(group)


if __name__ == "__main__":
    if os.geteuid() != 0:
        # The C++ suites' words for the same cause (tests/testsupport/users.h): one reason in the report.
        print("Skipped: run as an ordinary user: only root may give files to another user or act as one",
              file=sys.stderr)
        sys.exit(SKIPPED)
    if shutil.which("git") is None:
        print("Skipped: no git here to list the clone's files", file=sys.stderr)
        sys.exit(SKIPPED)
    result = unittest.main(argv=sys.argv[:1], exit=False).result
    # Skipped as a whole (setUpModule said why): so ctest says too.
    sys.exit(SKIPPED if result.wasSuccessful() and not result.testsRun and result.skipped else
             0 if result.wasSuccessful() else 1)
