// The window suites need one Qt application object for the whole run.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include "platform/qt/fit_captions.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    tam::InstallCaptionFitter(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
