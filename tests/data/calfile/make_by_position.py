#!/usr/bin/env python3
"""Writes by_position.cal: a calibration file of 2 points, 3 saved points and an unknown-thru
calibration, laid out record by record from the file format's listing, not by our writer.

Every number is coded by where it stands: item j (from 0) of file line L (from 1) holds
L + j/8, exact in single and double precision. Integers that address tables or have a range
take their line number where it fits and a fixed valid value otherwise; texts are "t<L>"; flags
alternate with the line. Run once; the output is committed.
"""
import sys

N = 2  # NumPoints
S = 3  # SavedNumPoints

lines = []


def line_no():
    return len(lines) + 1


def num(v):
    if v == int(v):
        return str(int(v))
    return repr(v)


def code(j):
    return num(line_no() + j / 8)


def nums(count):
    return ",".join(code(j) for j in range(count))


def text(t=None):
    return '"%s"' % (t if t is not None else "t%d" % line_no())


def flag(v=None):
    if v is None:
        v = line_no() % 3 != 0
    return '"True"' if v else '"False"'


def add(record):
    lines.append(record)


def pair():
    add(nums(2))


add(text("calfile04"))

add(text("[sweepplan]"))
# NumPoints, FreqUnit, NumAverages, StartFreq, StopFreq, StepFreq
add("%d,1000000,%d,%s,%s,%s" % (N, line_no(), code(3), code(4), code(5)))
add(flag(True))  # SweepSet

add(text("[calibration]"))
for name in ["CalOn", "S11CalOn", "S21CalOn", "S11S21CalOn", "FullCalOn", "UTCalOn"]:
    add(flag(True if name in ("UTCalOn", "FullCalOn", "CalOn") else False))

add(text("[enhancement]"))
add("7")  # BWIndex
add(flag())  # AveragingOn
add(flag())  # smoothing option
add("2,4")  # TriggerMode, TriggerModeReq
add(flag() + "," + code(1))  # CWMode, CWTime
add(text())  # CalType
add(flag())  # ReplotPass
add(text())  # SweepStatusText
add(flag())  # MemLoaded
add(text())  # DisplayMode
add(text())  # MemMathOp
# TestLevel, EnhReserved, CalLevel, CalAverages, SmoothPercent
add("%s,%d,%d,%d,6" % (code(0), line_no(), line_no() + 1, line_no() + 2))
add(text())  # RefPlaneUnits
for _ in range(5):  # RefPlaneLen/Delay, then S11, S21, S22, S12
    pair()
add(text())  # DisplayLayout
assert 1 <= line_no() <= 625
add(code(0))  # EffEr

add(text("[extrasynthsettling]"))
add("%d" % line_no())  # ExtraSettle, 0 to 255

add(text("[systemimpedance]"))
assert 10 <= line_no() <= 200
add("%d" % line_no())  # SysZo, a whole number of ohm
add(flag())  # ExtZoMatch
for p in range(N):
    for _ in range(4):  # MemConvS11, S12, S21, S22
        pair()

add(text("[TDR]"))
add(text())  # TDWindow
add(code(0))  # TDTermRes
add(text())  # TDTermination
add("5")  # KaiserOrder
add(code(0))  # TDStart
add(code(0))  # TDStop

add(text("[errorterms]"))
for p in range(N):  # block A
    for _ in range(9):  # ED, ERT, ES, EX, ETT, S11, S22, S21, S12
        pair()
for p in range(N):  # block B
    for _ in range(13):  # EDRev, ERTRev, ESRev, EXRev, ETTRev, EL, ELRev, IsoFwd0, IsoRev0,
        pair()  # IsoFwdP1, IsoRevP1, IsoFwdP2, IsoRevP2
for p in range(N):  # block C: UTFwd1, 4, 2, 3; then UTRev1, 4, 2, 3
    add(nums(8))
    add(nums(8))
for p in range(N):  # block D: UTRoot
    pair()

add(text("[displaydata]"))
ref_pos = [3, 5, 7, 11]
params = ["S11", "S21", "S12", "S22"]
for c in range(4):
    add(text())  # unit
    add("%s,%d,%s" % (code(0), ref_pos[c], code(2)))  # reference value, position, scale
    add(text(params[c]))  # parameter
    add(text())  # format
    add(flag(c == 2))  # active: one channel, the active channel 3
    add(flag())  # memory valid
    add(text())  # memory parameter
    add(flag())  # limit flag
    for p in range(N):
        pair()  # DispValues
        pair()  # MemData
        pair()  # LimitValues upper, lower
        pair()  # DispValuesSmooth
        add(code(0))  # DispReserved

add(text("[markers]"))
for m in range(8):
    add(flag())  # shown
    add(flag())  # reference
    add(flag())  # active
    add("%d" % line_no())  # point
add(flag())  # MarkerPanelOn

add(text("[limits]"))
add(flag())  # LimitsOn
for _ in range(14):  # Text3 to Text16
    add(num(line_no() + 0.25))
for _ in range(6 + 11):  # ticks of NewLimitsSet, then of LimitsSet
    add("%d" % (line_no() % 2))

add(text("[display]"))
add("3")  # ActiveChannel
for _ in range(7):  # ColGraphBack, ColGrid, ColData, ColMemory, ColText, ColOutline, ColLimit
    add("%d" % line_no())
add(text())  # label
for _ in range(3):  # label ticks Date, Status, Show
    add("%d" % (line_no() % 2))
for _ in range(5):  # LabelHistory(0) to (4)
    add(text())
add(flag())  # ShowAxisValues
for _ in range(3):  # ColFormBack, ColButton, DoneColour
    add("%d" % line_no())

add(text("[interpolation]"))
add(flag())  # KeepCal
add("%s,%s,%d,%s" % (code(0), code(1), S, code(3)))  # SavedStart, SavedStop, SavedNumPoints, SavedStep
for p in range(S):
    for _ in range(18):  # ED .. IsoRevP2, as listed
        pair()
for p in range(S):
    add(nums(8))
    add(nums(8))
for p in range(S):
    pair()

add(text("[calkit]"))
for port in range(2):
    add(text())  # kit name
    add(flag())  # male
    # ShortOffset, ShortDelay, OpenOffset, OpenDelay, OpenC(0) to OpenC(3)
    add(nums(8))
    add(code(0))  # ShortL
    add(nums(2))  # ShortLoss, OpenLoss
    add(flag())  # LoadRead
    add(flag())  # LoadAvail
    for k in range(201):  # frequency in MHz, real, imaginary
        add("%d,%s,%s" % (line_no(), code(1), code(2)))
add(flag())  # ThruAvail
for k in range(201):  # MHz, S11, S21, S12, S22 (real, imaginary each)
    add("%d,%s" % (line_no(), ",".join(code(j) for j in range(1, 9))))
add("1")  # EnhIso, a number
add(text("EOF"))

expected = 791 + 46 * N + 18 * S + 3 * N + 3 * S
assert len(lines) == expected, (len(lines), expected)
out = sys.argv[1] if len(sys.argv) > 1 else "by_position.cal"
with open(out, "wb") as f:
    f.write("".join(l + "\r\n" for l in lines).encode("ascii"))
