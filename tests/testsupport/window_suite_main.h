#pragma once
// The main of the suites that drive the main window: a widget application in the style the
// program uses, with its window rules. Header only: the suites link the window libraries, the
// support library does not.
#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/qt/fit_captions.h"
#include "platform/qt/window_placement.h"

namespace tam::test {

// `platform`: the platform plug-in to use; empty keeps $QT_QPA_PLATFORM, offscreen when unset.
inline int RunWindowSuite(int argc, char** argv, const std::string& platform = "") {
    if (platform.empty())
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    else
        setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    QApplication app(argc, argv);
    // The placer goes in first so that it runs after the caption fitter (the filter installed last
    // runs first): a window is placed at the size it opens with.
    InstallWindowPlacer(app);
    InstallCaptionFitter(app);
    QApplication::setStyle("Fusion");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

} // namespace tam::test
