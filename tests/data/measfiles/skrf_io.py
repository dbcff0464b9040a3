# Helper of the interoperability tests: reads or writes Touchstone files with scikit-rf and prints
# the values as "V" lines (frequency in Hz, then real and imaginary parts of each parameter in the
# order S11, S21, S12, S22, or S11 alone).
import sys
import numpy as np

# The packaged scikit-rf still names numpy aliases that numpy 1.24 removed (renormalize uses them).
for _alias, _type in (("complex", complex), ("float", float), ("int", int)):
    if not hasattr(np, _alias):
        setattr(np, _alias, _type)
import skrf as rf


def dump(ntwk):
    n = ntwk.number_of_ports
    for i, f in enumerate(ntwk.f):
        vals = [f]
        idx = [(0, 0)] if n == 1 else [(0, 0), (1, 0), (0, 1), (1, 1)]
        for a, b in idx:
            v = ntwk.s[i, a, b]
            vals += [v.real, v.imag]
        print("V " + " ".join(repr(float(x)) for x in vals))


def sample(nports, points):
    f = np.linspace(100e6, 3e9, points)
    s = np.zeros((points, nports, nports), dtype=complex)
    for i in range(points):
        t = i / max(points - 1, 1)
        s[i, 0, 0] = 0.3 * np.exp(-1j * (0.5 + 4 * t))
        if nports == 2:
            s[i, 1, 0] = 0.9 * np.exp(-1j * (1 + 9 * t))
            s[i, 0, 1] = 0.85 * np.exp(-1j * (1.1 + 9 * t))
            s[i, 1, 1] = 0.2 * np.exp(1j * (0.3 + 2 * t))
    return f, s


mode = sys.argv[1]
if mode == "read":
    dump(rf.Network(sys.argv[2]))
elif mode == "write":
    # write <dir> <name> <form ri|ma|db> <ports> <z0> <points>
    d, name, form, nports, z0, points = sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]), float(
        sys.argv[6]), int(sys.argv[7])
    f, s = sample(nports, points)
    ntwk = rf.Network(frequency=rf.Frequency.from_f(f, unit="hz"), s=s, z0=z0, name=name)
    ntwk.write_touchstone(filename=name, dir=d, form=form)
    # What the file holds, read back and referred to 50 ohm.
    back = rf.Network(d + "/" + name + (".s1p" if nports == 1 else ".s2p"))
    back.renormalize(50)
    dump(back)
elif mode == "time":
    # time <file> <reads>: median seconds of one read.
    import time
    times = []
    for _ in range(int(sys.argv[3])):
        t0 = time.perf_counter()
        rf.Network(sys.argv[2])
        times.append(time.perf_counter() - t0)
    times.sort()
    print("T " + repr(times[len(times) // 2]))
