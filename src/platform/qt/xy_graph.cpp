/*
 * Wraps a QChart in a QChartView with two value axes shared by every trace, each trace a
 * QLineSeries held in traces_ by its number. ClearGraph, which the constructor also runs, brings
 * the graph back to one empty trace. The setters go through Trace, which grows the list, so a
 * number past the end is accepted. The readers do the opposite: an out-of-range number gives an
 * empty or default value and adds nothing.
 */
#include "platform/qt/xy_graph.h"

#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QValueAxis>
#include <QVBoxLayout>

namespace tam {

XYGraph::XYGraph(QWidget* parent) : QWidget(parent), chart_(new QChart), x_(new QValueAxis), y_(new QValueAxis) {
    chart_->legend()->hide();
    chart_->addAxis(x_, Qt::AlignBottom);
    chart_->addAxis(y_, Qt::AlignLeft);
    view_ = new QChartView(chart_, this);
    view_->setRenderHint(QPainter::Antialiasing);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    // Creates trace 0, which PlotXY uses when no trace number is given.
    ClearGraph();
}

void XYGraph::ClearGraph() {
    chart_->removeAllSeries(); // deletes them
    // The pointers just deleted are dropped before AddTrace, so traces_ matches the chart again
    // and the new series sits at index 0.
    traces_.clear();
    AddTrace();
}

void XYGraph::SetXLabel(const QString& caption) { x_->setTitleText(caption); }
void XYGraph::SetYLabel(const QString& caption) { y_->setTitleText(caption); }

void XYGraph::SetRange(double xMin, double xMax, double yMin, double yMax) {
    x_->setRange(xMin, xMax);
    y_->setRange(yMin, yMax);
}

int XYGraph::AddTrace() {
    auto* s = new QLineSeries;
    chart_->addSeries(s);
    // Attached to the shared axes, so every trace is drawn against the ranges that SetRange sets.
    s->attachAxis(x_);
    s->attachAxis(y_);
    traces_.push_back(s);
    return TraceCount() - 1;
}

QLineSeries* XYGraph::Trace(int trace) {
    // A negative number falls back to trace 0. For example, Trace(3) on a graph with one trace
    // adds traces 1, 2 and 3 and returns trace 3.
    if (trace < 0) trace = 0;
    while (trace >= TraceCount()) AddTrace();
    return traces_[trace];
}

void XYGraph::SetTraceColour(int trace, const QColor& colour) { Trace(trace)->setColor(colour); }
void XYGraph::SetTraceName(int trace, const QString& name) { Trace(trace)->setName(name); }
void XYGraph::SetTraceVisible(int trace, bool shown) { Trace(trace)->setVisible(shown); }
void XYGraph::PlotXY(double x, double y, int trace) { Trace(trace)->append(x, y); }

std::vector<QPointF> XYGraph::Points(int trace) const {
    if (trace < 0 || trace >= TraceCount()) return {};
    const QList<QPointF> pts = traces_[trace]->points();
    return {pts.begin(), pts.end()};
}

QString XYGraph::XLabel() const { return x_->titleText(); }
QString XYGraph::YLabel() const { return y_->titleText(); }
QColor XYGraph::TraceColour(int trace) const {
    // Unlike the setters, this never adds a trace: an unknown number gives an invalid QColor.
    return trace >= 0 && trace < TraceCount() ? traces_[trace]->color() : QColor();
}
QString XYGraph::TraceName(int trace) const {
    return trace >= 0 && trace < TraceCount() ? traces_[trace]->name() : QString();
}
// An unknown trace number reads as hidden.
bool XYGraph::TraceVisible(int trace) const { return trace >= 0 && trace < TraceCount() && traces_[trace]->isVisible(); }
double XYGraph::XMin() const { return x_->min(); }
double XYGraph::XMax() const { return x_->max(); }
double XYGraph::YMin() const { return y_->min(); }
double XYGraph::YMax() const { return y_->max(); }

} // namespace tam
