#pragma once
// The main window on a test session with its documents folder, the sweep stopped: what the main
// window's suites start from.

#include "app/form1.h"
#include "testsupport/fakes.h"

namespace tam::test {

struct MainWindowRig {
    TempDocs docs;
    TestSession ts;
    Form1 w{ts.s, [](int) {}};
    MainWindowRig() {
        ts.s.InitGlobals();
        ts.m().Run.SweepStopped = true;
    }
    DataModel& m() { return ts.m(); }
    // The registered window of that name, created on first use.
    template <class T>
    T* Form(const char* name) {
        return dynamic_cast<T*>(w.registry().Get(name));
    }
};

} // namespace tam::test
