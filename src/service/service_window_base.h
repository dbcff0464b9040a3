#pragma once
// What the service windows share: the engine's window services on a dialog (refresh from the
// engine's controls, events, hiding), the XY graph calls forwarded to the graph control,
// printing through the printer the registration was given, and one handler at a time.

#include <QDialog>
#include <QWidget>
#include <functional>
#include <string>

#include "platform/events.h"
#include "platform/operation_guard.h"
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

    // The long handlers (tests, transfers, read-outs) pump events while they run, so a click, Esc
    // or the close box can come in the middle of one. Every handler of the window runs through
    // here: one at a time. One that comes while another runs is refused: `refused` runs instead,
    // or, without it, the controls are shown back as the running handler has them (a box the
    // click ticked is unticked again). Input that waited in the queue because the handler pumped
    // nothing is let in before it ends, and refused alike.
    void RunExclusive(const std::function<void()>& handler, const std::function<void()>& refused = {});
    bool Busy() const { return busy_.Running(); }

  private:
    WindowPrinter printer_;
    int currentTrace_ = 0;
    OperationGuard busy_{DoEvents}; // input queued during a handler meets it still running
};

} // namespace tam
