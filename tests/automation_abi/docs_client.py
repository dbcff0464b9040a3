#!/usr/bin/env python3
"""A client of Tambrelink's `Tambrex`, written from its documents alone (README.md,
src/automation/README.md, docs/automation-reference.md, docs/automation-process.md): each check is a
statement of those documents, so a mismatch is a statement the library does not keep, to be mended
in the document or in the library, not here. Run by ctest as AutomationAbi.DocsClient.

    python3 docs_client.py /path/to/libTambrelink.so [/path/to/tambrelink-regsvr] [--keep]

It loads the library by the path given, creates a Tambrex through the class factory, drives the
virtual instrument and calls all 41 operations through the function table, checking each answer
against the reference. It then registers the library in a registry of its own (a HOME under /tmp),
loads it again, in a child process, through that registry, and unregisters it. The tambrelink-regsvr
beside the library is used when no second path is given.

One line per check: "ok <operation>: <what>" or "MISMATCH <operation>: expected <..> got <..>".
Exit status 0 only when every check matched. Everything it writes is in a folder of its own in the
temporary folder (TMPDIR), removed at the end (kept with --keep).
"""
import ctypes as C
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import uuid

# ---------------------------------------------------------------- checks

FAILED = 0


def report(ok, op, what, expected, got):
    global FAILED
    if ok:
        print("ok %s: %s" % (op, what), flush=True)
    else:
        FAILED += 1
        got = repr(got)
        if len(got) > 400:  # long read-outs: their start and end
            got = got[:250] + " ... " + got[-100:]
        print("MISMATCH %s: %s: expected %s got %s" % (op, what, expected, got), flush=True)


def same(op, what, got, expected):
    report(got == expected, op, what, repr(expected), got)


def form(op, what, got, test, described):
    try:
        ok = bool(test(got))
    except Exception:  # a malformed answer is a mismatch, not a crash of the client
        ok = False
    report(ok, op, what, described, got)


# ---------------------------------------------------------------- number forms (reference, "Answers")

PLAIN = re.compile(r"^-?(0|[1-9][0-9]*)(\.[0-9]*[1-9])?(E[+-][0-9]{2,})?$")


def significant(text):
    mantissa = text.lstrip("-").split("E")[0].replace(".", "")
    return len(mantissa.strip("0")) or 1


def plain(text):
    """A number in the plain form: no blank, no trailing zeros, 0 before a point, an exponent
    only where the magnitude is below 0.0001 or has more digits before the point than allowed."""
    m = PLAIN.match(text)
    if not m:
        return False
    value = float(text)
    if m.group(3):  # exponent: the mantissa has one digit before the point
        if not (1 <= abs(float(text.split("E")[0])) < 10):
            return False
        return abs(value) < 1e-4 or abs(value) >= 1e7  # it is needed in one of the forms at least
    return value == 0 or abs(value) >= 1e-4


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def is_double(t):
    return plain(t) and significant(t) <= 15


def is_single(t):
    return plain(t) and significant(t) <= 7 and float("%.7g" % f32(float(t))) == float(t)


def is_widened(t):
    return plain(t) and significant(t) <= 15 and float("%.15g" % f32(float(t))) == float(t)


def is_whole(t):
    return re.fullmatch(r"-?(0|[1-9][0-9]*)", t) is not None


def fields(text, *kinds):
    """text is exactly len(kinds) numbers joined by ',', each of its form."""
    parts = text.split(",")
    return len(parts) == len(kinds) and all(k(p) for k, p in zip(kinds, parts))


def repeated(text, *kinds):
    """text is a whole number of records of kinds joined by ','."""
    parts = text.split(",")
    n = len(kinds)
    return len(parts) % n == 0 and all(kinds[i % n](p) for i, p in enumerate(parts))


# ---------------------------------------------------------------- the binary interface

class VALUE(C.Union):
    _fields_ = [("i2", C.c_int16), ("i4", C.c_int32), ("r4", C.c_float), ("r8", C.c_double),
                ("ptr", C.c_void_p), ("raw", C.c_ubyte * 16)]


class VARIANT(C.Structure):  # 24 bytes: type at 0, six bytes of 0, value at 8
    _fields_ = [("vt", C.c_uint16), ("pad", C.c_ubyte * 6), ("u", VALUE)]


class EXCEPINFO(C.Structure):  # 64 bytes: source at 8, description at 16, HRESULT at 56
    _fields_ = [("head", C.c_ubyte * 8), ("source", C.c_void_p), ("description", C.c_void_p),
                ("rest", C.c_ubyte * 32), ("scode", C.c_int32), ("tail", C.c_ubyte * 4)]


class DISPPARAMS(C.Structure):  # 24 bytes
    _fields_ = [("rgvarg", C.POINTER(VARIANT)), ("named", C.POINTER(C.c_int32)),
                ("cArgs", C.c_uint32), ("cNamedArgs", C.c_uint32)]


MSGBOX = C.CFUNCTYPE(C.c_int32, C.c_void_p, C.c_char_p, C.c_char_p, C.c_int32, C.c_int32)
INPUTBOX = C.CFUNCTYPE(C.c_int32, C.c_void_p, C.c_char_p, C.c_char_p, C.c_char_p, C.c_void_p, C.c_uint32)
FILEDLG = C.CFUNCTYPE(C.c_int32, C.c_void_p, C.c_int32, C.c_char_p, C.c_char_p, C.c_void_p, C.c_uint32)
SHOWWIN = C.CFUNCTYPE(None, C.c_void_p, C.c_char_p)


class UIHOST(C.Structure):  # 40 bytes: context, then four callbacks
    _fields_ = [("context", C.c_void_p), ("MessageBox", MSGBOX), ("InputBox", INPUTBOX),
                ("FileDialog", FILEDLG), ("ShowWindow", SHOWWIN)]


assert C.sizeof(VARIANT) == 24 and C.sizeof(EXCEPINFO) == 64 and C.sizeof(DISPPARAMS) == 24
assert C.sizeof(UIHOST) == 40

CLSID_TAMBREX = "32A66BBC-D2F7-4ED9-A1F1-1A0631E17484"
IID_TAMBREX = "A128F154-6D34-42D6-BF12-014D9624E857"
IID_FACTORY = "00000001-0000-0000-C000-000000000046"
IID_UNKNOWN = "00000000-0000-0000-C000-000000000046"
IID_DISPATCH = "00020400-0000-0000-C000-000000000046"

VT_EMPTY, VT_NULL, VT_I2, VT_I4, VT_R4, VT_R8, VT_BSTR, VT_BOOL, VT_BYREF = 0, 1, 2, 3, 4, 5, 8, 11, 0x4000

S_OK, S_FALSE = 0, 1
E_NOTIMPL, E_POINTER = 0x80004001, 0x80004003
CLASS_E_NOAGGREGATION = 0x80040110
RPC_E_CALL_REJECTED, RPC_E_WRONG_THREAD = 0x80010001, 0x8001010E
DISP_E_UNKNOWNNAME, DISP_E_TYPEMISMATCH, DISP_E_EXCEPTION = 0x80020006, 0x80020005, 0x80020009
DISP_E_PARAMNOTFOUND = 0x80020004
DISP_E_OVERFLOW, DISP_E_BADPARAMCOUNT = 0x8002000A, 0x8002000E


def runtime(n):
    return 0x800A0000 + n


def guid(text):
    return C.create_string_buffer(uuid.UUID(text).bytes_le, 16)


# The 41 operations in table order: parameter kinds (S String, I Integer, V Variant, R Variant ref,
# D Double ref) and the answer (T text, N Integer, V variant, "" none).
OPERATIONS = [
    ("DLLVer", "", "T"), ("FND", "", "N"), ("FNDSN", "S", "N"), ("CloseVNA", "", "T"),
    ("InsDiag", "", "T"), ("ResetErr", "", "T"), ("InitVar", "", "T"), ("SelectKit", "SI", "T"),
    ("SelectSigGen", "", ""), ("SetSigGen", "VVV", "T"), ("SetKit", "SSVVVVVVVVVISSSS", "T"),
    ("SelectCal", "S", "T"), ("SetCWmode", "VVVV", "V"), ("SetFreqPlan", "VVVVV", "T"),
    ("SetTrig", "S", "T"), ("GetInfo", "S", "T"), ("SetEnhance", "VV", "T"), ("GetData", "VVV", "T"),
    ("GetMem", "VVV", "T"), ("FndPt", "VVVV", "T"), ("AppMemMath", "VV", "T"), ("SaveToMem", "V", "T"),
    ("Measure", "V", "T"), ("SaveCal", "V", "T"), ("LoadCal", "V", "T"), ("MeasCal", "SS", "T"),
    ("AppCal", "S", "T"), ("SelectP1dB", "", ""), ("SelectAMPM", "", ""), ("SelectSaveMeas", "", ""),
    ("SaveKit", "VI", "T"), ("SetRef", "VV", "T"), ("DoP1dBCal", "VVV", "T"), ("DoP1dBMeas", "", "T"),
    ("DoAMPMCal", "VVV", "T"), ("DoAMPMMeas", "V", "T"), ("SetRXQ", "", "T"), ("SetSysZo", "IV", "T"),
    ("SetLimits", "ISVVVV", "T"), ("ZConversion", "VVVRRRRDDD", "T"), ("TestLimits", "SVVV", "T"),
]
POSITION = {name: n for n, (name, _, _) in enumerate(OPERATIONS)}
CALLED = set()


class Raw:
    """A variant given as it is: Raw(vt) or Raw(vt, field, value)."""

    def __init__(self, vt, field=None, value=None):
        self.vt, self.field, self.value = vt, field, value


class Library:
    def __init__(self, path):
        self.lib = lib = C.CDLL(path)
        lib.TLSysAllocString.restype = C.c_void_p
        lib.TLSysAllocString.argtypes = [C.c_char_p]
        lib.TLSysAllocStringLen.restype = C.c_void_p
        lib.TLSysAllocStringLen.argtypes = [C.c_char_p, C.c_uint32]
        lib.TLSysFreeString.restype = None
        lib.TLSysFreeString.argtypes = [C.c_void_p]
        lib.TLSysStringLen.restype = C.c_uint32
        lib.TLSysStringLen.argtypes = [C.c_void_p]
        lib.TLVariantInit.restype = None
        lib.TLVariantInit.argtypes = [C.POINTER(VARIANT)]
        lib.TLVariantClear.restype = C.c_uint32
        lib.TLVariantClear.argtypes = [C.POINTER(VARIANT)]
        lib.TLVariantCopy.restype = C.c_uint32
        lib.TLVariantCopy.argtypes = [C.POINTER(VARIANT), C.POINTER(VARIANT)]
        lib.TLGetErrorInfo.restype = C.c_uint32
        lib.TLGetErrorInfo.argtypes = [C.POINTER(EXCEPINFO)]
        lib.TambrelinkVirtualBench.restype = C.c_int32
        lib.TambrelinkVirtualBench.argtypes = [C.c_char_p]
        lib.TambrelinkSetUiHost.restype = None
        lib.TambrelinkSetUiHost.argtypes = [C.c_void_p]
        lib.DllGetClassObject.restype = C.c_uint32
        lib.DllGetClassObject.argtypes = [C.c_void_p, C.c_void_p, C.POINTER(C.c_void_p)]
        lib.DllCanUnloadNow.restype = C.c_uint32
        lib.DllCanUnloadNow.argtypes = []

    def string(self, text):
        return self.lib.TLSysAllocString(text.encode() if isinstance(text, str) else text)

    def take(self, bstr):
        """An answered String: its text, freed."""
        if not bstr:
            return None
        text = C.string_at(bstr).decode()
        self.lib.TLSysFreeString(bstr)
        return text

    def bench(self, command):
        return self.lib.TambrelinkVirtualBench(command.encode())

    def error_info(self):
        info = EXCEPINFO()
        rc = self.lib.TLGetErrorInfo(C.byref(info))
        return rc, self.take(info.source), self.take(info.description), info.scode & 0xFFFFFFFF


def entry(obj, n, restype, *argtypes):
    table = C.cast(obj, C.POINTER(C.POINTER(C.c_void_p)))[0]
    fn = C.CFUNCTYPE(restype, C.c_void_p, *argtypes)(table[n])
    return lambda *args: fn(obj, *args)


class Tambrex:
    """One object made through the class factory; operations by name through the function table."""

    def __init__(self, lib, factory):
        self.L = lib
        self.ptr = C.c_void_p()
        create = entry(factory, 3, C.c_uint32, C.c_void_p, C.c_void_p, C.POINTER(C.c_void_p))
        self.hr_create = create(None, guid(IID_TAMBREX), C.byref(self.ptr))

    def release(self):
        return entry(self.ptr, 2, C.c_uint32)()

    def variant(self, a, keep):
        v = VARIANT()
        if isinstance(a, Raw):
            v.vt = a.vt
            if a.field:
                setattr(v.u, a.field, a.value)
        elif isinstance(a, str):
            v.vt, v.u.ptr = VT_BSTR, self.L.string(a)
            keep.append(v.u.ptr)
        else:
            v.vt, v.u.r8 = VT_R8, float(a)
        return v

    def raw(self, name, *args, result=True):
        """Calls an operation: (HRESULT, answer). Strings and variants given are freed after."""
        n = POSITION[name]
        _, kinds, answer_kind = OPERATIONS[n]
        assert len(kinds) == len(args), name
        CALLED.add(name)
        strings, holders, given, types = [], [], [], []
        for kind, a in zip(kinds, args):
            if kind == "S":
                p = self.L.string(a) if a is not None else None
                if p:
                    strings.append(p)
                given.append(p)
                types.append(C.c_void_p)
            elif kind == "I":
                given.append(a)
                types.append(C.c_int16)
            elif kind in "VR":
                v = a if isinstance(a, VARIANT) else self.variant(a, strings)
                holders.append(v)
                given.append(C.pointer(v))
                types.append(C.POINTER(VARIANT))
            else:  # D
                d = a if isinstance(a, C.c_double) else C.c_double(a)
                holders.append(d)
                given.append(C.pointer(d))
                types.append(C.POINTER(C.c_double))
        answer = {"T": C.c_void_p(), "N": C.c_int16(), "V": VARIANT(), "": None}[answer_kind]
        if answer_kind:
            types.append(C.c_void_p)
            given.append(C.addressof(answer) if result else None)
        hr = entry(self.ptr, 7 + n, C.c_uint32, *types)(*given)
        for s in strings:
            self.L.lib.TLSysFreeString(s)
        value = None
        if hr == S_OK:
            if answer_kind == "T":
                value = self.L.take(answer.value)
            elif answer_kind == "N":
                value = answer.value
            elif answer_kind == "V":
                value = (answer.vt, C.string_at(answer.u.ptr).decode() if answer.vt == VT_BSTR else None)
                self.L.lib.TLVariantClear(C.byref(answer))
        return hr, value

    def __call__(self, name, *args):
        hr, value = self.raw(name, *args)
        if hr != S_OK:
            return "<HRESULT 0x%08X>" % hr
        if isinstance(value, tuple):  # SetCWmode's variant: its text, and its type checked apart
            return value[1] if value[0] == VT_BSTR else "<variant type %d>" % value[0]
        return value

    # -- dispatch
    def ids(self, *names, strings=False):
        """GetIDsOfNames of plain C strings, or of Strings (TLSysAllocString)."""
        bufs = [self.L.string(n) if strings else C.create_string_buffer(n.encode()) for n in names]
        arr = (C.c_char_p * len(names))(*[C.cast(b, C.c_char_p) for b in bufs])
        out = (C.c_int32 * len(names))()
        hr = entry(self.ptr, 5, C.c_uint32, C.c_void_p, C.c_void_p, C.c_uint32, C.c_uint32, C.c_void_p)(
            guid(IID_UNKNOWN), arr, len(names), 0x409, out)
        if strings:
            for b in bufs:
                self.L.lib.TLSysFreeString(b)
        return hr, list(out)

    def invoke(self, dispid, args, flags=1, named=()):
        """args: the unnamed arguments in parameter order; named: (position, argument) pairs. rgvarg
        holds the named ones first, as given, then the others, the last one first. Returns (hr,
        result, excepinfo, argErr)."""
        keep = []
        given = [a for _, a in named] + list(reversed(args))
        arr = (VARIANT * max(1, len(given)))(*[self.variant(a, keep) for a in given])
        nm = (C.c_int32 * len(named))(*[p for p, _ in named]) if named else None
        params = DISPPARAMS(arr if given else None, nm, len(given), len(named))
        result, info, argerr = VARIANT(), EXCEPINFO(), C.c_uint32(0xFFFFFFFF)
        hr = entry(self.ptr, 6, C.c_uint32, C.c_int32, C.c_void_p, C.c_uint32, C.c_uint16, C.c_void_p,
                   C.c_void_p, C.c_void_p, C.c_void_p)(
            dispid, guid(IID_UNKNOWN), 0x409, flags, C.byref(params), C.byref(result), C.byref(info),
            C.byref(argerr))
        for s in keep:
            self.L.lib.TLSysFreeString(s)
        out = None
        if result.vt == VT_BSTR:
            out = C.string_at(result.u.ptr).decode()
        elif result.vt == VT_I2:
            out = result.u.i2
        vt = result.vt
        self.L.lib.TLVariantClear(C.byref(result))
        source, description = self.L.take(info.source), self.L.take(info.description)
        return hr, (vt, out), (source, description, info.scode & 0xFFFFFFFF), argerr.value


def make_factory(lib, clsid=CLSID_TAMBREX):
    factory = C.c_void_p()
    hr = lib.lib.DllGetClassObject(guid(clsid), guid(IID_FACTORY), C.byref(factory))
    return hr, factory


def hexhr(hr):
    return "0x%08X" % (hr & 0xFFFFFFFF)


# ---------------------------------------------------------------- the registry

def read_registry(path):
    """The INI file as bytes: {section: {key: value}} for the sections we need."""
    sections, current = {}, None
    with open(path, "rb") as f:
        for line in f.read().splitlines():
            line = line.strip()
            if line.startswith(b"[") and line.endswith(b"]"):
                current = sections.setdefault(line[1:-1], {})
            elif current is not None and b"=" in line:
                k, v = line.split(b"=", 1)
                current[k.strip()] = v.strip()
    return sections


def registry_child():
    """Run in a child process: find the class through the registry the environment names."""
    home = os.environ["HOME"]
    reg = os.environ.get("TAMBRELINK_REGISTRY") or os.path.join(
        os.environ.get("XDG_CONFIG_HOME") or os.path.join(home, ".config"), "tambrelink", "registry.ini")
    sections = read_registry(reg)
    clsid = sections.get(b"Tambrelink.Tambrex", {}).get(b"CLSID", b"").decode()
    same("registry", "[Tambrelink.Tambrex] CLSID", clsid, "{%s}" % CLSID_TAMBREX)
    server = sections.get(("CLSID\\" + clsid).encode(), {})
    path = server.get(b"InprocServer32", b"").decode()
    form("registry", "InprocServer32 is the library's full path", path,
         lambda p: os.path.isabs(p) and os.path.isfile(p), "an absolute path to the library")
    same("registry", "ThreadingModel", server.get(b"ThreadingModel", b"").decode(), "Apartment")
    lib = Library(path)
    hr, factory = make_factory(lib, clsid.strip("{}"))
    same("DllGetClassObject", "through the registry's CLSID", hexhr(hr), hexhr(S_OK))
    t = Tambrex(lib, factory)
    same("CreateInstance", "through the registry", hexhr(t.hr_create), hexhr(S_OK))
    same("DLLVer", "loaded through the registry", t("DLLVer"), "V1.5 Jan 2020")
    same("FND", "virtual instrument, loaded through the registry", t("FND"), 42)
    same("SetFreqPlan", "through the registry", t("SetFreqPlan", 100, 10, 51, 0, 10000), "OK")
    form("documents folder", "XDG_DOCUMENTS_DIR of ~/.config/user-dirs.dirs", os.path.join(home, "MyDocs", "GT58-72-61"),
         lambda d: os.path.isfile(os.path.join(d, "XYZ.dat")) and os.path.isdir(os.path.join(d, "Cal kits")),
         "XYZ.dat and Cal kits/ there")
    t.release()
    sys.exit(1 if FAILED else 0)


def registration(regsvr, libpath, base):
    """Registers in a HOME of our own, loads through that registry in a child, unregisters."""
    home = os.path.join(base, "reg-home")
    os.makedirs(home)
    env = {k: v for k, v in os.environ.items()
           if k not in ("TAMBRELINK_REGISTRY", "XDG_CONFIG_HOME", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env.pop("TAMBREL_DOCS_DIR", None)
    env.update(HOME=home, TAMBRELINK_INSTRUMENT="virtual")
    reg = os.path.join(home, ".config", "tambrelink", "registry.ini")
    os.makedirs(os.path.dirname(reg))
    with open(os.path.join(home, ".config", "user-dirs.dirs"), "w") as f:
        f.write('XDG_DOCUMENTS_DIR="$HOME/MyDocs"\n')
    with open(reg, "w") as f:  # another program's entry, which registering must keep
        f.write("[Other.Program]\nKey=kept\n")
    r = subprocess.run([regsvr, libpath], env=env, capture_output=True, text=True)
    same("tambrelink-regsvr", "register into ~/.config/tambrelink/registry.ini: status", r.returncode, 0)
    text = open(reg).read()
    form("tambrelink-regsvr", "registry holds the class, program identifier, type library, interface and "
         "the other program's section", text,
         lambda t: all(s in t for s in ("[CLSID\\{%s}]" % CLSID_TAMBREX, "[Tambrelink.Tambrex]",
                                         "[Interface\\{%s}]" % IID_TAMBREX, "[Other.Program]",
                                         "InprocServer32=" + os.path.realpath(libpath))),
         "the four sections and [Other.Program]")
    child = subprocess.run([sys.executable, os.path.abspath(__file__), "--registry-child"], env=env,
                           capture_output=True, text=True, timeout=120)
    sys.stdout.write(child.stdout)
    if child.stderr.strip():
        print("(child stderr) " + child.stderr.strip().replace("\n", "\n(child stderr) "))
    same("registry", "client loading through the registry: status", child.returncode, 0)

    own = os.path.join(base, "own-registry.ini")  # $TAMBRELINK_REGISTRY wins over HOME
    r = subprocess.run([regsvr, libpath], env=dict(env, TAMBRELINK_REGISTRY=own), capture_output=True, text=True)
    same("tambrelink-regsvr", "register into $TAMBRELINK_REGISTRY", (r.returncode, os.path.isfile(own)), (0, True))

    blocked = os.path.join(base, "a-file")  # a registry whose folder is a file cannot be written
    open(blocked, "w").close()
    bad = os.path.join(blocked, "registry.ini")
    r = subprocess.run([regsvr, libpath], env=dict(env, TAMBRELINK_REGISTRY=bad), capture_output=True, text=True)
    form("tambrelink-regsvr", "registry's folder a file: status 1, 'registration failed: <path>: <reason> (0x80040201)'"
         " naming the lock, taken first", (r.returncode, r.stdout + r.stderr),
         lambda x: x[0] == 1 and re.search(r"registration failed: %s\.lock: Not a directory \(0x80040201\)" % re.escape(bad),
                                           x[1]),
         "1 and the message")

    r = subprocess.run([regsvr, "-u", libpath], env=env, capture_output=True, text=True)
    text = open(reg).read() if os.path.exists(reg) else None
    form("tambrelink-regsvr", "-u: status 0, file stays with only the other program's section",
         (r.returncode, text),
         lambda x: x[0] == 0 and x[1] is not None and "Tambre" not in x[1] and "CLSID" not in x[1]
         and "[Other.Program]" in x[1] and "Key=kept" in x[1], "0 and [Other.Program] alone")
    r = subprocess.run([regsvr, "-u", libpath], env=dict(env, TAMBRELINK_REGISTRY=own), capture_output=True, text=True)
    same("tambrelink-regsvr", "-u of $TAMBRELINK_REGISTRY leaves it empty",
         (r.returncode, open(own).read().strip()), (0, ""))


# ---------------------------------------------------------------- the run

def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    if "--registry-child" in sys.argv:
        return registry_child()
    if not args:
        sys.exit(__doc__)
    libpath = os.path.abspath(args[0])
    regsvr = args[1] if len(args) > 1 else os.path.join(os.path.dirname(libpath), "tambrelink-regsvr")

    base = tempfile.mkdtemp(prefix="tambrel-docs-client-")
    home, docs, work = (os.path.join(base, d) for d in ("home", "docs", "work"))
    os.makedirs(home)
    os.makedirs(work)
    # The environment the documents tell a client to set: no display (headless window answers),
    # a documents folder and a home of our own; the instrument is chosen at each FND.
    for k in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_CONFIG_HOME", "TAMBRELINK_REGISTRY",
              "TAMBRELINK_INSTRUMENT"):
        os.environ.pop(k, None)
    os.environ.update(HOME=home, TAMBREL_DOCS_DIR=docs)
    try:
        run(libpath, regsvr, base, docs, work)
    finally:
        if "--keep" in sys.argv:
            print("(kept %s)" % base)
        else:
            shutil.rmtree(base, ignore_errors=True)
    print("%d mismatch(es)" % FAILED)
    sys.exit(1 if FAILED else 0)


def run(libpath, regsvr, base, docs, work):
    L = Library(libpath)

    # ---- exports and identifiers
    iid = bytes((C.c_ubyte * 20).in_dll(L.lib, "_IID_Tambrex"))
    same("_IID_Tambrex", "16 as 32-bit length, then the interface GUID",
         iid, struct.pack("<I", 16) + uuid.UUID(IID_TAMBREX).bytes_le)
    s = L.lib.TLSysAllocStringLen(b"abcdef", 3)
    same("TLSysAllocStringLen", "length before the bytes and NUL after",
         (L.lib.TLSysStringLen(s), C.string_at(s, 4), C.c_uint32.from_address(s - 4).value), (3, b"abc\0", 3))
    L.lib.TLSysFreeString(s)
    v, w = VARIANT(), VARIANT()
    L.lib.TLVariantInit(C.byref(v))
    v.vt, v.u.ptr = VT_BSTR, L.string("copied")
    L.lib.TLVariantCopy(C.byref(w), C.byref(v))
    copied = (w.vt, w.u.ptr != v.u.ptr, C.string_at(w.u.ptr))
    L.lib.TLVariantClear(C.byref(v))
    L.lib.TLVariantClear(C.byref(w))
    same("TLVariantCopy/Clear", "String copied, cleared empty", (copied, v.vt, w.vt), ((VT_BSTR, True, b"copied"), 0, 0))

    hr, factory = make_factory(L)
    same("DllGetClassObject", "class factory", hexhr(hr), hexhr(S_OK))
    outer = C.c_void_p()
    hr = entry(factory, 3, C.c_uint32, C.c_void_p, C.c_void_p, C.POINTER(C.c_void_p))(
        C.c_void_p(1), guid(IID_TAMBREX), C.byref(outer))
    same("CreateInstance", "outer not NULL refused", hexhr(hr), hexhr(CLASS_E_NOAGGREGATION))
    t = Tambrex(L, factory)
    same("CreateInstance", "_Tambrex", hexhr(t.hr_create), hexhr(S_OK))
    same("DllCanUnloadNow", "an object alive", L.lib.DllCanUnloadNow(), S_FALSE)
    disp = C.c_void_p()
    hr = entry(t.ptr, 0, C.c_uint32, C.c_void_p, C.POINTER(C.c_void_p))(guid(IID_DISPATCH), C.byref(disp))
    same("QueryInterface", "IDispatch gives the same object", (hexhr(hr), disp.value), (hexhr(S_OK), t.ptr.value))
    entry(t.ptr, 2, C.c_uint32)()
    count = C.c_uint32(7)
    hr = entry(t.ptr, 3, C.c_uint32, C.POINTER(C.c_uint32))(C.byref(count))
    same("GetTypeInfoCount", "0", (hexhr(hr), count.value), (hexhr(S_OK), 0))
    info = C.c_void_p()
    hr = entry(t.ptr, 4, C.c_uint32, C.c_uint32, C.c_uint32, C.POINTER(C.c_void_p))(0, 0, C.byref(info))
    same("GetTypeInfo", "not implemented", hexhr(hr), hexhr(E_NOTIMPL))

    # ---- before the first FND (this thread's state is empty)
    same("DLLVer", "version text", t("DLLVer"), "V1.5 Jan 2020")
    same("GetInfo", "FREQPLAN before the first FND", t("GetInfo", "FREQPLAN"), "0,0,0,0,0")
    same("GetInfo", "CFREQPLAN before the first FND", t("GetInfo", "CFREQPLAN"), "0,0,0,0,0")
    same("GetInfo", "REFP before the first FND: automation error 11", t("GetInfo", "REFP"), "<HRESULT 0x800A000B>")
    same("GetData", "before the first FND", t("GetData", "S21", "LOGMAG", 1), "Error")
    same("GetMem", "before the first FND", t("GetMem", "S21", "LOGMAG", 1), "Error")
    same("CloseVNA", "no device open", t("CloseVNA"), "Error")
    same("InsDiag", "not connected: no window", t("InsDiag"), "Tests not performed")
    same("SetEnhance", "not connected", t("SetEnhance", "AVER", 2), "Error")
    same("SetFreqPlan", "not connected", t("SetFreqPlan", 100, 10, 51, 0, 10000), "Error (invalid value)")
    same("SetSigGen", "not connected", t("SetSigGen", "CW", 1000, 0), "Error")
    same("Measure", "not connected", t("Measure", "S21"), "Error")
    same("MeasCal", "not connected", t("MeasCal", "S21", "THRU"), "Error")
    for op, a in (("SelectKit", ("?", 1)), ("SelectCal", ("?",)), ("SaveCal", ("?",)), ("LoadCal", ("?",))):
        same(op, '"?" not connected', t(op, *a), "Error")
    same("TambrelinkVirtualBench", "no virtual instrument yet", L.bench("dut thru"), -1)
    # Without TAMBRELINK_INSTRUMENT the USB driver is asked; this machine has no instrument.
    same("FND", "no instrument on USB", t("FND"), 0)
    same("FNDSN", "no instrument on USB", t("FNDSN", "TB000042"), 0)
    same("TambrelinkVirtualBench", "after an FND without TAMBRELINK_INSTRUMENT", L.bench("dut thru"), -1)

    # ---- the virtual instrument
    os.environ["TAMBRELINK_INSTRUMENT"] = "virtual"
    same("FNDSN", "another USB serial number", t("FNDSN", "TB000099"), 0)
    same("FNDSN", "TB000042", t("FNDSN", "TB000042"), 42)
    same("FND", "virtual instrument", t("FND"), 42)
    same("SetRXQ", "the open's plan is not loaded", t("SetRXQ"), "No sweep set")
    same("TambrelinkVirtualBench", "unknown command", L.bench("dut nothing"), -1)
    same("TambrelinkVirtualBench", "dut thru", L.bench("dut thru"), 0)
    same("TLGetErrorInfo", "after a call that did not fail", L.error_info()[0], 1)

    defaults = {"FREQPLAN": "300000,6000000000,59997000,101,0", "CFREQPLAN": "3000000,3000000000,59997000,0,0",
                "BWSET": "140000", "AVERSET": "1", "SMOOSET": "0", "CALTYPE": "UnCal", "CALKIT1": "Default",
                "CALKIT2": "Default", "REFP": " 0,  1", "SYSZO": "50", "EXMATCH": "0", "DEM1": "Not loaded",
                "DEM2": "Not loaded", "APPLYDEM": "Off", "INTERPOL": "No", "TRIG": "0", "CWMODE": "False",
                "ERRFLAG": "OK", "MODEL": "GT58-72-61", "SN": "42", "HWSN": "HW-00042"}
    for key, want in defaults.items():
        same("GetInfo", key + " after FND", t("GetInfo", key), want)
    same("GetInfo", "keyword in any case", t("GetInfo", "bwSet"), "140000")
    form("GetInfo", "STAT", t("GetInfo", "STAT"), lambda a: a in ("R", "S", "T"), '"R", "S" or "T"')
    for key in ("FREQ", "POINTS", "POWER", "VERSION", "NOTHING"):
        same("GetInfo", key, t("GetInfo", key), "Error")
    form("GetInfo", "KITC1 four doubles", t("GetInfo", "KITC1"), lambda a: fields(a, *[is_double] * 4), "4 doubles")
    form("GetInfo", "KITIND2 a double", t("GetInfo", "KITIND2"), is_double, "a double")
    for key in ("KITOPENOFF1", "KITSHORTOFF2"):
        form("GetInfo", key + " length and delay", t("GetInfo", key), lambda a: fields(a, is_single, is_single),
             "two singles")
    for key in ("KITOPENOFFLOSS1", "KITSHORTOFFLOSS2"):
        form("GetInfo", key, t("GetInfo", key), is_single, "a single")
    form("GetInfo", "KITSEX1", t("GetInfo", "KITSEX1"), lambda a: a in ("Male", "Female"), '"Male" or "Female"')
    for key in ("CALPOWER", "CALAVER"):
        form("GetInfo", key, t("GetInfo", key), is_whole, "a whole number")
    form("GetInfo", "KITL1, KIT1T", (t("GetInfo", "KITL1"), t("GetInfo", "KIT1T")),
         lambda a: a[0] in "01" and a[1] in "01" and len(a[0]) == len(a[1]) == 1, '"0" or "1"')
    form("GetInfo", "SYSZO a single", t("GetInfo", "SYSZO"), is_single, "a single")

    # read-outs of the open's trace and the memory before any SaveToMem
    same("GetData", "S11 REAL point 1 after the open", t("GetData", "S11", "REAL", 1), "300000,1E-06")
    same("GetData", "S11 LOGMAG after the open", t("GetData", "S11", "LOGMAG", 1), "300000,-120")
    same("GetData", "S21 LOGMAG after the open", t("GetData", "S21", "LOGMAG", 1), "300000,-200")
    same("GetData", "S22 SWR after the open", t("GetData", "S22", "SWR", 1), "300000,1.000002000002")
    same("GetData", "S12 SWR, PHASE, IMAG after the open",
         [t("GetData", "S12", f, 1) for f in ("SWR", "PHASE", "IMAG", "LINMAG")],
         ["300000,1", "300000,0", "300000,0", "300000,0"])
    same("GetData", "keyword case", t("GetData", "s11", "linmag", 1), "300000,1E-06")
    allpts = t("GetData", "S21", "LOGMAG", 0)
    form("GetData", "Pnt 0: all 101 points, frequency double and value", allpts,
         lambda a: len(a.split(",")) == 202 and repeated(a, is_double, is_double), "101 pairs")
    same("GetData", "Pnt above the points", t("GetData", "S21", "LOGMAG", 102), "Error")
    same("GetData", "unknown format, one point", t("GetData", "S21", "DB", 1), "Error")
    same("GetData", "unknown parameter, all points", t("GetData", "S33", "LOGMAG", 0), ",".join(["Error"] * 101))
    same("GetData", "Pnt no number: automation error 13", t("GetData", "S21", "LOGMAG", "abc"), "<HRESULT 0x800A000D>")
    rc, source, description, scode = L.error_info()
    same("TLGetErrorInfo", "after error 13", (rc, source, description, hexhr(scode)),
         (0, "Tambrelink", "Type mismatch", hexhr(runtime(13))))
    same("GetMem", "before any SaveToMem", [t("GetMem", "S21", f, 1) for f in ("LOGMAG", "SWR", "REAL")],
         ["300000,-200", "300000,1", "300000,0"])
    same("GetMem", "Pnt 0 and TD", [t("GetMem", "S21", "LOGMAG", 0), t("GetMem", "S21", "TD", 1)], ["Error", "Error"])
    same("AppMemMath", "before any SaveToMem, whatever para and Func",
         [t("AppMemMath", *a) for a in (("S21", "/"), ("S21", "RESTORE"), ("S33", "*"))], ["No Memory"] * 3)
    same("Measure", "no calibration", t("Measure", "S21"), "No cal")
    same("Measure", "S22 without any calibration", t("Measure", "S22"), "No valid cal")
    same("SetRef", "AUTO without a calibration", t("SetRef", "S21", "AUTO"), "No Cal")

    # ---- settings
    same("SetTrig", "Positive", (t("SetTrig", "Positive"), t("GetInfo", "TRIG")), ("OK", "1"))
    same("SetTrig", "Negative", (t("SetTrig", "Negative"), t("GetInfo", "TRIG")), ("OK", "2"))
    same("SetTrig", "lower case is refused", t("SetTrig", "free"), "Invalid argument")
    same("SetTrig", "Free", (t("SetTrig", "Free"), t("GetInfo", "TRIG")), ("OK", "0"))
    same("SetEnhance", "AVER 4", (t("SetEnhance", "AVER", 4), t("GetInfo", "AVERSET")), ("OK", "4"))
    same("SetEnhance", "AVER 300 refused", t("SetEnhance", "AVER", 300), "Error")
    same("SetEnhance", "SMOO 5", (t("SetEnhance", "smoo", 5), t("GetInfo", "SMOOSET")), ("OK", "5"))
    same("SetEnhance", "BW 10000", (t("SetEnhance", "BW", 10000), t("GetInfo", "BWSET")), ("OK", "10000"))
    same("SetEnhance", "BW 12345", (t("SetEnhance", "BW", 12345), t("GetInfo", "BWSET")), ("Invalid parameter", "10000"))
    same("SetEnhance", "SYNDWELL 10, 300", (t("SetEnhance", "SYNDWELL", 10), t("SetEnhance", "SYNDWELL", 300)),
         ("OK", "Invalid parameter"))
    same("SetEnhance", "EFFD 4: REFP constant", (t("SetEnhance", "EFFD", "4"), t("GetInfo", "REFP")), ("OK", " 0,  4"))
    same("SetEnhance", "EFFD 60 refused, the constant in force stays", (t("SetEnhance", "EFFD", 60), t("GetInfo", "REFP")),
         ("Error", " 0,  4"))
    t("SetEnhance", "EFFD", 1)
    same("SetEnhance", "APPLYDEM on/off", (t("SetEnhance", "APPLYDEM", "on"), t("GetInfo", "APPLYDEM"),
                                           t("SetEnhance", "APPLYDEM", "x"), t("GetInfo", "APPLYDEM")),
         ("OK", "On", "OK", "Off"))
    same("SetEnhance", "DEM1 of a missing file", (t("SetEnhance", "DEM1", os.path.join(work, "none.s2p")),
                                                  t("GetInfo", "DEM1")), ("Error", "Not loaded"))
    same("SetEnhance", "TDTIME", [t("SetEnhance", "TDTIME", k) for k in ("0,10", "-6,10", "0,200", "5,5")],
         ["OK", "Error", "Error", "Error"])
    same("SetEnhance", "TDP", [t("SetEnhance", "TDP", k) for k in ("Auto,Rect", "Open,Rect,1", "Res,50,KaiserB,3")],
         ["Error", "OK", "OK"])
    same("GetInfo", "TDP after TDTIME 0,10 and Res,50,KaiserB,3: the step (stop - start) / 1023", t("GetInfo", "TDP"),
         "0,10,%.15g,Res,50,KaiserB,3" % (10 / 1023))
    same("SetEnhance", "TDP Res,50,KaiserB without order: automation error",
         t("SetEnhance", "TDP", "Res,50,KaiserB").startswith("<HRESULT 0x800A"), True)
    same("SetEnhance", "unknown keyword", t("SetEnhance", "FOO", 1), "Error")
    same("SetEnhance", "AVER no number: automation error 13", t("SetEnhance", "AVER", "abc"), "<HRESULT 0x800A000D>")
    # the variant types the library reads
    same("SetEnhance", "AVER as 16-bit integer", (t("SetEnhance", "AVER", Raw(VT_I2, "i2", 3)), t("GetInfo", "AVERSET")),
         ("OK", "3"))
    same("SetEnhance", "AVER as 32-bit integer and single", (t("SetEnhance", "AVER", Raw(VT_I4, "i4", 2)),
                                                             t("SetEnhance", "AVER", Raw(VT_R4, "r4", 5.0)),
                                                             t("GetInfo", "AVERSET")), ("OK", "OK", "5"))
    ref = C.c_double(6.0)
    same("SetEnhance", "AVER by reference to a double",
         (t("SetEnhance", "AVER", Raw(VT_BYREF | VT_R8, "ptr", C.addressof(ref))), t("GetInfo", "AVERSET")), ("OK", "6"))
    same("SetEnhance", "AVER as text", (t("SetEnhance", "AVER", "1"), t("GetInfo", "AVERSET")), ("OK", "1"))
    same("SetEnhance", "SMOO empty reads as 0", (t("SetEnhance", "SMOO", Raw(VT_EMPTY)), t("GetInfo", "SMOOSET")),
         ("OK", "0"))
    same("DoAMPMMeas", "null: automation error 94", t("DoAMPMMeas", Raw(VT_NULL)), "<HRESULT 0x800A005E>")
    same("DoAMPMMeas", "another variant type: automation error 13", t("DoAMPMMeas", Raw(7, "r8", 1.0)),
         "<HRESULT 0x800A000D>")
    same("DoAMPMMeas", "text beyond a double: automation error 6", t("DoAMPMMeas", "1E999"), "<HRESULT 0x800A0006>")
    same("DoAMPMMeas", "decimal comma: automation error 13", t("DoAMPMMeas", "1,5"), "<HRESULT 0x800A000D>")

    # ---- the documents folder and the sweep plan
    same("SetEnhance", "POWR before a plan is loaded is an error", t("SetEnhance", "POWR", 0), "Error")
    same("SetFreqPlan", "100 MHz, 10 MHz steps, 51 points", t("SetFreqPlan", 100, 10, 51, 0, 10000), "OK")
    same("GetInfo", "FREQPLAN", t("GetInfo", "FREQPLAN"), "100000000,600000000,10000000,51,0")
    made = lambda d: all(os.path.exists(os.path.join(d, n)) for n in ("Cal kits", "Support", "XYZ.dat"))
    form("documents folder", "TAMBREL_DOCS_DIR made with Cal kits/, Support/, XYZ.dat at the first upload", docs,
         made, "Cal kits/, Support/, XYZ.dat in " + docs)
    if not made(docs):  # go on with the documented default, in our own HOME
        docs = os.path.join(os.environ["HOME"], "Documents", "GT58-72-61")
        form("documents folder", "the default ~/Documents/GT58-72-61 used instead", docs, made,
             "Cal kits/, Support/, XYZ.dat")
    size = os.path.getsize(os.path.join(docs, "XYZ.dat"))
    same("SetFreqPlan", "10.4 points: 10 points, stop from 10.4", (t("SetFreqPlan", 100, 10, 10.4, 0, "10000"),
                                                                   t("GetInfo", "FREQPLAN")),
         ("OK", "100000000,194000000,10000000,10,0"))
    same("SetFreqPlan", "11.5 points round to 12", (t("SetFreqPlan", 100, 10, 11.5, 0, 10000), t("GetInfo", "FREQPLAN")),
         ("OK", "100000000,205000000,10000000,12,0"))
    form("documents folder", "XYZ.dat appended at each upload", os.path.getsize(os.path.join(docs, "XYZ.dat")),
         lambda n: n > size, "larger than %d" % size)
    t("SetFreqPlan", 100, 10, 51, 0, 10000)
    for what, a in (("start below 0.3 MHz", (0.1, 10, 51, 0, 10000)), ("stop above 6010 MHz", (6000, 10, 51, 0, 10000)),
                    ("1 point", (100, 10, 1, 0, 10000)), ("10002 points", (100, 0.01, 10002, 0, 10000)),
                    ("level +7", (100, 10, 51, 7, 10000)), ("step below 10 Hz", (100, 0.000001, 51, 0, 10000)),
                    ("bandwidth 9", (100, 10, 51, 0, 9)), ("a start that is no number", ("abc", 10, 51, 0, 10000)),
                    ("the last point played above 6010 MHz", (5000, 1500, 1.6, 0, 10000))):
        same("SetFreqPlan", what, t("SetFreqPlan", *a), "Error (invalid value)")
    same("SetFreqPlan", "without a calibration, bandwidth 12345 (none of the eleven): nothing changed",
         (t("SetFreqPlan", 200, 10, 21, 0, 12345), t("GetInfo", "FREQPLAN"), t("GetInfo", "BWSET")),
         ("Error (invalid value)", "100000000,600000000,10000000,51,0", "10000"))
    same("SetRXQ", "plan loaded, no calibration", t("SetRXQ"), "OK")
    same("SetEnhance", "POWR -5", (t("SetEnhance", "POWR", -5), t("GetInfo", "FREQPLAN")),
         ("OK", "100000000,600000000,10000000,51,-5"))
    same("SetEnhance", "POWR +11 refused", t("SetEnhance", "POWR", 11), "Error")
    same("SetSigGen", "CW 1000 MHz -3 dBm, kept as test level",
         (t("SetSigGen", "cw", 1000, -3), t("GetInfo", "FREQPLAN")), ("OK", "100000000,600000000,10000000,51,-3"))
    same("SetSigGen", "refusals", [t("SetSigGen", "FM", 1000, 0), t("SetSigGen", "CW", 6011, 0),
                                   t("SetSigGen", "CW", 0.2, 0), t("SetSigGen", "CW", 1000, 7),
                                   t("SetSigGen", "CW", 1000, -21)], ["Error"] * 5)
    same("SetSigGen", "-100 switches off, whatever P1", t("SetSigGen", "CW", 99999, -100), "OK")
    same("SetSigGen", "P1 no number: automation error", t("SetSigGen", "CW", "abc", 0).startswith("<HRESULT 0x800A"), True)

    # CW mode
    hr, answer = t.raw("SetCWmode", 1000, 101, 0, 0.7)
    same("SetCWmode", "a variant holding OK", (hexhr(hr), answer), (hexhr(S_OK), (VT_BSTR, "OK")))
    same("GetInfo", "CWMODE, FREQPLAN in CW mode", (t("GetInfo", "CWMODE"), t("GetInfo", "FREQPLAN")),
         ("True", "1000000000,101,0,0.7"))
    same("GetData", "CW mode: time of the third point", t("GetData", "S21", "LOGMAG", 3), "0.00139999997615814,-200")
    same("SetCWmode", "invalid parameters, in the order f, i, T, U",
         [t("SetCWmode", *a) for a in ((8101, 1, 0, 100), (1000, 1, 10, 100), (1000, 101, 10, 100),
                                       (1000, 101, 10, 1), (1000, 10002, 0, 1), (0.2, 101, 0, 1), (1000, 101, 0, 0.4))],
         ["Invalid Frq parameter", "Invalid steps parameter", "Invalid time parameter", "Invalid power parameter",
          "Invalid steps parameter", "Invalid Frq parameter", "Invalid time parameter"])
    same("SetCWmode", "f above the instrument's range but below 8100 MHz", t("SetCWmode", 8000, 11, 0, 1), "OK")
    same("SetCWmode", "no number: automation error 13", t("SetCWmode", "abc", 101, 0, 2), "<HRESULT 0x800A000D>")
    same("SetFreqPlan", "CW mode stays on", (t("SetFreqPlan", 100, 10, 51, 0, 10000), t("GetInfo", "CWMODE")),
         ("OK", "True"))
    same("InitVar", "defaults again, CW mode off", (t("InitVar"), t("GetInfo", "CWMODE"), t("GetInfo", "FREQPLAN"),
                                                     t("GetInfo", "BWSET"), t("GetInfo", "TRIG")),
         ("OK", "False", "300000,6000000000,59997000,101,0", "140000", "0"))

    # ---- kits
    def datafile(name, columns, sep):
        path = os.path.join(work, name)
        with open(path, "w") as f:
            for i in range(201):
                row = [0.3 + i * 29.9985] + [0.01 * (k + 1) - 0.001 * i for k in range(columns - 1)]
                f.write(sep[i % len(sep)].join("%.10g" % x for x in row) + "\n")
        return path

    def records(answer, path, columns, exact_frequency):
        """answer is "201" and the file's records: frequency double, parts single as the file gives
        them; the frequency close to the file's, or exactly as read in single precision and held so
        in Hz, written in MHz."""
        rows = [list(map(float, re.split(r"[,\s]+", line.strip()))) for line in open(path)]
        parts = answer.split(",")
        if parts[0] != "201" or len(parts) != 1 + 201 * columns:
            return False
        for i, row in enumerate(rows):
            got = parts[1 + i * columns: 1 + (i + 1) * columns]
            if not is_double(got[0]):
                return False
            if exact_frequency and float(got[0]) != float("%.15g" % (f32(f32(row[0]) * 1e6) / 1e6)):
                return False
            if abs(float(got[0]) - row[0]) > 1e-6 * row[0]:
                return False
            if not all(is_single(g) and float(g) == float("%.7g" % f32(x)) for g, x in zip(got[1:], row[1:])):
                return False
        return True

    load = datafile("load.txt", 3, [",", " ", ", "])
    thru = datafile("thru.txt", 9, [" ", ","])
    kit = ["MyKit", "male", 10, 5, 1e-15, 2e-27, 0, 0, 2, 1.5, 2.5, 1, "True", load, "1", thru]
    same("SetKit", "port 1 with load and thru data", t("SetKit", *kit), "OK")
    same("GetInfo", "kit of port 1", [t("GetInfo", k) for k in ("CALKIT1", "KITSEX1", "KITC1", "KITIND1", "KITL1",
                                                                  "KIT1T")],
         ["MyKit", "Male", "1E-15,2E-27,0,0", "2E-12", "1", "1"])
    same("GetInfo", "KITOPENOFF1, KITSHORTOFF1: lengths in m, delays length / 299792458 m/s in single precision",
         (t("GetInfo", "KITOPENOFF1"), t("GetInfo", "KITSHORTOFF1")),
         ("0.005,%.7G" % f32(f32(0.005) / 299792458), "0.01,%.7G" % f32(f32(0.01) / 299792458)))
    same("GetInfo", "KITSHORTOFFLOSS1, KITOPENOFFLOSS1: GOhm/s as given",
         (t("GetInfo", "KITSHORTOFFLOSS1"), t("GetInfo", "KITOPENOFFLOSS1")), ("1.5", "2.5"))
    kitd1, kit1td = t("GetInfo", "KITD1"), t("GetInfo", "KIT1TD")
    form("GetInfo", "KITD1: 201, then the file's records, parts single", kitd1, lambda a: records(a, load, 3, False),
         "201, then the file's records")
    form("GetInfo", "KIT1TD: 201, then the file's records, parts single", kit1td, lambda a: records(a, thru, 9, False),
         "201, then the file's records")
    form("GetInfo", "KITD1, KIT1TD: the frequency read in single precision, held so in Hz, written in MHz",
         (kitd1, kit1td),
         lambda a: records(a[0], load, 3, True) and records(a[1], thru, 9, True) and ",90.295504," in a[0],
         "the file's 90.2955 as 90.295504")
    losses = (t("GetInfo", "KITSHORTOFFLOSS1"), t("GetInfo", "KITOPENOFFLOSS1"))
    form("GetInfo", "KITSHORTOFFLOSS1, KITOPENOFFLOSS1 singles", losses, lambda a: is_single(a[0]) and is_single(a[1]),
         "two singles")
    kitfile = os.path.join(work, "my.kit")
    same("SaveKit", "port 1", t("SaveKit", kitfile, 1), "OK")
    same("SaveKit", '"?": automation error 75', t("SaveKit", "?", 1), "<HRESULT 0x800A004B>")
    same("SaveKit", "unwritable path: automation error 75", t("SaveKit", os.path.join(work, "no", "x.kit"), 1),
         "<HRESULT 0x800A004B>")
    bad = list(kit)
    bad[0], bad[13] = "Broken", os.path.join(work, "missing.txt")
    same("SetKit", "missing load file: kit unchanged", (t("SetKit", *bad), t("GetInfo", "CALKIT1")), ("Error", "MyKit"))
    bad = list(kit)
    bad[0], bad[12] = "Broken", "Maybe"
    same("SetKit", "flag neither True, False nor a number", (t("SetKit", *bad), t("GetInfo", "CALKIT1")), ("Error", "MyKit"))
    bad = list(kit)
    bad[0], bad[2] = "Broken", "abc"
    same("SetKit", "value no number", (t("SetKit", *bad), t("GetInfo", "CALKIT1")), ("Error", "MyKit"))
    same("SetKit", "port 1 without load data switches it off",
         (t("SetKit", "Plain", "Female", 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, "0", "", "False", ""),
          t("GetInfo", "KITL1"), t("GetInfo", "KITSEX1")), ("OK", "0", "Female"))
    same("SetKit", "port 2", (t("SetKit", "Kit2", "Male", 1, 1, 0, 0, 0, 0, 0, 0, 0, 2, "False", "", "False", ""),
                              t("GetInfo", "CALKIT2"), t("GetInfo", "KITSEX2")), ("OK", "Kit2", "Male"))
    same("SelectKit", "missing file", (t("SelectKit", os.path.join(work, "none.kit"), 1), t("GetInfo", "CALKIT1")),
         ("Error", "Plain"))
    same("SelectKit", "the kit saved reads back", (t("SelectKit", kitfile, 1), t("GetInfo", "CALKIT1"),
                                                    t("GetInfo", "KITSEX1"), t("GetInfo", "KITL1"),
                                                    t("GetInfo", "KIT1T")), ("OK", "MyKit", "Male", "1", "1"))
    same("SelectKit", "load and thru data read back", (t("GetInfo", "KITD1"), t("GetInfo", "KIT1TD")), (kitd1, kit1td))
    same("FND", "default kits again", (t("FND"), t("GetInfo", "CALKIT1"), t("GetInfo", "CALKIT2")), (42, "Default", "Default"))

    # ---- a host that takes the boxes (no ShowWindow: windows stay headless)
    boxes, inside = [], []

    def on_box(ctx, text, title, buttons, icon):
        boxes.append((text.decode(errors="replace"), title.decode(errors="replace"), buttons, icon))
        if not inside:  # a call made while an operation of this thread runs is refused
            inside.append(t.raw("DLLVer")[0])
        return 0

    box_callback = MSGBOX(on_box)
    host = UIHOST(None, box_callback, INPUTBOX(), FILEDLG(), SHOWWIN())
    L.lib.TambrelinkSetUiHost(C.byref(host))
    C.memset(C.byref(host), 0, C.sizeof(host))  # the library copied the 40 bytes

    # ---- calibration: S21 on a thru, 51 points
    same("SetFreqPlan", "calibration plan", t("SetFreqPlan", 100, 10, 51, 0, 10000), "OK")
    L.bench("dut thru")
    del boxes[:]
    same("MeasCal", "S21 THRU", t("MeasCal", "S21", "THRU"), "OK")
    same("MeasCal", "the step's information box, through the host copied when installed", boxes,
         [("Connect Through", "Through Cal", 0, 4)])
    same("MeasCal", "a call from a box callback is refused", [hexhr(h) for h in inside], [hexhr(RPC_E_CALL_REJECTED)])
    same("MeasCal", "refused pairs", [t("MeasCal", "S11", "THRU"), t("MeasCal", "S11", "ISOLATION"),
                                      t("MeasCal", "S21", "OPEN"), t("MeasCal", "S21", "LOAD")], ["Invalid request"] * 4)
    same("MeasCal", "other pairs", [t("MeasCal", "S21", "SHORTP1OPENP2"), t("MeasCal", "FOO", "THRU")], ["Error"] * 2)
    same("AppCal", "S11 with nothing measured", t("AppCal", "S11"), "Error (incomplete cal)")
    same("AppCal", "unknown type", t("AppCal", "S33"), "Error")
    same("AppCal", "S21", t("AppCal", "S21"), "OK")
    same("GetInfo", "after AppCal", [t("GetInfo", k) for k in ("CALTYPE", "CALPOWER", "CALAVER", "CFREQPLAN", "REFP")],
         ["S21", "0", "1", "100000000,600000000,10000000,51,0", " 0,  1"])
    same("AppCal", "the standards count as not measured after OK", t("AppCal", "S21"), "Error (incomplete cal)")
    same("SetRXQ", "calibration in force", t("SetRXQ"), "OK")

    # ---- measuring a 6 dB attenuator
    L.bench("dut attenuator 6")
    same("Measure", "S21", t("Measure", "S21"), "OK")
    same("Measure", "S11 under an S21 calibration", t("Measure", "S11"), "No valid cal")
    same("Measure", "All without a full calibration", t("Measure", "All"), "No valid cal")
    point = t("GetData", "S21", "LOGMAG", 26)
    form("GetData", "S21 LOGMAG point 26: 350 MHz, about -6 dB, double", point,
         lambda a: a.split(",")[0] == "350000000" and is_double(a.split(",")[1]) and abs(float(a.split(",")[1]) + 6) < 0.5,
         '"350000000,<about -6>"')
    for fmt, kind, test in (("REAL", is_double, None), ("IMAG", is_double, None),
                            ("LINMAG", is_double, lambda x: abs(x - 0.5) < 0.05), ("SWR", is_double, lambda x: x >= 1),
                            ("GD", is_double, lambda x: abs(x) < 1e-6), ("PHASE", is_widened, lambda x: abs(x) <= 180)):
        form("GetData", "S21 %s point 26" % fmt, t("GetData", "S21", fmt, 26),
             lambda a: fields(a, is_double, kind) and a.startswith("350000000,") and (test is None or test(float(a.split(",")[1]))),
             "frequency double, value " + kind.__name__[3:])
    same("GetData", "TD needs 1024 points", t("GetData", "S21", "TD", 1), "Error")
    same("FndPt", "NORMAL: GetData's read-out and the point number", t("FndPt", 350, "S21", "LOGMAG", "NORMAL"),
         point + ",26")
    same("FndPt", "NORMAL: nearest point", t("FndPt", 352, "S21", "LOGMAG", "normal"), point + ",26")
    for func in ("PK", "MIN"):
        form("FndPt", func, t("FndPt", 350, "S21", "LOGMAG", func),
             lambda a: fields(a, is_double, is_single, is_whole) and 1 <= int(a.split(",")[2]) <= 51,
             "frequency double, value single, point number")
    for func in ("-3DB", "+6DB"):
        form("FndPt", func, t("FndPt", 350, "S21", "LOGMAG", func),
             lambda a: fields(a, is_double, is_single, is_double, is_whole), "frequency, value, width, point number")
    same("FndPt", "refusals", [t("FndPt", 7000, "S21", "LOGMAG", "NORMAL"), t("FndPt", 350, "S21", "LOGMAG", "MAX")],
         ["Error", "Error"])
    same("FndPt", "NORMAL with a read-out that answers Error", t("FndPt", 190, "S21", "DB", "NORMAL"), "Error,10")

    # memory
    same("SaveToMem", "S21", t("SaveToMem", "S21"), "OK")
    same("SaveToMem", "unknown name", t("SaveToMem", "S33"), "Error")
    same("GetMem", "as GetData gives it", t("GetMem", "S21", "LOGMAG", 26), point)
    same("AppMemMath", "RESTORE before the first step on S21", (t("AppMemMath", "S21", "RESTORE"),
                                                                t("GetData", "S21", "LOGMAG", 26)), ("Error", point))
    same("AppMemMath", "/", t("AppMemMath", "S21", "/"), "OK")
    form("AppMemMath", "trace divided by itself: 0 dB", t("GetData", "S21", "LOGMAG", 26),
         lambda a: a.startswith("350000000,") and abs(float(a.split(",")[1])) < 1e-9, '"350000000,0"')
    same("AppMemMath", "RESTORE", (t("AppMemMath", "S21", "restore"), t("GetData", "S21", "LOGMAG", 26)), ("OK", point))
    same("AppMemMath", "unknown Func and name", [t("AppMemMath", "S21", "*"), t("AppMemMath", "S33", "+")], ["Error"] * 2)

    # reference plane
    same("SetRef", "a number of metres answers 0", t("SetRef", "S21", 0.01), "0")
    same("SetRef", '"?" answers it widened single', t("SetRef", "S21", "?"), "0.00999999977648258")
    same("SetRef", "refusals", [t("SetRef", "S21", 10), t("SetRef", "S21", -10), t("SetRef", "S33", 0.1)], ["Error"] * 3)
    same("GetInfo", "REFP unchanged by a number", t("GetInfo", "REFP"), " 0,  1")
    auto = t("SetRef", "S21", "auto")
    form("SetRef", "AUTO: a length, single", auto, is_single, "a single")
    form("GetInfo", "REFP after AUTO", t("GetInfo", "REFP"),
         lambda a: re.fullmatch(r"(?: (?:0|[1-9]\d*|\d*\.\d*[1-9])|-(?:[1-9]\d*|\d*\.\d*[1-9]))(?:E[+-]\d{2,})?,  1", a),
         '" <length, no 0 before the point>,  1"')

    # system impedance
    same("SetSysZo", "75 ohm", (t("SetSysZo", 75, 0), t("GetInfo", "SYSZO"), t("GetInfo", "EXMATCH")), ("OK", "75", "0"))
    unmeasured = lambda: [t("GetData", p, "REAL", 1) for p in ("S11", "S12", "S22")]
    same("SetSysZo", "under the S21 calibration S11, S12 and S22 then hold no measurement", unmeasured(), ["Error"] * 3)
    same("SetSysZo", "out of range, ExMatch no flag", [t("SetSysZo", 10, 0), t("SetSysZo", 200, 0),
                                                       t("SetSysZo", 50, "maybe")], ["Error"] * 3)
    same("SetSysZo", "ExMatch True as text and as boolean",
         (t("SetSysZo", 75, "True"), t("GetInfo", "EXMATCH"), t("SetSysZo", 75, Raw(VT_BOOL, "i2", 0)),
          t("GetInfo", "EXMATCH"), t("SetSysZo", 75, Raw(VT_BOOL, "i2", -1)), t("GetInfo", "EXMATCH")),
         ("OK", "1", "OK", "0", "OK", "1"))
    same("SetSysZo", "50 ends the external match whatever ExMatch",
         (t("SetSysZo", 50, "True"), t("GetInfo", "SYSZO"), t("GetInfo", "EXMATCH")), ("OK", "50", "0"))
    same("SetSysZo", "S11, S12 and S22 hold no measurement back at 50 ohm either", unmeasured(), ["Error"] * 3)

    # ZConversion: two matched 50 ohm ports seen from 75 ohm reflect -0.2; the refs are only read
    refs = [VARIANT(), VARIANT(), VARIANT(), VARIANT()]
    for r in refs:
        r.vt, r.u.r8 = VT_R8, 0.0
    drefs = [C.c_double(0.0), C.c_double(0.0), C.c_double(0.0)]
    z = t("ZConversion", 50, 75, 0, *refs, *drefs)
    form("ZConversion", "50 to 75 ohm of a matched two-port", z,
         lambda a: fields(a, *[is_double] * 8) and all(abs(float(x) - y) < 1e-12 for x, y in
                                                        zip(a.split(","), (-0.2, 0, 0, 0, 0, 0, -0.2, 0))),
         '"-0.2,0,0,0,0,0,-0.2,0"')
    same("ZConversion", "the references are only read", [r.u.r8 for r in refs] + [d.value for d in drefs], [0.0] * 7)
    form("ZConversion", "same impedance: unchanged", t("ZConversion", 50, 50, 0.25, 0.5, 0.125, 0, 0, 0, 0.25, -0.5),
         lambda a: all(abs(float(x) - y) < 1e-12 for x, y in zip(a.split(","), (0.25, 0.5, 0.125, 0, 0, 0, 0.25, -0.5))),
         '"0.25,0.5,0.125,0,0,0,0.25,-0.5"')
    same("ZConversion", "no number", t("ZConversion", "abc", 75, 0, 0, 0, 0, 0, 0, 0, 0), "Error")

    # limits
    same("SetLimits", "segment 1", t("SetLimits", 1, "S21", 100, 600, -6.5, -5.5), "OK")
    same("SetLimits", '"?"', t("SetLimits", 1, "S21", "?", 0, 0, 0), "100000000,600000000,-6.5,-5.5")
    same("TestLimits", "the attenuator passes", t("TestLimits", "S21", 0, 600, "LOGMAG"), "Pass")
    same("SetLimits", "a failing segment", t("SetLimits", 2, "S21", 100, 120, -10, -7), "OK")
    fails = t("TestLimits", "S21", 100, 600, "LOGMAG")
    form("TestLimits", "failures of 100 to 120 MHz in the form given", fails,
         lambda a: re.fullmatch(r"100000000 MaxLimit =-7 Actual =(\S+) 110000000 MaxLimit =-7 Actual =(\S+) "
                                r"120000000 MaxLimit =-7 Actual =(\S+) ", a),
         '"100000000 MaxLimit =-7 Actual =<v> 110000000 ... 120000000 ... "')
    form("TestLimits", "the actual value is GetData's", fails,
         lambda a: a.split(" ")[4] == "=" + t("GetData", "S21", "LOGMAG", 1).split(",")[1], "GetData's value of point 1")
    same("TestLimits", "refusals", [t("TestLimits", "S21", 300, 200, "LOGMAG"), t("TestLimits", "S21", 100, 700, "LOGMAG"),
                                    t("TestLimits", "S33", 0, 600, "LOGMAG"), t("TestLimits", "S21", "abc", 600, "LOGMAG"),
                                    t("TestLimits", "S21", 0, 600, "DB")], ["Error"] * 5)
    same("SetLimits", "RESET", (t("SetLimits", 2, "S21", "reset", 0, 0, 0), t("SetLimits", 2, "S21", "?", 0, 0, 0)),
         ("OK", "0,0,-400,400"))
    same("SetLimits", "refusals", [t("SetLimits", 9, "S21", 100, 600, -1, 1), t("SetLimits", 0, "S21", 100, 600, -1, 1),
                                   t("SetLimits", 3, "S33", 100, 600, -1, 1)], ["Error"] * 3)
    same("SetLimits", "a segment never set", t("SetLimits", 5, "S21", "?", 0, 0, 0), "0,0,0,0")
    same("SetLimits", "a call answered Error leaves the segment as it was",
         (t("SetLimits", 1, "S21", 200, "abc", -1, 1), t("SetLimits", 1, "S21", "?", 0, 0, 0)),
         ("Error", "100000000,600000000,-6.5,-5.5"))

    # calibration files
    calfile = os.path.join(work, "s21.cal")
    same("SaveCal", "to a file", t("SaveCal", calfile), "OK")
    same("SaveCal", "unwritable path", t("SaveCal", os.path.join(work, "no", "x.cal")), "Error reading data")
    same("LoadCal", "the file saved", (t("LoadCal", calfile), t("GetInfo", "CALTYPE"), t("GetInfo", "ERRFLAG")),
         ("OK", "S21", "OK"))
    notcal = os.path.join(work, "notes.txt")
    with open(notcal, "w") as f:
        f.write("statusfile04\n1,2,3\n")
    same("LoadCal", "a file that is no calibration file", t("LoadCal", notcal), "Error (type)statusfile04")
    quoted = os.path.join(work, "quoted.txt")
    with open(quoted, "w") as f:
        f.write('  "my notes" 1, 2\n3\n')
    same("LoadCal", "the first item: up to a comma, without blanks and quotes", t("LoadCal", quoted),
         "Error (type)my notes")
    empty = os.path.join(work, "empty.cal")
    open(empty, "w").close()
    same("LoadCal", "an empty file", (t("LoadCal", empty), t("GetInfo", "ERRFLAG"), t("ResetErr")), ("Error", "Error", "OK"))
    del boxes[:]
    same("SelectCal", "a file that is no calibration file: a box titled Load Cal",
         (t("SelectCal", notcal), [b[1] for b in boxes]), ("Error", ["Load Cal"]))
    same("SelectCal", "the file saved", (t("SelectCal", calfile), t("GetInfo", "CALTYPE")), ("OK", "S21"))
    cut = os.path.join(work, "cut.cal")
    with open(calfile, "rb") as f, open(cut, "wb") as g:
        g.write(f.read()[:200])
    del boxes[:]
    same("LoadCal", "a file cut short: Error, the box, ERRFLAG",
         (t("LoadCal", cut), [b[:2] for b in boxes], t("GetInfo", "ERRFLAG")),
         ("Error", [("Error reading last status data. Using default settings.", "VNA Initialisation")], "Error"))
    same("LoadCal", "missing file", t("LoadCal", os.path.join(work, "none.cal")), "Error")
    same("ResetErr", "clears ERRFLAG", (t("ResetErr"), t("GetInfo", "ERRFLAG")), ("OK", "OK"))
    same("LoadCal", "again", (t("LoadCal", calfile), t("GetInfo", "CALTYPE")), ("OK", "S21"))
    form("GetInfo", "TDP after LoadCal of a 51-point file: the step still (stop - start) / 1023", t("GetInfo", "TDP"),
         lambda a: abs(float(a.split(",")[2]) - (float(a.split(",")[1]) - float(a.split(",")[0])) / 1023) < 1e-12,
         "the step (stop - start) / 1023")
    s11 = t("GetData", "S11", "REAL", 0)
    same("AppMemMath", "after LoadCal of a file saved with a memory: / on S11, whose memory was never stored",
         (t("AppMemMath", "S11", "/"), t("GetData", "S11", "REAL", 0)), ("No Memory", s11))

    # plans against the calibration in force
    same("SetFreqPlan", "inside the calibration span: re-gridded",
         (t("SetFreqPlan", 200, 10, 21, 0, 10000), t("GetInfo", "INTERPOL"), t("GetInfo", "FREQPLAN")),
         ("OK", "Yes", "200000000,400000000,10000000,21,0"))
    del boxes[:]
    same("SetFreqPlan", "below the calibration span: OK, the box, the calibration's plan",
         (t("SetFreqPlan", 50, 10, 51, 0, 10000), [b[0] for b in boxes], t("GetInfo", "FREQPLAN")),
         ("OK", ["Start frequency outside existing calibration span. Calibration values will be restored"],
          "100000000,600000000,10000000,51,0"))
    same("SetFreqPlan", "on the calibration's own plan", (t("SetFreqPlan", 100, 10, 51, 0, 10000), t("GetInfo", "INTERPOL")),
         ("OK", "No"))

    # time domain: a measurement of exactly 1024 points
    same("SetFreqPlan", "1024 points inside the span", t("SetFreqPlan", 100, 0.48, 1024, 0, 10000), "OK")
    same("SetEnhance", "TDTIME again after InitVar", t("SetEnhance", "TDTIME", "0,10"), "OK")
    same("Measure", "1024 points", t("Measure", "S21"), "OK")
    td = t("GetData", "S21", "TD", 0)
    form("GetData", "TD: 1024 times of the window, time and value single", td,
         lambda a: len(a.split(",")) == 2048 and repeated(a, is_single, is_single) and float(a.split(",")[0]) == 0
         and abs(float(a.split(",")[-2]) - 10) < 0.02, "1024 pairs from 0 to 10 ns")
    same("SetFreqPlan", "back to the calibration's plan", t("SetFreqPlan", 100, 10, 51, 0, 10000), "OK")

    # InitVar after a calibration, and the open's trace
    same("InitVar", "after a calibration", (t("InitVar"), t("GetInfo", "CFREQPLAN"), t("GetData", "S11", "REAL", 1),
                                            t("SetLimits", 1, "S21", "?", 0, 0, 0)),
         ("OK", "3000000,3000000000,59997000,51,0", "300000,1E-06", "100000000,600000000,-6.5,-5.5"))
    t("SetFreqPlan", 100, 10, 51, 0, 10000)

    # the upload record cannot be written: XYZ.dat made a folder for a while
    xyz = os.path.join(docs, "XYZ.dat")
    os.rename(xyz, xyz + ".kept")
    os.mkdir(xyz)
    same("SetFreqPlan", "record unwritable", t("SetFreqPlan", 100, 10, 51, 0, 10000), "Error (invalid value)")
    same("SetCWmode", "record unwritable: automation error 75", t("SetCWmode", 1000, 11, 0, 1), "<HRESULT 0x800A004B>")
    same("LoadCal", "record unwritable: Error, the file in force", (t("LoadCal", calfile), t("GetInfo", "CALTYPE")),
         ("Error", "S21"))
    same("SelectCal", "record unwritable: automation error 75", t("SelectCal", calfile), "<HRESULT 0x800A004B>")
    os.rmdir(xyz)
    os.rename(xyz + ".kept", xyz)
    same("LoadCal", "record writable again", (t("LoadCal", calfile), t("GetInfo", "CWMODE")), ("OK", "False"))
    same("SetCWmode", "under a calibration: points outside its span refused, nothing changed",
         (t("SetCWmode", 599.999, 1001, 0, 1), t("GetInfo", "CWMODE"), t("GetInfo", "FREQPLAN")),
         ("Invalid Frq parameter", "False", "100000000,600000000,10000000,51,0"))
    same("SetCWmode", "under a calibration: re-gridded onto the CW points",
         (t("SetCWmode", 350, 11, 0, 1), t("GetInfo", "INTERPOL"), t("LoadCal", calfile)), ("OK", "Yes", "OK"))

    # ---- amplifier tests, on the S21 calibration
    same("DoP1dBMeas", "before a calibration", t("DoP1dBMeas"), "No cal")
    same("DoAMPMMeas", "before a calibration", t("DoAMPMMeas", 0), "No calibration (AM to PM)")
    L.bench("dut thru")
    same("DoP1dBCal", "refused frequencies", [t("DoP1dBCal", 0, 0, 7000), t("DoP1dBCal", 0, 0, -1)],
         ["Error (invalid freq)"] * 2)
    same("DoP1dBCal", "more than half a step before the plan's first point or after its last",
         [t("DoP1dBCal", 0, 0, 94), t("DoP1dBCal", 0, 0, 606)], ["Error (freq outside current cal span)"] * 2)
    same("DoP1dBCal", "attenuation not finite", t("DoP1dBCal", float("inf"), 0, 350), "Error")
    same("DoP1dBCal", "no number: automation error", t("DoP1dBCal", "abc", 0, 350).startswith("<HRESULT 0x800A"), True)
    del boxes[:]
    same("DoP1dBCal", "at 350 MHz", t("DoP1dBCal", 0, 0, 350), "OK")
    L.bench("dut amplifier 20 10 0.5")
    form("DoP1dBMeas", "one point: two decimals, about the bench's 10 dBm", t("DoP1dBMeas"),
         lambda a: re.fullmatch(r"-?\d+\.\d\d( \?)?", a) and abs(float(a.split(" ")[0]) - 10) < 0.5, '"10.00" or close')
    same("DoP1dBCal, DoP1dBMeas", "their information boxes", [b[:2] for b in boxes],
         [("Connect through (exclude DUT and IN/OUT attenuators)", "P1dB Calibration"), ("Connect DUT", "P1dB Test")])
    L.bench("dut thru")
    same("DoP1dBCal", "at every point", t("DoP1dBCal", 0, 0, 0), "OK")
    L.bench("dut amplifier 20 10 0.5")
    form("DoP1dBMeas", "every point: 'MHz.mmm, P.pp, ' for 51 points", t("DoP1dBMeas"),
         lambda a: re.fullmatch(r"(?:\d+\.\d{3}, -?\d+\.\d{2}, ){51}", a) and a.startswith("100.000, ")
         and " 600.000, " in a, '"100.000, 10.xx, 110.000, ..., "')
    L.bench("dut thru")
    same("DoAMPMCal", "refusals", [t("DoAMPMCal", 0, 0, 7000), t("DoAMPMCal", 0, 0, 0.1),
                                   t("DoAMPMCal", float("nan"), 0, 350)], ["Error"] * 3)
    del boxes[:]
    same("DoAMPMCal", "at 350 MHz", t("DoAMPMCal", 0, 0, 350), "OK")
    L.bench("dut amplifier 20 10 0.5")
    form("DoAMPMMeas", "a number of degrees per dB (double)", t("DoAMPMMeas", -30), lambda a: is_double(a),
         "a double")
    same("DoAMPMCal, DoAMPMMeas", "their information boxes", [b[:2] for b in boxes],
         [("Connect through (exclude DUT and IN/OUT attenuators)", "AM to PM Test"), ("Connect DUT", "AM to PM Test")])
    same("DoAMPMMeas", "level out of range", [t("DoAMPMMeas", 31), t("DoAMPMMeas", -61)],
         ["Invalid level (AM to PM)"] * 2)

    # ---- a silent instrument
    L.bench("dut thru")
    same("TambrelinkVirtualBench", "silent on", L.bench("silent on"), 0)
    del boxes[:]
    same("GetInfo", "silent: MODEL, SN, HWSN, STAT", [t("GetInfo", k) for k in ("MODEL", "SN", "HWSN", "STAT")],
         ["", "", "0", "E"])
    same("GetInfo", "silent SN: box No Response, Hardware Info", ("No Response", "Hardware Info") in [b[:2] for b in boxes],
         True)
    del boxes[:]
    same("SetTrig", "silent", (t("SetTrig", "Free"), [b[:2] for b in boxes]), ("No Response", [("No Response", "Trigger mode")]))
    same("SetEnhance", "BW silent", t("SetEnhance", "BW", 1000), "No Response")
    same("Measure", "silent", t("Measure", "S21"), "No Response (measure S21)")
    same("SetRXQ", "silent", t("SetRXQ"), "No Response")
    same("SetSigGen", "silent", t("SetSigGen", "CW", 1000, 0), "Error")
    same("MeasCal", "silent", t("MeasCal", "S21", "THRU"), "Error")
    same("DoP1dBMeas", "silent", t("DoP1dBMeas"), "No Response (P1dB Test)")
    same("DoAMPMMeas", "silent: an empty text", t("DoAMPMMeas", -30), "")
    same("SetCWmode", "silent", t("SetCWmode", 350, 11, 0, 1), "No Response")
    del boxes[:]
    same("SetFreqPlan", "silent: No Response and its box", (t("SetFreqPlan", 100, 10, 51, 0, 10000), [b[:2] for b in boxes]),
         ("No Response", [("No Response", "Load Freq Sweep.")]))
    same("TambrelinkVirtualBench", "silent off", L.bench("silent off"), 0)
    same("Measure", "no plan loaded after No Response", t("Measure", "S21"), "No sweep set")
    same("SetRXQ", "no plan loaded after No Response", t("SetRXQ"), "No sweep set")
    same("SetFreqPlan", "loaded again", (t("SetFreqPlan", 100, 10, 51, 0, 10000), t("Measure", "S21")), ("OK", "OK"))
    L.bench("silent on")
    same("FND", "silent: no serial number, ERRFLAG Error", (t("FND"), t("GetInfo", "ERRFLAG")), (0, "Error"))
    L.bench("silent off")
    same("FND", "answering again", (t("FND"), t("GetInfo", "ERRFLAG")), (42, "OK"))
    same("CloseVNA", "open device", t("CloseVNA"), "OK")
    form("GetInfo", "after CloseVNA the device opens again", t("GetInfo", "STAT"), lambda a: a in ("R", "S", "T"),
         '"R", "S" or "T"')
    L.lib.TambrelinkSetUiHost(None)

    # ---- window operations without a display: headless answers
    same("SelectKit", '"?" headless', t("SelectKit", "?", 1), "OK")
    same("SelectCal", '"?" headless', t("SelectCal", "?"), "OK")
    same("SaveCal", '"?" headless', t("SaveCal", "?"), "OK")
    same("LoadCal", '"?" headless', t("LoadCal", "?"), "OK")
    same("InsDiag", "headless", t("InsDiag"), "Tests not performed")
    for op in ("SelectSigGen", "SelectP1dB", "SelectAMPM", "SelectSaveMeas"):
        same(op, "headless: returns, no answer", hexhr(t.raw(op)[0]), hexhr(S_OK))
    same("GetInfo", "a null result pointer", hexhr(t.raw("GetInfo", "BWSET", result=False)[0]), hexhr(E_POINTER))

    # ---- dispatch
    hr, ids = t.ids("getinfo", "PARA")
    same("GetIDsOfNames", "operation and parameter, any case", (hexhr(hr), ids), (hexhr(S_OK), [0x6003000F, 0]))
    hr, ids = t.ids("ZConversion", "A22I", "ZoOld")
    same("GetIDsOfNames", "ZConversion's parameters", (hexhr(hr), ids), (hexhr(S_OK), [0x60030027, 9, 0]))
    hr, ids = t.ids("NoSuchOperation")
    same("GetIDsOfNames", "unknown name", (hexhr(hr), ids), (hexhr(DISP_E_UNKNOWNNAME), [-1]))
    r = t.invoke(0x60030000, [], flags=2)
    same("Invoke", "DLLVer as a property", (hexhr(r[0]), r[1]), (hexhr(S_OK), (VT_BSTR, "V1.5 Jan 2020")))
    r = t.invoke(0x60030001, [])
    same("Invoke", "FND: a 16-bit integer", (hexhr(r[0]), r[1]), (hexhr(S_OK), (VT_I2, 42)))
    r = t.invoke(0x6003000F, [], named=[(0, "BWSET")])
    same("Invoke", "GetInfo by named argument", (hexhr(r[0]), r[1]), (hexhr(S_OK), (VT_BSTR, "140000")))
    same("GetIDsOfNames", "names given as Strings", t.ids("GetData", "Pnt", "MeasType", strings=True),
         (S_OK, [0x60030011, 2, 1]))
    r = t.invoke(0x60030011, ["S21"], named=[(2, 26), (1, "LOGMAG")])
    same("Invoke", "named arguments first in rgvarg, the others last first", (hexhr(r[0]), r[1]),
         (hexhr(S_OK), (VT_BSTR, t("GetData", "S21", "LOGMAG", 26))))
    r = t.invoke(0x60030011, ["S21"], named=[(2, 26), (2, "LOGMAG")])
    same("Invoke", "a position named twice", hexhr(r[0]), hexhr(DISP_E_PARAMNOTFOUND))
    r = t.invoke(0x60030011, ["S21", "LOGMAG"], named=[(0, "S21")])
    same("Invoke", "a position an unnamed argument fills", hexhr(r[0]), hexhr(DISP_E_PARAMNOTFOUND))
    r = t.invoke(0x6003001D, [])
    same("Invoke", "SelectSaveMeas: empty result", (hexhr(r[0]), r[1][0]), (hexhr(S_OK), VT_EMPTY))
    r = t.invoke(0x6003000F, [])
    same("Invoke", "missing argument", hexhr(r[0]), hexhr(DISP_E_BADPARAMCOUNT))
    r = t.invoke(0x6003000C, ["abc", 101, 0, 2])
    same("Invoke", "run-time error: DISP_E_EXCEPTION with the details",
         (hexhr(r[0]), r[2][0], r[2][1], hexhr(r[2][2])),
         (hexhr(DISP_E_EXCEPTION), "Tambrelink", "Type mismatch", hexhr(runtime(13))))
    r = t.invoke(0x60030025, ["abc", 0])
    same("Invoke", "Integer from a text: DISP_E_TYPEMISMATCH, argErr its index in rgvarg",
         (hexhr(r[0]), r[3], r[2][1]), (hexhr(DISP_E_TYPEMISMATCH), 1, None))
    r = t.invoke(0x6003000F, [Raw(VT_NULL)])
    same("Invoke", "a null for a String: DISP_E_TYPEMISMATCH, no exception information", (hexhr(r[0]), r[3], r[2][1]),
         (hexhr(DISP_E_TYPEMISMATCH), 0, None))
    r = t.invoke(0x60030025, [1e6, 0])
    same("Invoke", "Integer too large: DISP_E_OVERFLOW", (hexhr(r[0]), r[3]), (hexhr(DISP_E_OVERFLOW), 1))
    r = t.invoke(0x60030025, [75, 0])
    same("Invoke", "SetSysZo converted to Integer", (hexhr(r[0]), r[1], t("GetInfo", "SYSZO")),
         (hexhr(S_OK), (VT_BSTR, "OK"), "75"))
    t("SetSysZo", 50, 0)

    # ---- threads: one state per thread, objects used on their own thread
    seen = {}

    def other_thread():
        seen["wrong thread"] = t.raw("DLLVer")[0]
        u = Tambrex(L, factory)
        seen["FREQPLAN"] = u("GetInfo", "FREQPLAN")
        shown = []
        whost = UIHOST(None, MSGBOX(), INPUTBOX(), FILEDLG(), SHOWWIN(lambda ctx, name: shown.append(name.decode())))
        L.lib.TambrelinkSetUiHost(C.byref(whost))
        u.raw("SelectSigGen")
        u.raw("SelectSaveMeas")
        seen["not connected"] = list(shown)
        del shown[:]
        u("FND")
        answers = [u("SelectKit", "?", 2), u("SelectCal", "?"), u("SaveCal", "?"), u("LoadCal", "?")]
        for op in ("SelectSigGen", "SelectP1dB", "SelectAMPM", "SelectSaveMeas"):
            u.raw(op)
        answers.append(u("InsDiag"))
        seen["answers"], seen["shown"] = answers, list(shown)
        L.lib.TambrelinkSetUiHost(None)
        u.release()

    th = threading.Thread(target=other_thread)
    th.start()
    th.join()
    same("DLLVer", "from another thread", hexhr(seen.get("wrong thread", 0)), hexhr(RPC_E_WRONG_THREAD))
    same("GetInfo", "another thread starts empty", seen.get("FREQPLAN"), "0,0,0,0,0")
    same("SelectSaveMeas", "host ShowWindow, not connected: only SaveMeas", seen.get("not connected"), ["SaveMeas"])
    same("ShowWindow", "window names given to the host", seen.get("shown"),
         ["CalKitForm", "Calibration", "SaveLoad", "SaveLoad", "FreqGen", "P1dBForm", "AMtoPM", "SaveMeas",
          "DiagnosticsTests"])
    same("ShowWindow", "answers after the host's window closed", seen.get("answers"),
         ["OK", "OK", "OK", "OK", "Tests not performed"])

    # ---- the unknown thru on a plan of fewer than 18 points: its length asked in input boxes
    same("SetFreqPlan", "11 points", t("SetFreqPlan", 100, 10, 11, 0, 10000), "OK")
    for standard, bench in (("SHORTP1OPENP2", "connect short open"), ("OPENP1SHORTP2", "connect open short"),
                            ("LOADP1SHORTP2", "connect load short"), ("LOADP2SHORTP1", "connect short load"),
                            ("THRU", "connect line 50")):
        L.bench(bench)
        t("MeasCal", "ALLUT", standard)
    in_force = t("GetInfo", "CALTYPE")
    same("AppCal", "ALLUT without a host that takes input boxes: the calibration in force stays",
         (t("AppCal", "ALLUT"), t("GetInfo", "CALTYPE")), ("Error", in_force))
    asked = []

    def on_input(ctx, prompt, title, default, answer, size):
        # Written without a NUL: the buffer holds size + 1 bytes, all 0 beforehand.
        asked.append((title.decode(), C.string_at(answer, size + 1) == bytes(size + 1)))
        text = b"50" if len(asked) == 1 else b"1"
        C.memmove(answer, text, len(text))
        return 1

    input_callback = INPUTBOX(on_input)
    ihost = UIHOST(None, MSGBOX(), input_callback, FILEDLG(), SHOWWIN())
    L.lib.TambrelinkSetUiHost(C.byref(ihost))
    same("AppCal", "ALLUT with input boxes: the standards measured stayed", (t("AppCal", "ALLUT"), t("GetInfo", "CALTYPE")),
         ("OK", "12 Term (U/T)"))
    L.lib.TambrelinkSetUiHost(None)
    same("InputBox", "the length and the constant asked, into a buffer of size + 1 zeros", asked,
         [("Unknown through calibration", True)] * 2)

    # ---- every operation called
    missing = [n for n, _, _ in OPERATIONS if n not in CALLED]
    same("all operations", "each of the 41 called", missing, [])

    same("CloseVNA", "at the end", t("CloseVNA"), "OK")
    factory_lock = entry(factory, 4, C.c_uint32, C.c_int32)
    t.release()
    same("DllCanUnloadNow", "no object left", L.lib.DllCanUnloadNow(), S_OK)
    factory_lock(1)
    same("LockServer", "a lock keeps it", L.lib.DllCanUnloadNow(), S_FALSE)
    factory_lock(0)

    # ---- the registry
    registration(regsvr, libpath, base)


if __name__ == "__main__":
    main()
