#!/usr/bin/env python3
"""A Python client that forks (os.fork) while a window of the library is open on its X display:
each child ends with its own status and its own atexit handlers run, whether it called the library
(a window call, answered at once as without a display) or not, and whether it ends by sys.exit or
by the end of the script. Each child's handler prints "ended <status>"; then the parent prints the
statuses it saw, -1 for a child that hung (ended then, and what its watch saw said on stderr).

With "during-start" it forks child after child while the first window comes up (until Qt's D-Bus
thread is up, 100 children at most), each ending at once by sys.exit(7), and prints how many ended
so, or the first other status.

With "saves-while-forking" a thread starts multiprocessing workers (the fork way) one after another
while the main thread shows the Save / Load window ten times, each time saved over a file and closed
by an operator preloaded into the process (save_operator_preload, its file in TAMBREL_SAVE_OVER); it
prints the saves made, the saves failed and the window calls' answers.

With "children-during-display-checks" a thread makes window calls, each answered at once as without a
display (the display fails its check), while the main thread starts multiprocessing workers (the
fork way) one after another: each makes three window calls on $CHILD_DISPLAY (the display given
where unset), then forks a grandchild that makes three; it prints "children 8: ended" when every
call answered so and every child and grandchild ended with its code, else the first that did not.

With "exit-during-a-window-call" a thread makes a window call and the main thread ends the process
by sys.exit(4) a second later, whatever that call is doing (a display that answers garbage keeps it
waiting).

With "exit-with-the-window-thread-held" a thread makes a window call, whose window the operator
preloaded into the process (save_operator_preload) holds busy for good; the main thread, which made
a call of its own first where MAIN_CALLS is set, prints "exiting" and ends the process by sys.exit(5).

    forked_children.py [during-start | saves-while-forking | children-during-display-checks |
                        exit-during-a-window-call | exit-with-the-window-thread-held]"""

import atexit
import ctypes
import multiprocessing
import os
import random
import select
import signal
import sys
import threading
import time

# The example is imported from the checkout, which is to be left as it was: no bytecode beside it.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "automation_abi"))
from tambrex_client import Tambrex  # noqa: E402

ending = None  # the status this process ends with, once it is a child


def said(text):
    print(text, flush=True)


def dbus_thread_up():
    """Qt's D-Bus thread, which its X plug-in starts as the first window shows."""
    for task in os.listdir("/proc/self/task"):
        try:
            with open("/proc/self/task/%s/comm" % task) as f:
                if f.read().startswith("QDBusConnection"):
                    return True
        except OSError:
            pass
    return False


def window_call():
    t = Tambrex()
    if t.FND() <= 0:
        return None
    return t.SaveCal("?")


def child(status, calls, by_sys_exit):
    global ending
    ending = status
    atexit.register(lambda: said("ended %d" % ending))
    if calls and window_call() != "OK":
        ending = 50
    if by_sys_exit:
        sys.exit(ending)


def processes(root):
    """root, every process below it and every one of the process group it leads (a process whose
    parent has ended stays in its group): {pid: (name, its threads' states, CPU ticks used, ns its
    threads have run)}."""
    table = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    line = f.read()
            except OSError:
                continue
            fields = line[line.rfind(")") + 2:].split()
            table[int(entry)] = (line[line.find("(") + 1:line.rfind(")")], int(fields[1]), int(fields[2]),
                                 sum(int(t) for t in fields[11:15]))
    seen, todo = {}, [root] + [p for p, t in table.items() if t[2] == root and p != root]
    while todo:
        pid = todo.pop()
        if pid not in table or pid in seen:
            continue
        states, ran = "", 0
        try:
            for task in os.listdir("/proc/%d/task" % pid):
                with open("/proc/%d/task/%s/stat" % (pid, task)) as f:
                    line = f.read()
                states += line[line.rfind(")") + 2]
                with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                    ran += int(f.read().split()[0])
        except (OSError, IndexError, ValueError):
            pass
        seen[pid] = (table[pid][0], states, table[pid][3], ran)
        todo += [p for p, t in table.items() if t[1] == pid]
    return seen


class HangJudge:
    """A child counts as hung once it and what it started have been still, none of their threads
    ready to run and under 1% of a processor used, for `still` seconds (past any bound of the
    system's, the longest 5 s; a process merely slow on a busy machine is ready to run, or given its
    turns), or have run `most` seconds whatever they do: as testsupport/hang_watch.h judges."""

    def __init__(self, pid, what, still=15, most=240):
        self.pid, self.what, self.still, self.most = pid, what, still, most
        self.start = self.moved = self.looked = time.monotonic()
        self.last = {}

    def look(self):
        """"" while the child is not hung, else what was seen."""
        now, t = processes(self.pid), time.monotonic()

        def used(table):  # ns run, from the ticks where the kernel counts no finer
            ran = sum(p[3] for p in table.values())
            return ran if ran or not table else sum(p[2] for p in table.values()) * 1e9 / os.sysconf("SC_CLK_TCK")

        ran = used(now) - used(self.last)
        ready = any("R" in p[1] for p in now.values())
        if ready or sorted(now) != sorted(self.last) or ran < 0 or ran >= (t - self.looked) * 1e9 / 100:
            self.moved = t
        self.last, self.looked = now, t
        if t - self.moved >= self.still:
            said = ("%s hung: its processes still (none ready to run, under 1%% of a processor used) for %.1f s, "
                    "%.1f s after its start") % (
                self.what, t - self.moved, t - self.start)
        elif t - self.start >= self.most:
            said = "%s still running %.0f s after its start (far longer than a loaded machine takes)" % (
                self.what, t - self.start)
        else:
            return ""
        ticks = sum(p[2] for p in now.values()) / os.sysconf("SC_CLK_TCK")
        return "%s; %.2f s of CPU used; processes (name, id, each thread's state): %s" % (
            said, ticks, ", ".join("%s %d %s" % (p[0], pid, p[1]) for pid, p in now.items()))

    def kill_all(self):
        for pid in list(self.last) + list(processes(self.pid)):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass


def wait(pid, what="a child"):
    """The child's status, or -1 when it hung (HangJudge): it is then ended, and what was seen goes to
    stderr. The wait itself takes no CPU time."""
    judge = HangJudge(pid, what)
    ends = os.pidfd_open(pid)
    try:
        ready = select.poll()
        ready.register(ends, select.POLLIN)
        while True:
            done, status = os.waitpid(pid, os.WNOHANG)
            if done == pid:
                return os.waitstatus_to_exitcode(status)
            if not ready.poll(1000):
                hung = judge.look()
                if hung:
                    print(hung, file=sys.stderr, flush=True)
                    judge.kill_all()
                    os.waitpid(pid, 0)
                    return -1
    finally:
        os.close(ends)


def join(worker, what="a worker"):
    """A multiprocessing worker's exit code, or -1 when it hung (as wait)."""
    judge = HangJudge(worker.pid, what)
    while True:
        worker.join(1)
        if worker.exitcode is not None:
            return worker.exitcode
        hung = judge.look()
        if hung:
            print(hung, file=sys.stderr, flush=True)
            judge.kill_all()
            worker.join()
            return -1


def parent():
    # The window stays open on a thread of the client's (nobody closes it).
    threading.Thread(target=window_call, daemon=True).start()
    deadline = time.monotonic() + 120  # far longer than a loaded machine takes
    while not dbus_thread_up():
        if time.monotonic() > deadline:
            said("no window came up")
            os._exit(3)
        time.sleep(0.01)
    statuses = []
    for status, calls, by_sys_exit in ((41, True, True), (0, True, False), (43, False, True), (0, False, False)):
        sys.stdout.flush()
        pid = os.fork()
        if pid == 0:
            child(status, calls, by_sys_exit)
            return  # on to the end of the script
        statuses.append(wait(pid, "the child ending with %d" % status))
    said("children " + " ".join(str(s) for s in statuses))
    # The window is still open: the parent leaves it without a word.
    os._exit(0)


def during_start():
    threading.Thread(target=window_call, daemon=True).start()
    forks = 0
    while forks < 100 and not (forks >= 5 and dbus_thread_up()):
        sys.stdout.flush()
        pid = os.fork()
        if pid == 0:
            sys.exit(7)
        forks += 1
        status = wait(pid, "fork %d" % forks)
        if status != 7:
            said("a child ended with %d" % status)
            os._exit(1)
    said("children ended 7" if dbus_thread_up() else "no window came up")
    os._exit(0)


def saves_while_forking():
    workers = multiprocessing.get_context("fork")
    stop = threading.Event()
    longest = [0.0]  # a start that waited as long as a fork may (5 s) found the window thread waiting for it

    def forker():
        while not stop.is_set():
            worker = workers.Process(target=int)
            before = time.monotonic()
            worker.start()
            longest[0] = max(longest[0], time.monotonic() - before)
            worker.join(5)

    over = os.path.join(os.environ["HOME"], "over.cal")
    with open(over, "w") as f:
        f.write("old\n")
    os.environ["TAMBREL_SAVE_OVER"] = over
    threading.Thread(target=forker, daemon=True).start()
    t = Tambrex()
    if t.FND() <= 0:
        said("no instrument")
        os._exit(3)
    answers = {t.SaveCal("?") for _ in range(10)}
    stop.set()
    operator = ctypes.CDLL(None)
    replaced = "replaced" if os.path.getsize(over) > 100 else "not replaced"
    waited = "forks without waiting" if longest[0] < 2.5 else "a fork waited"
    said("saved %d, failed %d, answered %s, %s, %s" % (operator.SavesDone(), operator.SavesFailed(),
                                                      " ".join(sorted(answers)), replaced, waited))
    os._exit(0)


def three_headless_calls(code):
    """Three window calls, each answered as without a display: `code`, else `code` + 1."""
    if "CHILD_DISPLAY" in os.environ:
        os.environ["DISPLAY"] = os.environ["CHILD_DISPLAY"]
    for _ in range(3):
        if window_call() != "OK":
            return code + 1
    return code


def child_and_grandchild():
    calls = three_headless_calls(20)
    if calls != 20:
        os._exit(calls)
    sys.stdout.flush()
    pid = os.fork()
    if pid == 0:
        os._exit(three_headless_calls(30))
    grandchild = wait(pid, "the grandchild")
    sys.exit(20 if grandchild == 30 else grandchild & 0xFF)


def children_during_display_checks():
    stop = threading.Event()
    calls = [0]

    def caller():
        t = Tambrex()
        if t.FND() <= 0:
            return
        while not stop.is_set():
            if t.SaveCal("?") == "OK":
                calls[0] += 1

    threading.Thread(target=caller, daemon=True).start()
    time.sleep(0.3)  # the first call's check under way
    workers = multiprocessing.get_context("fork")
    children, code = 0, 20
    while children < 8 and code == 20:
        time.sleep(random.random() * 0.02)
        worker = workers.Process(target=child_and_grandchild)
        worker.start()
        code = join(worker, "child %d" % (children + 1))
        children += 1
    # The parent's calls answer too (on a display that never answers, the first after its check's
    # 3 s; a minute is far more than a loaded machine takes).
    deadline = time.monotonic() + 60
    while calls[0] == 0 and time.monotonic() < deadline:
        time.sleep(0.01)
    stop.set()
    said("children %d: ended" % children if code == 20 else "child %d: %d" % (children, code))
    os._exit(0 if code == 20 and calls[0] > 0 else 1)


def exit_during_a_window_call():
    threading.Thread(target=window_call, daemon=True).start()
    time.sleep(1)
    sys.exit(4)


def exit_with_the_window_thread_held():
    t = Tambrex() if "MAIN_CALLS" in os.environ else None
    if t and t.FND() <= 0:
        said("no instrument")
        os._exit(3)
    threading.Thread(target=window_call, daemon=True).start()
    if not ctypes.CDLL(None).HoldTheWindowThread():
        said("no window came up")
        os._exit(3)
    said("exiting")
    sys.exit(5)


if sys.argv[1:] == ["during-start"]:
    during_start()
if sys.argv[1:] == ["saves-while-forking"]:
    saves_while_forking()
if sys.argv[1:] == ["children-during-display-checks"]:
    children_during_display_checks()
if sys.argv[1:] == ["exit-during-a-window-call"]:
    exit_during_a_window_call()
if sys.argv[1:] == ["exit-with-the-window-thread-held"]:
    exit_with_the_window_thread_held()
parent()
# A child that returns from parent() ends here, at the end of the script.
