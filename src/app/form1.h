#pragma once
// The main window: the graph picture, the control frames under it, the nine-panel status bar,
// four menus and five timers. Its logic is Form1Engine's; the window mirrors the engine's control
// state and forwards its events. It owns the window registry through which every other window is
// shown, and the graph module that draws on the picture.

#include <QMainWindow>
#include <array>
#include <functional>
#include <map>
#include <memory>

#include "app/core/form1_engine.h"
#include "app/core/main_layout.h"
#include "graph/graph_module.h"
#include "graph/qimage_canvas.h"
#include "platform/qt/printer.h"
#include "platform/qt/user_input.h"
#include "platform/qt/window_registry.h"

class QAction;
class QDialog;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QTimer;

namespace tam {

// The graph picture: shows the canvas the graph routines draw on and hands its mouse and key
// events to the main window's handlers.
class PicGraphBox : public QWidget {
    Q_OBJECT
public:
    PicGraphBox(Form1Engine& engine, QImageCanvas& canvas, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    Form1Engine& engine_;
    QImageCanvas& canvas_;
};

class Form1 : public QMainWindow, public Form1View {
    Q_OBJECT
public:
    // exit ends the process (tests record it instead).
    explicit Form1(Session& s, Form1Engine::ExitFunction exit = {}, QWidget* parent = nullptr);
    ~Form1() override;

    Session& s;
    Form1Engine& engine() { return *engine_; }
    GraphModule& graph() { return *graph_; }
    QImageCanvas& canvas() { return *canvas_; }
    WindowRegistry& registry() { return registry_; }

    // Enlarges the window and its controls to the primary screen (once, before the first show).
    void ScaleMainWindow() override;
    // Places the controls, widening the frames of the row under the graph where their captions want
    // it; the picture's canvas takes the new size of PicGraph.
    void ApplyLayout(const MainLayout& layout);
    // Enables each menu item and button whose command exists and whose window is registered.
    void UpdateCommandStates();
    // The text of a status bar panel (1 to 9) as shown.
    QString PanelText(int panel) const;

    // ---- Controls, under the names the system gives them.
    PicGraphBox* PicGraph = nullptr;
    QGroupBox *Measurement = nullptr, *AveragingCtrl = nullptr, *SmootCtrl = nullptr, *DisplaySelect = nullptr,
              *TriggerSelect = nullptr, *SetParameters = nullptr;
    QPushButton *StartMeasurement = nullptr, *StopMeasurement = nullptr, *ManTrigButton = nullptr,
                *SetDomain = nullptr, *Cursors = nullptr, *LimiLines = nullptr, *SetDisplay = nullptr,
                *SetEnhancement = nullptr, *SetCal = nullptr, *SetMemory = nullptr;
    QRadioButton *AverOff = nullptr, *AverOn = nullptr, *SmoothOff = nullptr, *SmoothOn = nullptr,
                 *DisplayData = nullptr, *DisplayMem_Data = nullptr, *MemoryMath = nullptr, *FreeRun = nullptr,
                 *PosTrigger = nullptr, *NegTrigger = nullptr, *ManTrigger = nullptr;
    QTimer *Timer1 = nullptr, *Timer2 = nullptr, *Timer3 = nullptr, *Timer4 = nullptr, *Timer5 = nullptr;
    QMenu *Files = nullptr, *ToolItems = nullptr, *Utilities = nullptr, *UserHelp = nullptr;
    QDialog* Updating = nullptr; // "Enhancement Update"
    // Menu items by control name ("LoadCal", "About", ...).
    QAction* MenuItem(const QString& name) const;

    // ---- Form1View.
    void ControlsChanged() override;
    void RepaintStatusBar() override;
    void RepaintUpdating() override;
    void Beep() override;
    void SetHourglass(bool on) override;
    bool ShowForm(const std::string& name, bool modal) override;
    void HideForm(const std::string& name) override;
    bool HasForm(const std::string& name) const override;
    void SetupGraphPicture() override;
    void PicGraphCls() override;
    void PicGraphRefresh() override;
    void ResetMarkersToData() override;
    void GraphMouseDown(int16_t x, int16_t y) override;
    void GraphMouseMove(int16_t x, int16_t y) override;
    void GraphMouseUp() override;
    bool MarkerPanelClick(float x, float y) override;
    void GraphKeyPress(int16_t keyAscii) override;
    void GraphKeyDown(int16_t keyCode) override;
    void GraphEditBlink() override;

    void SetUpdating2Visible(bool on) override;
    void ProcessEvents() override;
    void PrintUserLabel(const std::string& text) override;
    QImage GraphPicture() const override;
    std::unique_ptr<QPagedPaintDevice> MakePrinter(const Dialogs::PrinterChoice& choice) override;
    std::string FinishPrinter(QPagedPaintDevice& printer) override;
    void SetHardwareInfoText(const std::string& text) override;
    void ApplySchemeToWindows() override;
    void ShowKitWindowValues(const char* lossFormat) override;
    void LabelChanged() override;

    // Makes the printer of a choice; tests print to PDF files. By default the chosen printer.
    PrinterFactory printerFactory;
    QDialog* Updating2 = nullptr; // "Enhancement Updating"

    void ShutDown() override;
    void ShowMainWindow() override;
    void SetInputHeld(bool held) override;
    void SetSplashProgress(int value) override;
    void ShowWindowsAsCreated() override;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    std::unique_ptr<QImageCanvas> canvas_;
    std::unique_ptr<GraphModule> graph_;
    std::unique_ptr<Form1Engine> engine_;
    WindowRegistry registry_;
    std::array<QLabel*, 10> panels_{};
    std::array<QTimer*, 6> timers_{};
    std::map<QString, QWidget*> controls_;          // placed controls by name
    std::map<QRadioButton*, Form1Option> options_;
    std::map<QString, QAction*> menuItems_;
    // Commands of menu items and buttons: the handler and the window it opens ("" none).
    struct Command {
        void (Form1Engine::*click)() = nullptr;
        QString form;
    };
    std::map<QObject*, Command> commands_;
    std::map<QPushButton*, int32_t> faces_;
    std::unique_ptr<HeldInput> heldInput_; // while the start-up talks to the instrument

    void BuildControls();
    void BuildMenus();
    void BuildStatusBar();
    void BuildTimers();
    void BuildUpdating();
    void BuildUpdating2();
    template <typename W>
    W* Place(W* w, const char* name);
    // Sets the controls where the layout puts them and fits their captions.
    void PlaceControls(const MainLayout& layout);
    void FitOptionCircles();
    QPushButton* Button(QWidget* parent, const char* name, const char* caption, const char* tip);
    QRadioButton* Option(QWidget* parent, const char* name, const char* caption, const char* tip, Form1Option o);
    QGroupBox* Frame(const char* name, const char* caption);
    void RunCommand(QObject* sender);
};

} // namespace tam
