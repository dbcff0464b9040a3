#pragma once
// The display, enhancement, memory and legacy limit-line windows, and the "Updating, please
// wait" notice: thin Qt halves over the engines in settings/core. Controls carry the windows' own
// names; every rule lives in the engine and each window mirrors its engine's state.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <array>
#include <functional>

#include "settings/core/display_engine.h"
#include "settings/core/enhance_engine.h"
#include "settings/core/limits_engine.h"
#include "settings/core/memory_engine.h"
#include "platform/qt/window_registry.h"

namespace tam {

// What the settings windows share: an action runs on the engine between reading the controls
// into it and showing its state again; closing (close box or Esc) only hides.
class SettingsWindow : public QDialog, public ShowsSettings {
    Q_OBJECT
  public:
    using QDialog::QDialog;
    // Controls -> engine, action, engine -> controls.
    void Act(const std::function<void()>& action);
    virtual void Pull() = 0;
    virtual void Push() = 0;
    // While an action runs, the engine's state is ahead of the controls: whoever reaches the
    // window meanwhile (an engine through the settings services) must not read the controls back.
    bool Acting() const { return acting_; }

  protected:
    virtual void CloseClick() = 0;
    void closeEvent(QCloseEvent* e) override;
    void reject() override { CloseClick(); }
    bool pushing_ = false;
    bool acting_ = false;
};

class DisplayPara : public SettingsWindow {
    Q_OBJECT
  public:
    explicit DisplayPara(Session& s, QWidget* parent = nullptr);
    DisplayEngine& engine() { return eng_; }
    void Pull() override;
    void Push() override;
    void CloseClick() override;
    void ShowAsCreated() override;

    QGroupBox* SelectCH;
    QRadioButton *CH1Select, *CH2Select, *CH3Select, *CH4Select;
    QGroupBox* SetGraph;
    QComboBox *ListParameters, *ListGraphType;
    QGroupBox* SetScale;
    QComboBox* ListUnits;
    QLineEdit* REFinput;
    QComboBox* ListRefPos;
    QLineEdit* SensInput;
    QCheckBox *Check1, *Check2;
    QPushButton* SelectAutoscale;
    QGroupBox* DisplayChannels;
    QRadioButton *Option2, *Option3, *Option4, *Option1;
    QComboBox* ActChSel;
    QPushButton *ApplyDisplay, *CloseDisplayPara;

  private:
    DisplayEngine eng_;
};

class EnhancePara : public SettingsWindow {
    Q_OBJECT
  public:
    explicit EnhancePara(Session& s, QWidget* parent = nullptr);
    EnhanceEngine& engine() { return eng_; }
    void Pull() override;
    void Push() override;
    void CloseClick() override;
    void ShowAsCreated() override;

    QGroupBox* Frame1;
    QLabel* LabelAverages;
    QLineEdit* InputAverages;
    QLabel* LabelSmoothing;
    QLineEdit* InputSmoothing;
    QLabel* Label3;
    QLineEdit* SmoothAper;
    QLabel* LabelDwellTime;
    QComboBox* ListDwell;
    QLabel* LabelTestLevel;
    QLineEdit* Text2;
    QLabel* Label5;
    QLineEdit* Text3;
    QLabel* Label7;
    QLineEdit* Text5;
    QGroupBox* Frame2;
    QLabel* Label1;
    QComboBox* ListRefPlaneInput;
    QLabel* Label2;
    QLineEdit* TimeInput;
    QPushButton* Command1;
    QRadioButton* Option3;
    QLineEdit* Text4;
    QRadioButton* Option4;
    QLineEdit* Text6;
    QGroupBox* Frame3;
    QCheckBox *Check1, *Check2;
    QRadioButton *Option1, *Option2;
    QCheckBox *Check3, *Check4;
    QLineEdit* Text1;
    QPushButton* Command2;
    QGroupBox* Frame4;
    QLabel* Label4;
    QPushButton *ApplyEnhance, *CloseEnhance;

  private:
    EnhanceEngine eng_;
};

class MemoryPara : public SettingsWindow {
    Q_OBJECT
  public:
    explicit MemoryPara(Session& s, QWidget* parent = nullptr);
    MemoryEngine& engine() { return eng_; }
    void Pull() override;
    void Push() override;
    void CloseClick() override;
    void ShowAsCreated() override;

    QGroupBox* Frame2;
    QRadioButton *MCH1Select, *MCH2Select, *MCH3Select, *MCH4Select, *MAllSelect;
    QGroupBox* Frame1;
    QRadioButton *PlusSelect, *SubtractSelect, *DivideSelect;
    QGroupBox* Frame3;
    QRadioButton *Holdoff, *Holdmax, *Holdmin;
    QPushButton *StoreData, *Command2, *Command1;

  private:
    MemoryEngine eng_;
};

// The four-segment limit window. Its numbered boxes are kept by number: Text[1]..Text[16] are
// Text1..Text16 and Check[n] is Checkn (1 to 19; 10 and 15 do not exist).
class LimitsSet : public SettingsWindow {
    Q_OBJECT
  public:
    explicit LimitsSet(Session& s, QWidget* parent = nullptr);
    LimitsEngine& engine() { return eng_; }
    void Pull() override;
    void Push() override;
    void CloseClick() override;
    void ShowAsCreated() override;

    std::array<QLineEdit*, 17> Text{};
    std::array<QCheckBox*, 20> Check{};
    QPushButton* Command5;

  private:
    LimitsEngine eng_;
};

// "Updating, please wait": shown by the enhancement Apply of a long sweep while it works.
class Updating2 : public QDialog {
    Q_OBJECT
  public:
    explicit Updating2(QWidget* parent = nullptr);
    QLabel* Label1;
};

} // namespace tam
