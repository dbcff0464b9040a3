/*
 * Mirrors the graph module's marker-adjust state (GraphState::AdjMarkers) in a window of eight
 * marker rows and sends the user's actions back to it. Typed frequencies go straight into the
 * state's per-row text. The Fix, trace, Apply and Close buttons call the module's marker
 * functions. Sync copies texts, captions and enabled flags from the state into the widgets, and
 * the module can also trigger it through the Changed hook.
 */
#include "graph/ui/adj_markers.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>

#include "graph/marker_adjust.h"

namespace tam {

AdjMarkers::AdjMarkers(GraphModule& graph, QWidget* parent) : QWidget(parent, Qt::Window), g(graph) {
    setWindowTitle("Trace Markers");
    auto* top = new QVBoxLayout(this);
    auto* frame = new QGroupBox("Adjust Markers");
    auto* grid = new QGridLayout(frame);
    grid->addWidget(new QLabel("Freq (MHz)"), 0, 1);
    grid->addWidget(new QLabel("Mode"), 0, 2);
    grid->addWidget(new QLabel("Trace"), 0, 3);
    for (int n = 0; n < 8; ++n) {
        grid->addWidget(new QLabel(n == 7 ? "Marler 8" : QString("Marker %1").arg(n + 1)), n + 1, 0);
        MkVal[n] = new QLineEdit;
        FixMk[n] = new QPushButton("Fix");
        MkTrace[n] = new QPushButton("Memory");
        if (n < 4) {
            FixMk[n]->setToolTip("Click to fix marker");
            MkTrace[n]->setToolTip("Click to move marker between memory and live trace");
        }
        grid->addWidget(MkVal[n], n + 1, 1);
        grid->addWidget(FixMk[n], n + 1, 2);
        grid->addWidget(MkTrace[n], n + 1, 3);
        // textEdited fires only when the user types, not on Sync's setText, so refreshing the
        // window never writes back into the state.
        connect(MkVal[n], &QLineEdit::textEdited, this,
                [this, n](const QString& t) { g.st.AdjMarkers.MkVal[n] = t.toStdString(); });
        connect(FixMk[n], &QPushButton::clicked, this, [this] { ToggleMarkerFix(g); });
        connect(MkTrace[n], &QPushButton::clicked, this, [this, n] { ToggleMarkerTrace(g, n); });
    }
    top->addWidget(frame);
    auto* buttons = new QHBoxLayout;
    Command2 = new QPushButton("Apply Freq");
    Command2->setToolTip("Click to move marker to set frequency");
    Command1 = new QPushButton("Close");
    Command1->setToolTip("Click to exit");
    buttons->addWidget(Command2);
    buttons->addWidget(Command1);
    top->addLayout(buttons);
    // Syncing right after Apply shows at once what the module made of the typed frequencies.
    connect(Command2, &QPushButton::clicked, this, [this] {
        ApplyMarkerFreqsClick(g);
        Sync();
    });
    connect(Command1, &QPushButton::clicked, this, [this] {
        CloseMarkerAdjust(g);
        hide();
    });
    // Escape clicks Close, so it takes exactly the same path as the button.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, Command1, &QPushButton::click);
    // The hook captures this window, which is why the destructor clears it; otherwise the module
    // could call into a destroyed widget.
    g.st.AdjMarkers.Changed = [this] { Sync(); };
    Sync();
}

AdjMarkers::~AdjMarkers() {
    g.st.AdjMarkers.Changed = nullptr;
}

void AdjMarkers::Sync() {
    const auto& w = g.st.AdjMarkers;
    for (int n = 0; n < 8; ++n) {
        MkVal[n]->setText(QString::fromStdString(w.MkVal[n]));
        MkVal[n]->setEnabled(w.MkValEnabled[n]);
        FixMk[n]->setText(QString::fromStdString(w.FixCaption[n]));
        FixMk[n]->setEnabled(w.FixEnabled[n]);
        MkTrace[n]->setText(QString::fromStdString(w.TraceCaption[n]));
        MkTrace[n]->setEnabled(w.TraceEnabled[n]);
    }
}

// Ignoring the event keeps the window alive and only hidden, so a later show reuses its widgets
// and hook; the state is closed as by the Close button.
void AdjMarkers::closeEvent(QCloseEvent* e) {
    e->ignore();
    CloseMarkerAdjust(g);
    hide();
}

} // namespace tam
