#pragma once
// The marker-adjust window "Trace Markers": the eight markers of the pressed graph with their
// frequencies, Fix/UnFix of the reference and Data/Memory per marker. State and logic are the
// graph module's (GraphState::AdjMarkers, graph/marker_adjust.h).

#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <array>

#include "graph/graph_module.h"

namespace tam {

class AdjMarkers : public QWidget {
  public:
    AdjMarkers(GraphModule& graph, QWidget* parent = nullptr);
    ~AdjMarkers() override;
    void Sync();

    std::array<QLineEdit*, 8> MkVal{};     // Mk1Val to Mk8Val
    std::array<QPushButton*, 8> FixMk{};   // FixMk1 to FixMk8
    std::array<QPushButton*, 8> MkTrace{}; // Mk1Trace to Mk8Trace
    QPushButton* Command1 = nullptr;       // Close
    QPushButton* Command2 = nullptr;       // Apply Freq

  protected:
    void closeEvent(QCloseEvent* e) override;

  private:
    GraphModule& g;
};

} // namespace tam
