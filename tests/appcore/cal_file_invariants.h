#pragma once
// The ranges the reader guarantees for the values a file load can set: the point counts that
// address the tables, and the reader's own clamps. Shared by the tests and the fuzz target.
#include <string>

#include "model/data_model.h"

namespace tam::test {

// "" when every value lies in its range, else the name of the first that does not.
inline std::string CalFileValueOutOfRange(const DataModel& m) {
    auto in = [](double v, double lo, double hi) { return v >= lo && v <= hi; };
    if (m.Plan.NumPoints > kMaxPoints) return "NumPoints";
    if (m.Terms.SavedNumPoints > kMaxPoints) return "SavedNumPoints";
    if (!in(m.Plan.ExtraSettle, 0, 255)) return "ExtraSettle";
    if (!in(m.Ref.EffEr, 1, 625)) return "EffEr";
    return "";
}

} // namespace tam::test
