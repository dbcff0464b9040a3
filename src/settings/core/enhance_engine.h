#pragma once
// The enhancement panel's logic on plain data: Apply (averaging, CW time, smoothing, settling,
// bandwidth, port 1 level, reference plane, system impedance), Auto Ref, the fixture networks
// and their loader, the de-embedding and dielectric options. The window EnhancePara mirrors the
// controls.

#include <array>
#include <string>

#include "model/smooth_aperture.h"
#include "services/session.h"

namespace tam {

inline constexpr std::array<const char*, 11> kBandwidthNames = {
    "140kHz", "70kHz", "35kHz", "15kHz", "10kHz", "5kHz", "1kHz", "500Hz", "100Hz", "50Hz", "10Hz"};
inline constexpr std::array<const char*, 4> kRefPlaneUnits = {"cm", "mm", "ns", "ps"};
inline constexpr const char* kEmbedFilter = "All Files (*.*)|*.*|spara_files(*.s?p)|*.s?p|";

// The panel's controls with their design texts; list positions -1 select nothing.
struct EnhanceParaControls {
    std::string InputAverages = "Averages", InputSmoothing = "Smoothing", SmoothAper = "pts";
    int ListDwell = -1;
    std::string Text2 = "0.0", Text3 = "10", Text5 = "0";
    int ListRefPlaneInput = -1;
    std::string TimeInput = "0";
    bool Option3 = true; // "Eff dielectric" selected, Text4 the input; else "Velocity factor" (Option4)
    std::string Text4 = "1.0", Text6 = "1.0";
    bool Check1 = false, Check2 = false; // "Port 1 network", "Port 2 network"
    bool Option1 = false;                // "De-embed on" selected; else "De-embed off" (Option2)
    bool Check3 = false, Check4 = false; // "Convert to System Zo", "External Zo match"
    std::string Text1 = "Text1";
    std::string Label4 = "Ch 1, measuring S11";
};

// The one-way extension (m) whose delay explains the phase slope of points 1 to n of data
// (degrees of phase falling with frequency give a positive length); a reflection counts the
// delay twice, so its extension is half.
float AutoRefLength(const CVec& data, int n, double stepFreq, bool reflection);

// The system-impedance conversion of points 1 to NumPoints from `from` to `to` ohm. Live data:
// by the calibration in force (the parameters it does not measure stand in as 1e-6), or all four
// when byCalibration is false. Memory: one set per point, the memory of each channel with memory
// in the place of the parameter it was taken from and 1e-6 in the others; the converted set is
// kept in the MemConv arrays and each channel takes its place back. Going back (fromConverted)
// the set starts from the MemConv arrays, which stay as they are.
void ConvertLiveZo(DataModel& m, float from, float to, bool byCalibration);
void ConvertMemoryZo(DataModel& m, float from, float to, bool fromConverted);

class EnhanceEngine {
  public:
    explicit EnhanceEngine(Session& s) : s_(s) {}
    EnhanceParaControls c;

    void FormLoad();
    void Apply();
    void AutoRef();                   // Command1
    void NetworkCheckClick(int port); // Check1 (port 0), Check2 (any other value)
    void DeEmbedOnClick();            // Option1
    void DeEmbedOffClick();           // Option2
    void HelpClick();                 // Command2
    void Close();                     // the window hides itself
    // Loads port 1's network (port 0) or port 2's (any other value) from a file chosen in the file dialog; on
    // failure or cancel unticks the port's box (running its handler). True when loaded.
    bool LoadEmbedNetwork(int port);
    // The same from a given file (the dialog's answer).
    bool LoadEmbedNetworkFile(int port, const std::string& path);
    // The network boxes and options follow the flags (after a network was taken out of use).
    void SyncEmbedding();

    // Pair conversions of the network loader: a magnitude (or a level in dB) and an angle in
    // degrees to real and imaginary parts, each rounded to single precision.
    static cdouble MagAngToRI(double magnitude, double angleDeg);
    static cdouble DbAngToRI(double levelDb, double angleDeg);

  private:
    bool ReadDielectric();
    bool ApplyImpedance();
    void UntickPort(int port);
    Session& s_;
};

} // namespace tam
