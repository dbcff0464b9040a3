#include <QApplication>

#include "app/form1.h"
#include "platform/qt/qt_dialogs.h"
#include "services/session.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Fusion draws a button face in its palette colour, which the colour scheme sets.
    QApplication::setStyle("Fusion");
    tam::QtDialogs dialogs;
    tam::Session session(tam::Profile::Program, nullptr, &dialogs);
    tam::Form1 w(session);
    dialogs.SetParent(&w);
    session.InitGlobals();
    w.engine().ApplyButtonFaces();
    // The timers as the start-up leaves them: Timer1 10 s and on, Timer2 5 s and Timer3 2 s, off.
    w.engine().SetTimer(1, true, 10000);
    w.engine().SetTimer(2, false, 5000);
    w.engine().SetTimer(3, false, 2000);
    w.ScaleMainWindow();
    w.show();
    session.graph().RedrawGraphs(false);
    return app.exec();
}
