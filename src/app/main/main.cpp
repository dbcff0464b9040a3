#include <QApplication>

#include "app/form1.h"
#include "platform/qt/qt_dialogs.h"
#include "services/session.h"
#include "platform/qt/fit_captions.h"
#include "platform/qt/window_placement.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The placer goes in first so that it runs after the caption fitter (the filter installed last
    // runs first): a window is placed at the size it opens with.
    tam::InstallWindowPlacer(app);
    tam::InstallCaptionFitter(app);
    // Fusion draws a button face in its palette colour, which the colour scheme sets.
    QApplication::setStyle("Fusion");
    tam::QtDialogs dialogs;
    tam::Session session(tam::Profile::Program, nullptr, &dialogs);
    tam::Form1 w(session);
    dialogs.SetParent(&w);
    w.engine().ApplyButtonFaces();
    // The start-up runs on the hidden main window, which it shows once the link is open; it ends
    // the program itself on Abort, a refused model or missing demo files.
    w.engine().Form_Load();
    w.show();
    // A start-up that failed to identify the instrument loaded nothing: draw the defaults.
    session.graph().RedrawGraphs(false);
    return app.exec();
}
