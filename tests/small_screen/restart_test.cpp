// Re-Start on a small screen after a time-domain plan: the calibration window, shown over the
// main window, shows the default plan again, as after a first start.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include "app/form1.h"
#include "caldialogs/calibration.h"
#include "instrument/sim_rig.h"

using namespace tam;

namespace {

TEST(ReStartOnAScreen, CalibrationWindowLeavesTheTimeDomainPlan) {
    test::TempDocs docs;
    test::SimRig r{Profile::Program, false};
    r.ts.clock.SetStepPerRead(1);
    r.vi.FirmwareVersion = "1.7"; // nothing stands in for the missing "DefCal.cal"
    Form1 w(r.s(), [](int) {});
    w.engine().Form_Load();
    auto* cal = dynamic_cast<Calibration*>(w.registry().Get("Calibration"));
    ASSERT_TRUE(cal);
    const auto shown = [&] {
        return (cal->Text1->text() + " " + cal->Text2->text() + " " + cal->Text3->text() + " " +
                cal->PntsCombo->currentText()).toStdString();
    };
    const std::string asCreated = shown();
    cal->show();
    QApplication::processEvents();
    for (auto [box, text] : {std::pair{cal->Text1, "1"}, {cal->Text2, "1024"}}) {
        box->setText(text);
        emit box->textEdited(text);
    }
    const int td = cal->PntsCombo->findText("1024 (TD)");
    ASSERT_GE(td, 0);
    cal->PntsCombo->setCurrentIndex(td);
    emit cal->PntsCombo->activated(td);
    cal->Command1->click();
    ASSERT_EQ(r.m().Plan.NumPoints, 1024);
    ASSERT_EQ(cal->PntsCombo->currentText().toStdString(), "1024 (TD)");

    w.engine().ReStart_Click(); // Yes, then OK
    ASSERT_TRUE(w.engine().Restarting);
    EXPECT_EQ(r.m().Plan.NumPoints, 101);
    EXPECT_EQ(shown(), asCreated);
    EXPECT_EQ(cal->PntsCombo->currentText().toStdString(), "101");
    cal->hide();
}

} // namespace
