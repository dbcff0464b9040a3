// The main window's tests need a widget application, in the style the program uses.
#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include "platform/qt/fit_captions.h"
#include "platform/qt/window_placement.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    tam::InstallCaptionFitter(app);
    tam::InstallWindowPlacer(app);
    QApplication::setStyle("Fusion");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
