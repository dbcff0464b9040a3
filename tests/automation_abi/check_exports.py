#!/usr/bin/env python3
"""Fails unless the library exports exactly its ABI (dynamic symbols defined in the file)."""
import subprocess
import sys

ABI = {
    "DllRegisterServer", "DllUnregisterServer", "DllGetClassObject", "DllCanUnloadNow",
    "TLSysAllocString", "TLSysAllocStringLen", "TLSysFreeString", "TLSysStringLen",
    "TLVariantInit", "TLVariantClear", "TLVariantCopy", "TLGetErrorInfo",
    "TambrelinkSetUiHost", "TambrelinkVirtualBench", "TambrelinkTypeTable", "_IID_Tambrex",
}

out = subprocess.run(["nm", "-D", "--defined-only", sys.argv[1]], check=True, capture_output=True, text=True).stdout
names = {line.split()[-1].split("@")[0] for line in out.splitlines() if line.strip()}
extra, missing = names - ABI, ABI - names
if extra or missing:
    print("exported beyond the ABI:", sorted(extra))
    print("missing from the exports:", sorted(missing))
    sys.exit(1)
print("exports:", len(names))
