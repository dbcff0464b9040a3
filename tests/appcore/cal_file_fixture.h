#pragma once
// A session whose every field that the calibration and status files carry holds a distinct
// value, and helpers to cut, change and count the lines of a file's text.

#include <cmath>
#include <string>
#include <vector>

#include "calfile/cal_file.h"
#include "testsupport/fakes.h"

namespace tam::test {

// Successive distinct values of every magnitude and sign, exponent forms included.
class ValueGen {
public:
    double D() {
        ++k_;
        return std::sin(k_ * 0.7) * std::pow(10.0, (k_ % 13) - 6);
    }
    float F() { return static_cast<float>(D()); }
    cdouble C() {
        double re = D();
        return {re, D()};
    }
    int Pick(int lo, int hi) { return lo + (++k_ % (hi - lo + 1)); }
    std::string T(const std::string& stem) { return stem + std::to_string(++k_); }

private:
    int k_ = 0;
};

struct CalFileSession : TestSession {
    CalFileSession() {
        s.InitGlobals();
        m().Inst.MaxFreq = 6020000000.0;
    }
};

// Fills the session's model and the window state the writers read. `points` and `saved` set
// NumPoints and SavedNumPoints; `ut` the unknown-thru calibration. No Short/Open data.
void FillCarriedState(TestSession& t, int points, int saved, bool ut);

// The lines of a calibration file of 2 points and 3 saved points, every item filled.
std::vector<std::string> SmallCalLines();

std::vector<std::string> SplitLines(const std::string& text); // without the CR LF
std::string JoinLines(const std::vector<std::string>& lines);  // each ended by CR LF
// Index of the line holding the quoted keyword (-1 when absent).
int KeywordLine(const std::vector<std::string>& lines, const std::string& keyword);

} // namespace tam::test
