#pragma once
// What the unknown-thru solver derives from the thru's length and the plan: where the
// delay estimate reads the tracked phase, and the phase the root choice expects.

namespace tam {

// Points (1-based, inclusive) whose tracked thru phase gives the delay estimate: at most 50,
// from a quarter of the sweep, ending at its middle.
struct PointWindow {
    int first, last;
};
PointWindow UTEstimateWindow(int numPoints);

// Transmission phase in degrees, in (-360, 0] for a positive length, of a thru of `lengthMm`
// millimetres and effective dielectric constant `er` at f Hz.
double UTExpectedPhase(double lengthMm, double er, double f);

} // namespace tam
