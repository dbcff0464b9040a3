#include "service/service_window_base.h"

#include <QColor>
#include <QCoreApplication>
#include <QEvent>

#include <optional>

#include "platform/events.h"
#include "platform/qt/user_input.h"
#include "platform/qt/xy_graph.h"

namespace tam {

ServiceWindowBase::ServiceWindowBase(WindowPrinter printer, QWidget* parent)
    : QDialog(parent), printer_(std::move(printer)) {}

void ServiceWindowBase::Refresh() {
    Push();
    // No event loop runs during a restore or a level sweep: paint now.
    if (isVisible())
        repaint();
}

void ServiceWindowBase::RunExclusive(const std::function<void()>& handler, const std::function<void()>& refused) {
    if (busy_.Running()) {
        if (refused)
            refused();
        else
            Push();
        return;
    }
    // While a modeless window's handler drives the instrument, the user's input to the program's
    // other windows (their close box too) is dropped, as a modal window would block it: START or a
    // menu there would otherwise run nested inside the handler. Boxes and dialogs the handler opens
    // are modal and take input as usual. The hold outlives the running scope, whose end still
    // passes the queued input through it.
    std::optional<HeldInput> held;
    if (windowModality() == Qt::NonModal && QCoreApplication::instance())
        held.emplace([this](const QWidget& w) { return &w != this && w.windowModality() == Qt::NonModal; }, true);
    const auto running = busy_.Enter();
    handler();
}

void ServiceWindowBase::ProcessEvents() {
    Push();
    DoEvents();
}

void ServiceWindowBase::GraphClear() {
    currentTrace_ = 0;
    if (graph_)
        graph_->ClearGraph();
}

void ServiceWindowBase::GraphXLabel(const std::string& text) {
    if (graph_)
        graph_->SetXLabel(QString::fromStdString(text));
}

void ServiceWindowBase::GraphYLabel(const std::string& text) {
    if (graph_)
        graph_->SetYLabel(QString::fromStdString(text));
}

void ServiceWindowBase::GraphRange(double xMin, double xMax, double yMin, double yMax) {
    if (graph_)
        graph_->SetRange(xMin, xMax, yMin, yMax);
}

void ServiceWindowBase::GraphLineColour(int32_t rgb) {
    if (graph_)
        graph_->SetTraceColour(currentTrace_, QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF));
}

void ServiceWindowBase::GraphTraceName(const std::string& name) {
    if (graph_)
        graph_->SetTraceName(currentTrace_, QString::fromStdString(name));
}

void ServiceWindowBase::GraphAddTrace() {
    if (graph_)
        currentTrace_ = graph_->AddTrace();
}

void ServiceWindowBase::GraphShowTraceNames(bool) {} // the chart shows its legend always

void ServiceWindowBase::GraphPlot(double x, double y, int trace) {
    if (graph_)
        graph_->PlotXY(x, y, trace);
}

std::string ServiceWindowBase::PrintWindow() {
    if (!printer_)
        return "";
    return printer_(*this);
}

} // namespace tam
