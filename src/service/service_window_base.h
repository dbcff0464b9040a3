#pragma once
// What the service windows share: the engine's window services on a dialog (refresh from the
// engine's controls, events, hiding), the XY graph calls forwarded to the graph control, and
// printing through the printer the registration was given.

#include <QDialog>
#include <QWidget>
#include <functional>
#include <string>

#include "services/service_windows.h"

namespace tam {

class XYGraph;

// Asks for a printer and prints the window fitted to the page: "" when printed or cancelled,
// else the failure's description.
using WindowPrinter = std::function<std::string(QWidget& window)>;

// Design sizes are in twips: 15 to the pixel at 96 dpi.
inline int Tw(int twips) {
    return twips / 15;
}

class ServiceWindowBase : public QDialog, public ServiceWindowServices {
  public:
    ServiceWindowBase(WindowPrinter printer, QWidget* parent);

    void Refresh() override;
    void ProcessEvents() override;
    void Hide() override { hide(); }
    void GraphClear() override;
    void GraphXLabel(const std::string& text) override;
    void GraphYLabel(const std::string& text) override;
    void GraphRange(double xMin, double xMax, double yMin, double yMax) override;
    void GraphLineColour(int32_t rgb) override;
    void GraphTraceName(const std::string& name) override;
    void GraphAddTrace() override;
    void GraphShowTraceNames(bool on) override;
    void GraphPlot(double x, double y, int trace) override;
    std::string PrintWindow() override;

  protected:
    // Engine controls into the widgets.
    virtual void Push() = 0;
    XYGraph* graph_ = nullptr;

  private:
    WindowPrinter printer_;
    int currentTrace_ = 0;
};

} // namespace tam
