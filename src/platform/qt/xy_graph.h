#pragma once
// The embedded XY graph of the result windows: numbered traces of (x, y) points over fixed
// axis ranges, with axis captions, trace colours and names. Trace 0 always exists.
#include <QColor>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <vector>

class QChart;
class QChartView;
class QLineSeries;
class QValueAxis;

namespace tam {

class XYGraph : public QWidget {
public:
    explicit XYGraph(QWidget* parent = nullptr);

    // Removes every trace and point, leaving one empty trace 0.
    void ClearGraph();
    void SetXLabel(const QString& caption);
    void SetYLabel(const QString& caption);
    void SetRange(double xMin, double xMax, double yMin, double yMax);
    // Adds a trace after the last; returns its number.
    int AddTrace();
    // Settings of one trace; a trace number beyond the last adds traces up to it.
    void SetTraceColour(int trace, const QColor& colour);
    void SetTraceName(int trace, const QString& name);
    void SetTraceVisible(int trace, bool shown);
    void PlotXY(double x, double y, int trace = 0);

    // What the graph holds, for tests and read-outs.
    int TraceCount() const { return static_cast<int>(traces_.size()); }
    std::vector<QPointF> Points(int trace) const;
    QString XLabel() const;
    QString YLabel() const;
    QColor TraceColour(int trace) const;
    QString TraceName(int trace) const;
    bool TraceVisible(int trace) const;
    double XMin() const;
    double XMax() const;
    double YMin() const;
    double YMax() const;

private:
    QLineSeries* Trace(int trace);

    QChart* chart_;
    QChartView* view_;
    QValueAxis* x_;
    QValueAxis* y_;
    std::vector<QLineSeries*> traces_;
};

} // namespace tam
