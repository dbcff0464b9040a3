#pragma once
// The library's blocking sweeps: a fixed number of sweeps (one per average), each waited for point
// by point without drawing or yielding, with the sweep loops' point processors.

#include <string>

namespace tam {

class Session;

enum class BlockingSweepKind { S11, S21, S11S21, All };

// Runs NumAverages sweeps of the kind; answers "OK" (or the processors' text), the kind's text for
// a missing calibration, its time-out text after a silence longer than the allowance, or
// "No sweep set" when the instrument holds no plan. The sweep marks are idle again on every exit.
std::string BlockingSweep(Session& s, BlockingSweepKind kind);

// Stops the instrument's sweep ("O"), reads what it still sends until its "XX" (at most 1000 ms)
// and purges, so that nothing of it reaches the next exchange.
void StopAndDrain(Session& s);

} // namespace tam
