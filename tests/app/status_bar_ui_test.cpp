// The calibration state that the main window's status timer puts back after a warning.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "app/form1.h"
#include "testsupport/fakes.h"

using namespace tam;

namespace {

// Only a kept calibration marks it: a test level other than the calibration's does not.
TEST(Form1StatusBar, OverloadWarningGivesWayToTheCalibrationState) {
    test::TempDocs docs;
    test::TestSession ts;
    Form1 w{ts.s, [](int) {}};
    ts.s.InitGlobals();
    struct Case {
        bool keep;
        float level;
        const char* panel;
    } cases[] = {{true, 0, "S11 Cal?"}, {false, -3, "S11 Cal"}, {false, 0, "S11 Cal"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        ts.m().Cal.S11CalOn = true;
        ts.m().Cal.KeepCal = c.keep;
        ts.m().Plan.TestLevel = c.level;
        w.engine().SetTimer(2, false, 1);
        w.engine().SetStatusPanel(3, "Port 2 Overload!");
        w.engine().StartTimer2();
        // The timer's own tick, through the window's event loop.
        for (int i = 0; i < 1000 && w.engine().Timer2Enabled(); ++i)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        EXPECT_FALSE(w.engine().Timer2Enabled());
        EXPECT_EQ(w.PanelText(3).toStdString(), c.panel);
    }
}

} // namespace
