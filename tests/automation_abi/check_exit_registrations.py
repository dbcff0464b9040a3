#!/usr/bin/env python3
"""Fails where the library registers an exit handler with the C library other than through the
registrations that keep apart from forks (platform/process_forks.h): a child forked while another
thread held the C library's lock of its exit handlers, registering one, would wait for it at its
exit for good. Allowed besides: the static initialisers, as the library loads, and a forked child's
own registering thread, which may wait for that lock for good. Names the functions that do."""
import re
import subprocess
import sys

REGISTERING = re.compile(r"\s(call|jmp)\s+[0-9a-f]+ <(atexit|on_exit|at_quick_exit|__cxa_atexit|__cxa_at_quick_exit)(@plt)?>")
ALLOWED = (
    re.compile(r"^(atexit|at_quick_exit)$"),  # the C library's own stubs, linked in
    re.compile(r"^tam::(RegisterAtExit|RegisterOnExit|RegisterAtQuickExit|RegisterOnExitAsTheProcessEnds|RegisterAtExitUnlessForking)\("),
    re.compile(r"^tam::(RegisterAtExit|RegisterOnExit|RegisterAtQuickExit|RegisterOnExitAsTheProcessEnds|RegisterAtExitUnlessForking)\(.*\)::\{lambda"),
    re.compile(r"^tam::\(anonymous namespace\)::ApartFromForks<"),
    re.compile(r"^_GLOBAL__sub_I_|^__static_initialization_and_destruction"),
    re.compile(r"^tam::automation::forkedchild::\(anonymous namespace\)::StartTheRegistration\(\)"),
)

library = sys.argv[1]
code = subprocess.run(["objdump", "-d", "--no-show-raw-insn", "-C", library], check=True, capture_output=True, text=True).stdout
function, found, offending = "?", set(), set()
for line in code.splitlines():
    m = re.match(r"^[0-9a-f]+ <(.*)>:$", line)
    if m:
        function = m.group(1)
        continue
    if REGISTERING.search(line):
        found.add(function)
        if not any(a.search(function) for a in ALLOWED):
            offending.add(function)
if offending:
    print("exit handlers registered other than through the fork-safe registrations, in:")
    for f in sorted(offending):
        print("  " + f)
    sys.exit(1)
if not any(f.startswith("tam::RegisterAtExit(") or f.startswith("tam::(anonymous namespace)::ApartFromForks<") for f in found):
    print("the fork-safe registrations were not found: the check read nothing")
    sys.exit(1)
print("every exit handler is registered apart from forks")
