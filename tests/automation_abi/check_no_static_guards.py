#!/usr/bin/env python3
"""Fails where the library initialises a static under the compiler's guard (__cxa_guard_acquire): a
child forked while another thread of its client is inside such a first use would wait at its own
first use for good. Statics are made at compile time, at load, or by MadeOnFirstUse. Names the
functions that take a guard."""
import re
import subprocess
import sys

library = sys.argv[1]
undefined = subprocess.run(["nm", "-D", "--undefined-only", library], check=True, capture_output=True, text=True).stdout
if "__cxa_guard_acquire" not in undefined:
    print("no static made under the compiler's guard")
    sys.exit(0)
code = subprocess.run(["objdump", "-d", "--no-show-raw-insn", "-C", library], check=True, capture_output=True, text=True).stdout
callers, function = set(), "?"
for line in code.splitlines():
    m = re.match(r"^[0-9a-f]+ <(.*)>:$", line)
    if m:
        function = m.group(1)
    elif "__cxa_guard_acquire" in line and "call" in line:
        callers.add(function)
print("statics made under the compiler's guard, in:")
for f in sorted(callers):
    print("  " + f)
sys.exit(1)
