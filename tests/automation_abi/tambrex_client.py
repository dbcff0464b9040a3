#!/usr/bin/env python3
"""A client of Tambrelink with nothing but ctypes and the registry file: it finds the server
through the program identifier, loads it, creates Tambrex through the class factory, and calls
the operations through the interface's function table, whose signatures it reads from the
library's exported type table.

    tambrex_client.py              the measurement, without the window operations
    tambrex_client.py --windows    also SelectSaveMeas and InsDiag

A window operation shows its window and waits until the user closes it wherever a display can be
reached: an X server on DISPLAY, a Wayland compositor on WAYLAND_DISPLAY, or a Qt platform that
needs none (QT_QPA_PLATFORM=offscreen, minimal or vnc), where nobody sees the window and the call
never returns. Only where none can be reached does it answer at once as after its closing.

Ctrl-C acts between library calls only: Python runs its SIGINT handler once the call in progress
returns, so while a library window is open it acts after the window has been closed. Without an
instrument, or where the registry does not lead to a loadable library, it says so and answers 1."""

import argparse
import ctypes as C
import os
import re
import sys


class GUID(C.Structure):
    _fields_ = [("Data1", C.c_uint32), ("Data2", C.c_uint16), ("Data3", C.c_uint16), ("Data4", C.c_uint8 * 8)]

    @staticmethod
    def parse(text):
        m = re.fullmatch(r"\{([0-9A-Fa-f]{8})-([0-9A-Fa-f]{4})-([0-9A-Fa-f]{4})-([0-9A-Fa-f]{4})-([0-9A-Fa-f]{12})\}", text)
        if not m:
            raise ValueError("not an identifier: " + text)
        g = GUID()
        g.Data1, g.Data2, g.Data3 = int(m[1], 16), int(m[2], 16), int(m[3], 16)
        tail = bytes.fromhex(m[4] + m[5])
        for i in range(8):
            g.Data4[i] = tail[i]
        return g


class _Value(C.Union):
    _fields_ = [("iVal", C.c_int16), ("lVal", C.c_int32), ("fltVal", C.c_float), ("dblVal", C.c_double),
                ("bstrVal", C.c_void_p), ("boolVal", C.c_int16), ("byref", C.c_void_p),
                ("record", C.c_void_p * 2)]


class VARIANT(C.Structure):
    _fields_ = [("vt", C.c_uint16), ("r1", C.c_uint16), ("r2", C.c_uint16), ("r3", C.c_uint16), ("u", _Value)]


VT_EMPTY, VT_I2, VT_I4, VT_R8, VT_BSTR, VT_BOOL = 0, 2, 3, 5, 8, 11


class ParamInfo(C.Structure):
    _fields_ = [("name", C.c_char_p), ("type", C.c_int32)]


class OperationInfo(C.Structure):
    _fields_ = [("position", C.c_int32), ("dispid", C.c_int32), ("name", C.c_char_p), ("paramCount", C.c_int32),
                ("params", C.POINTER(ParamInfo)), ("resultType", C.c_int32)]


class TypeTable(C.Structure):
    _fields_ = [("libraryName", C.c_char_p), ("libraryId", GUID), ("versionMajor", C.c_uint16),
                ("versionMinor", C.c_uint16), ("lcid", C.c_uint32), ("interfaceName", C.c_char_p),
                ("interfaceId", GUID), ("interfaceFlags", C.c_uint32), ("className", C.c_char_p),
                ("classId", GUID), ("classFlags", C.c_uint32), ("progId", C.c_char_p),
                ("threadingModel", C.c_char_p), ("helpString", C.c_char_p), ("operationCount", C.c_int32),
                ("operations", C.POINTER(OperationInfo))]


P_STRING, P_INTEGER, P_DOUBLE, P_VARIANT, P_VARIANT_REF, P_DOUBLE_REF, P_NONE = 1, 2, 3, 4, 5, 6, 0
HRESULT = C.c_int32
IID_IClassFactory = GUID.parse("{00000001-0000-0000-C000-000000000046}")


def registry_path():
    p = os.environ.get("TAMBRELINK_REGISTRY")
    if p:
        return p
    base = os.environ.get("XDG_CONFIG_HOME") or os.path.join(os.path.expanduser("~"), ".config")
    return os.path.join(base, "tambrelink", "registry.ini")


REGISTER = ("register the library, from the checkout: "
            "build/src/automation/tambrelink-regsvr build/src/automation/libTambrelink.so")


class CannotOpen(Exception):
    """Why the class cannot be used here, said plainly, with what to do about it."""


class NotRegistered(CannotOpen):
    def __init__(self, prog_id):
        super().__init__("%s is not registered in %s: %s" % (prog_id, registry_path(), REGISTER))


def read_registry():
    """The registry as the C client reads it: bytes, whatever other programs keep in their sections,
    in lines split at newlines; each section's lines with a key, and where in the file each begins.
    {} where there is no registry."""
    path = registry_path()
    try:
        with open(path, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return {}
    except OSError as e:
        raise CannotOpen("cannot read the registry %s: %s; %s" % (path, e.strerror or e, REGISTER)) from None
    sections, cur, at = {}, None, 0
    for line in data.split(b"\n"):
        begins, at = at, at + len(line) + 1
        if line.endswith(b"\r"):
            line = line[:-1]
        if not line or line[:1] in (b";", b"#"):
            continue
        if line[:1] == b"[" and line[-1:] == b"]":
            cur = sections.setdefault(line[1:-1], [])
        elif b"=" in line and cur is not None:
            cur.append((begins, line))
    return sections


def own_section(sections, name):
    """One of the library's own sections, which its registration writes as UTF-8 text: its keys and
    their first values."""
    items = {}
    for begins, line in sections.get(name.encode(), []):
        try:
            key, value = line.decode("utf-8").split("=", 1)
        except UnicodeDecodeError as e:
            raise CannotOpen("cannot read the registry %s: the library's section [%s] is not UTF-8 text (byte %d); "
                             "%s" % (registry_path(), name, begins + e.start, REGISTER)) from None
        items.setdefault(key, value)
    return items


class AutomationError(Exception):
    def __init__(self, hresult, description=""):
        super().__init__("0x%08X %s" % (hresult & 0xFFFFFFFF, description))
        self.hresult = hresult & 0xFFFFFFFF
        self.description = description


class Tambrex:
    """Tambrex through its function table; operations are methods of their own names."""

    def __init__(self, prog_id="Tambrelink.Tambrex"):
        reg = read_registry()
        clsid_text = own_section(reg, prog_id).get("CLSID", "")
        try:
            clsid = GUID.parse(clsid_text)
        except ValueError:
            raise NotRegistered(prog_id) from None
        path = own_section(reg, "CLSID\\" + clsid_text.upper()).get("InprocServer32")
        if not path:
            raise NotRegistered(prog_id)
        try:
            self._load(path)
        except (OSError, AttributeError, ValueError) as e:
            raise CannotOpen("%s is registered in %s, but the library at %s cannot be loaded: %s; %s"
                             % (prog_id, registry_path(), path, e, REGISTER)) from None
        lib = self.lib
        factory = C.c_void_p()
        self._check(lib.DllGetClassObject(C.byref(clsid), C.byref(IID_IClassFactory), C.byref(factory)))
        fvt = C.cast(C.cast(factory, C.POINTER(C.c_void_p))[0], C.POINTER(C.c_void_p))
        create = C.CFUNCTYPE(HRESULT, C.c_void_p, C.c_void_p, C.POINTER(GUID), C.POINTER(C.c_void_p))(fvt[3])
        obj = C.c_void_p()
        self._check(create(factory, None, C.byref(self.table.interfaceId), C.byref(obj)))
        self.obj = obj
        self.vtbl = C.cast(C.cast(obj, C.POINTER(C.c_void_p))[0], C.POINTER(C.c_void_p))
        self._release = C.CFUNCTYPE(C.c_uint32, C.c_void_p)(self.vtbl[2])
        for i in range(self.table.operationCount):
            op = self.table.operations[i]
            setattr(self, op.name.decode(), self._method(op))

    def _load(self, path):
        """Loads the server and declares its functions; OSError or AttributeError where the file is
        not this class's server."""
        self.lib = C.CDLL(path)
        lib = self.lib
        lib.TLSysAllocStringLen.restype = C.c_void_p
        lib.TLSysAllocStringLen.argtypes = [C.c_char_p, C.c_uint32]
        lib.TLSysFreeString.argtypes = [C.c_void_p]
        lib.TLSysStringLen.argtypes = [C.c_void_p]
        lib.TLSysStringLen.restype = C.c_uint32
        lib.TLVariantClear.argtypes = [C.POINTER(VARIANT)]
        lib.TambrelinkVirtualBench.argtypes = [C.c_char_p]
        lib.DllGetClassObject.argtypes = [C.POINTER(GUID), C.POINTER(GUID), C.POINTER(C.c_void_p)]
        self.table = TypeTable.in_dll(lib, "TambrelinkTypeTable")
        # The 20-byte interface identifier resource must agree with the table.
        raw = bytes((C.c_uint8 * 20).in_dll(lib, "_IID_Tambrex"))
        if int.from_bytes(raw[:4], "little") != 16 or raw[4:] != bytes(self.table.interfaceId):
            raise ValueError("its interface identifier resource does not match its type table")

    def _check(self, hr):
        if hr != 0:
            raise AutomationError(hr)

    def _bstr(self, text):
        data = str(text).encode("utf-8")
        return self.lib.TLSysAllocStringLen(data, len(data))

    def _text(self, b):
        if not b:
            return ""
        n = self.lib.TLSysStringLen(b)
        return C.string_at(b, n).decode("utf-8", "replace")

    def _variant(self, value):
        v = VARIANT()
        if isinstance(value, bool):
            v.vt, v.u.boolVal = VT_BOOL, -1 if value else 0
        elif isinstance(value, int) and -32768 <= value <= 32767:
            v.vt, v.u.iVal = VT_I2, value
        elif isinstance(value, int):
            v.vt, v.u.lVal = VT_I4, value
        elif isinstance(value, float):
            v.vt, v.u.dblVal = VT_R8, value
        else:
            v.vt, v.u.bstrVal = VT_BSTR, self._bstr(value)
        return v

    def _method(self, op):
        kinds = [op.params[i].type for i in range(op.paramCount)]
        argtypes = [C.c_void_p]
        for k in kinds:
            argtypes.append({P_STRING: C.c_void_p, P_INTEGER: C.c_int16, P_DOUBLE: C.c_double,
                             P_VARIANT: C.POINTER(VARIANT), P_VARIANT_REF: C.POINTER(VARIANT),
                             P_DOUBLE_REF: C.POINTER(C.c_double)}[k])
        result = op.resultType
        if result == P_STRING:
            argtypes.append(C.POINTER(C.c_void_p))
        elif result == P_INTEGER:
            argtypes.append(C.POINTER(C.c_int16))
        elif result == P_VARIANT:
            argtypes.append(C.POINTER(VARIANT))
        fn = C.CFUNCTYPE(HRESULT, *argtypes)(self.vtbl[7 + op.position])

        def call(*args):
            if len(args) != len(kinds):
                raise TypeError("%s takes %d arguments" % (op.name.decode(), len(kinds)))
            keep, cargs, strings = [], [self.obj], []
            for k, a in zip(kinds, args):
                if k == P_STRING:
                    b = self._bstr(a)
                    strings.append(b)
                    cargs.append(b)
                elif k == P_INTEGER:
                    cargs.append(int(a))
                elif k == P_DOUBLE:
                    cargs.append(float(a))
                elif k == P_DOUBLE_REF:
                    d = C.c_double(float(a))
                    keep.append(d)
                    cargs.append(C.pointer(d))
                else:
                    v = self._variant(a)
                    keep.append(v)
                    cargs.append(C.pointer(v))
            out = None
            if result == P_STRING:
                out = C.c_void_p()
            elif result == P_INTEGER:
                out = C.c_int16()
            elif result == P_VARIANT:
                out = VARIANT()
            if out is not None:
                cargs.append(C.byref(out))
            hr = fn(*cargs)
            for b in strings:
                self.lib.TLSysFreeString(b)
            for v in keep:
                if isinstance(v, VARIANT):
                    self.lib.TLVariantClear(C.byref(v))
            if hr != 0:
                raise AutomationError(hr)
            if result == P_STRING:
                t = self._text(out.value)
                self.lib.TLSysFreeString(out)
                return t
            if result == P_INTEGER:
                return out.value
            if result == P_VARIANT:
                t = self._text(out.u.bstrVal) if out.vt == VT_BSTR else None
                self.lib.TLVariantClear(C.byref(out))
                return t
            return None

        return call

    def bench(self, command):
        return self.lib.TambrelinkVirtualBench(command.encode())

    def release(self):
        self._release(self.obj)


def main(argv):
    """The end-to-end proof: virtual instrument, plan, S21 calibration on a thru, a 6 dB
    attenuator measured and read at every point."""
    parser = argparse.ArgumentParser(description="Measures a 6 dB attenuator on the virtual instrument.")
    parser.add_argument("--windows", action="store_true",
                        help="also call SelectSaveMeas and InsDiag, which wait for the user wherever a display "
                             "can be reached (QT_QPA_PLATFORM=offscreen counts)")
    args = parser.parse_args(argv)
    try:
        t = Tambrex()
    except CannotOpen as e:
        print(e, file=sys.stderr)
        return 1
    print("version", t.DLLVer())
    if t.FND() <= 0:
        print("no instrument found", file=sys.stderr)
        t.release()
        return 1
    r = t.SetFreqPlan(100.0, 10.0, 51, 0.0, 10000)
    assert r == "OK", r
    assert t.bench("dut thru") == 0
    assert t.MeasCal("S21", "THRU") == "OK"
    assert t.AppCal("S21") == "OK"
    assert t.bench("dut attenuator 6") == 0
    r = t.Measure("S21")
    assert r == "OK", r
    data = t.GetData("S21", "LOGMAG", 0).split(",")
    assert len(data) == 2 * 51, len(data)
    freqs = [float(x) for x in data[0::2]]
    values = [float(x) for x in data[1::2]]
    assert abs(freqs[0] - 100e6) < 1e-3 and abs(freqs[-1] - 600e6) < 1e-3, (freqs[0], freqs[-1])
    worst = max(abs(v + 6.0) for v in values)
    assert worst < 0.1, "S21 not -6 dB: worst deviation %g dB" % worst
    assert t.GetInfo("CALTYPE") == "S21"
    # A run-time error surfaces as the error's own HRESULT.
    try:
        t.SetCWmode("abc", 101, 0, 2)
        raise AssertionError("no error")
    except AutomationError as e:
        assert e.hresult == 0x800A000D, hex(e.hresult)
    if args.windows:
        # Headless these return at once (a test run unsets the display); with one, each waits for the user.
        t.SelectSaveMeas()
        diag = t.InsDiag()
        assert diag in ("Tests not performed", "Tests completed"), diag
    assert t.CloseVNA() == "OK"
    t.release()
    print("S21 of the attenuator: %.3f dB (worst deviation %.4f dB)" % (sum(values) / len(values), worst))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
