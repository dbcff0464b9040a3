#pragma once
// Engine of the generator utility window "Signal generator utility" (FreqGen2): CW frequency,
// phase and level with Up/Down steps, the list modes (sweeps, hops, AM, FM, complex sweep), the
// plan files and the trigger options, on plain data of its controls. Selecting an option or
// unticking a box from code runs its handler when the state changes, as a click does.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tam {

class Session;

struct GenBox {
    std::string Text;
    bool Enabled = true;
};

struct FreqGen2Controls {
    // CW frames.
    GenBox Text1{"1000.00"}, Text2{"10.00"}, Text3{"0.00"}, Text4{"10.00"}, Text5{"0.0"}, Text6{"0.5"};
    // FM deviation, kHz.
    GenBox Text7{"10.0"};
    // Frequency sweep, frequency hop, phase hop, level hop, level sweep.
    GenBox Text8{"1000.000"}, Text9{"2000.000"}, Text10{"10.00"}, Text11{"100"};
    GenBox Text12{"1000.000"}, Text13{"1010.000"}, Text14{"100"};
    GenBox Text15{"45"}, Text16{"100"};
    GenBox Text17{"0.0"}, Text18{"-10.0"}, Text19{"100"};
    GenBox Text20{"0.0"}, Text21{"-10.0"}, Text22{"1.0"}, Text23{"100"};
    // AM depth, %.
    GenBox Text24{"50"};
    // Bold captions of the five Stop buttons mark the running list mode.
    bool Command12Bold = false, Command14Bold = false, Command16Bold = false, Command18Bold = false,
         Command20Bold = false;
    // Option buttons 1 to 12 (index 0 unused): FM 1-3, frequency-sweep trigger 4-6, level-sweep
    // trigger 7-9, AM 10-12.
    std::array<bool, 13> Option{false, true,  false, false, true,  false, false,
                                true,  false, false, true,  false, false};
    // "Get plan from file" boxes 1 to 3 (index 0 unused), 0 or 1.
    std::array<int, 4> Check{0, 0, 0, 0};
    std::string Panel1 = "Status : CW", Panel2 = "Trg: Free run";
};

// The plans read from files and the frequency list of the sweeps.
struct SigGenPlanState {
    bool FreqPlanLoaded = false, LevelPlanLoaded = false, ComplexPlanLoaded = false;
    std::vector<double> FreqList = std::vector<double>(10001, 0.0);
    int32_t FreqListCount = 0;
    float FreqPlanLevel = 0;
    int32_t FreqPlanDwell = 0;
    std::vector<float> LevelList = std::vector<float>(10001, 0.0f);
    int32_t LevelListCount = 0;
    double LevelPlanFreq = 0;
    int32_t LevelPlanDwell = 0;
    std::vector<std::pair<float, float>> ComplexList =
        std::vector<std::pair<float, float>>(10001); // phase, level
    int32_t ComplexListCount = 0;
    // From the floor of its range: at 0 Hz a plan without "[FREQUENCY]" showed 0.0000 MHz while
    // its steps played at the frequency of the CW point written before, the plan's own refused.
    double ComplexPlanFreq = 300000.0;
    // From the floor of its 20..65500 us: a plan without "[DWELL]" played each step for 15 us.
    int32_t ComplexPlanDwell = 20;
};

// The AM list: n levels (dBm) over one period of the envelope of a carrier at `level` dBm and f
// Hz, modulated `depth` percent, with the envelope held within the source's range.
std::vector<float> AMEnvelopeLevels(float level, float depth, double f, int n);

class FreqGen2Engine {
  public:
    explicit FreqGen2Engine(Session& s) : s_(s) {}

    FreqGen2Controls c;
    SigGenPlanState plan;
    bool ListWritten = false;
    bool ModulationOn = false;
    bool HideRequested = false; // the closes ask the window to hide

    void Form_Load();
    // CW controls.
    void Command1_Click();   // Set frequency
    void Command2_Click();   // frequency Up
    void Command3_Click();   // frequency Down
    void Command4_Click();   // Set phase
    void Command5_Click();   // phase Up
    void Command6_Click();   // phase Down
    void Command7_Click();   // Set level
    void Command8_Click();   // level Up
    void Command9_Click();   // level Down
    void Command10_Click();  // Close window
    void Form_QueryUnload(); // title-bar close: hides instead
    void RestoreCW();

    // Sweeps, hops and their Stops.
    void Command11_Click(); // frequency sweep Start
    void Command12_Click(); // frequency sweep Stop
    void Command13_Click(); // frequency hop Start
    void Command14_Click(); // frequency hop Stop
    void Command15_Click(); // phase hop Start
    void Command16_Click(); // phase hop Stop
    void Command17_Click(); // level hop Start
    void Command18_Click(); // level hop Stop
    void Command19_Click(); // level sweep Start
    void Command20_Click(); // level sweep Stop
    void SetFreeRun();
    // Writes the band-change table of the first FreqListCount entries of FreqList; a table
    // that cannot hold them all is closed after the first 494 changes, with a message.
    void WriteBandTable();

    // Plan files: each shows the file-open dialog (ReadComplexPlan only for an empty name) and
    // puts the plan in force; true when it is.
    bool ReadFreqPlan();
    bool ReadLevelPlan();
    bool ReadComplexPlan(const std::string& fileName);
    void Command21_Click(); // complex sweep Start
    void Command22_Click(); // complex sweep Stop
    // Builds the FM list over one period and writes it from `address`, 14 words per record.
    // False, with nothing written, when the list's level needs a range its level field cannot
    // carry.
    bool LoadFMTable(int32_t address, int32_t points, double carrier, double deviation, double ifOffset,
                     float level, float loLevel);

    // Selects option n from code or by a click: deselects the others of its group and runs the
    // option's handler when the selection changed.
    void SelectOption(int n);
    // Sets a plan box from code or by a click; its handler runs when the value changed.
    void SetCheck(int n, int value);

  private:
    enum class CWKind { SetFreq, FreqUp, FreqDown, SetLevel, LevelUp, LevelDown, Restore };
    void CWPointHandler(CWKind kind);
    void PhaseHandler(int direction); // 0 set, +1 up, -1 down
    void CloseSteps(bool titleBar);
    // False when the option's start was refused and nothing of it plays.
    bool OptionClick(int n);
    void CheckClick(int n);
    void AllStopsNormal();
    void AMStart(int points);
    bool FMStart(int points);
    void SendMode(int mode); // "YA" and its mode byte
    void StartInFreeRun();   // the hops' free-run trigger, Timer1 off, generator active
    void SetTrigger(int mode, int mirror, bool freqFrame, const char* panel);
    // Writes a level list entry (one plan record) at the list's entry i.
    void WriteLevelEntry(int i, double f, float level);
    // The level of the frequency lists: -20..+6 dBm, the library's -20..+10.
    float ListLevel(const std::string& text) const;
    void SendListStart(const char* letters, int32_t count, int32_t dwellField);
    bool ReadPlan(int kind, const std::string& fileName);

    Session& s_;
};

} // namespace tam
