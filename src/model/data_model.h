#pragma once
// The analyser's whole working state: one instance per session (the program owns one; the
// library one per client thread). Fields carry the system's own names; a real/imaginary pair of
// per-point arrays (XXr/XXi, XXRe/XXIm) is one complex per-point array XX.

#include <array>
#include <complex>
#include <optional>
#include <cstdint>
#include <string>
#include <vector>

#include "model/moving_aver.h"

namespace tam {

using cdouble = std::complex<double>;
using CVec = std::vector<cdouble>;

// Every per-point array covers the largest plan; element k belongs to point k + 1.
inline constexpr int kMaxPoints = 10001;
inline constexpr int kKitRows = 201;

inline CVec MakePerPoint(cdouble v = {}) { return CVec(kMaxPoints, v); }

// Per display channel (1 to 4; index 0 unused), per point (0 to 10001), per plane (0, 1).
template <typename T>
struct ChannelTable {
    static constexpr int kChannels = 5;
    static constexpr int kPoints = kMaxPoints + 1;
    std::vector<T> data = std::vector<T>(kChannels * kPoints * 2, T{});
    T& operator()(int ch, int pt, int plane) { return data[(ch * kPoints + pt) * 2 + plane]; }
    const T& operator()(int ch, int pt, int plane) const { return data[(ch * kPoints + pt) * 2 + plane]; }
};

// Per display channel (1 to 4) and point (0 to 10001), one value.
template <typename T>
struct ChannelPoints {
    static constexpr int kChannels = 5;
    static constexpr int kPoints = kMaxPoints + 1;
    std::vector<T> data = std::vector<T>(kChannels * kPoints, T{});
    T& operator()(int ch, int pt) { return data[ch * kPoints + pt]; }
    const T& operator()(int ch, int pt) const { return data[ch * kPoints + pt]; }
};

// A kit table of 201 rows: frequency in Hz, then real/imaginary columns, held in single precision.
template <int Cols>
using KitTable = std::array<std::array<float, Cols>, kKitRows>;

struct SweepPlan {
    int32_t NumPoints = 0;
    double StartFreq = 0, StopFreq = 0, StepFreq = 0;
    double FCentre = 0, FSpan = 0;
    double FreqUnit = 0;
    bool SweepSet = false;
    bool CWMode = false;
    float CWTime = 0, CWTimeReq = 0;
    int16_t ExtraSettle = 0;
    int16_t ReturnToStart = 0;
    float TestLevel = 0;
    int16_t LevelMode = 0;
    int16_t YAModeByte = 0;
    std::vector<int16_t> RawPointFlag = std::vector<int16_t>(kMaxPoints, 0);
    int16_t CalLevel = 0;
    int16_t CalAverages = 0;
    int16_t EnhReserved = 0;
    float SavedCWTime = 0;           // CW time kept by ForceCWTime for RestoreCWTime
    bool PlanReloadPending = false;  // the instrument may not hold the measurement plan: a single-point
                                     // write overwrote it, or its upload found the instrument silent
};

struct InstrumentState {
    std::string FirmwareVersion;
    int32_t SerialNo = 0; // 32 bits: five serial digits reach 99999
    std::string SerialText;
    double MaxFreq = 0;
    double MinFreq = 0; // library only: set by its instrument-open operations
    bool DemoActive = false;
    int16_t DemoChoice = 0;
    int16_t DemoDataSet = 0;
    bool InstrumentOpen = false;
    bool NoResponse = false;
    bool SigGenActive = false;
    // Link state: the driver handle of the open device (0: none), the description of the last
    // successful open (the recovery reopens by it) and the outcome of the last queue count.
    uint32_t USBHandle = 0;
    std::string USBDescription;
    std::string USBStatus;
    // Coefficients h0..h16 of the raw-sample filter (InitRawFilter).
    std::array<double, 17> RawFilterCoef{};
    // Library: the USB serial number of an open by serial number ("" after an open by
    // description); the link's recovery reopens the device the way it was opened.
    std::string USBSerial;
};

// One demo data file as the demo simulator keeps it open: the byte values read from it, the next
// one to take, and whether an item that is not a byte value follows the last good one.
struct DemoFile {
    bool Open = false;
    std::vector<uint8_t> Values;
    size_t Pos = 0;
    bool BadItem = false;
};

// The demo simulator's state: the pending reply and its read position (counted from 1; 0 when
// there is no reply), and the two data files it keeps open between commands.
struct DemoState {
    std::vector<uint8_t> DemoReply;
    int32_t ReplyLength = 0;
    int32_t ReadPos = 0;
    DemoFile MemoryFile;
    DemoFile SweepFile;
};

struct EnhancementSettings {
    int16_t NumAverages = 0;
    int16_t AverSetting = 0;
    bool AveragingOn = false;
    bool AveragesPending = false;
    bool AverOffPending = false;
    int16_t BWIndex = 0;
    int16_t BWIndexReq = 0;
    bool BWPending = false;
    int16_t TriggerMode = 0;
    int16_t TriggerModeReq = 0;
    bool LevelPending = false;
    int16_t SmoothPercent = 0;
    bool MiscCorrOff = false;
    bool SmoothingOn = false; // library only: smoothing of its read-outs
};

// A fixture network as its file gave it: rising frequencies (Hz, single precision) and the
// values of S11, S21, S12 and S22 there (Has: the file carried that parameter), with the plan
// the port's per-point arrays were last resampled onto.
struct EmbedNetworkTable {
    std::vector<double> Freq;
    std::array<CVec, 4> S;
    std::array<bool, 4> Has{};
    int32_t GridPoints = 0;
    double GridStart = 0, GridStep = 0;
};

struct EmbeddingNetworks {
    float SysZo = 0;
    bool ConvertZo = false;
    bool ExtZoMatch = false;
    bool DeEmbedOn = false;
    bool Port1NetOn = false;
    bool Port2NetOn = false;
    CVec Port1NetS11 = MakePerPoint(), Port1NetS21 = MakePerPoint(), Port1NetS12 = MakePerPoint(),
         Port1NetS22 = MakePerPoint();
    CVec Port2NetS11 = MakePerPoint(), Port2NetS21 = MakePerPoint(), Port2NetS12 = MakePerPoint(),
         Port2NetS22 = MakePerPoint();
    // The networks as read, kept so a sweep on another plan can resample them (port 1, port 2).
    std::array<EmbedNetworkTable, 2> NetTables;
};

struct ReferencePlane {
    std::string RefPlaneUnits;
    float RefPlaneLen = 0;
    float EffEr = 0;
    float RefPlaneDelay = 0;
    float RefLenS21 = 0, RefLenS12 = 0;
    float RefDelayS21 = 0, RefDelayS12 = 0;
    // The library holds the reflections' extensions in double precision; the program stores only
    // single-precision values in them.
    double RefLenS11 = 0, RefLenS22 = 0;
    double RefDelayS11 = 0, RefDelayS22 = 0;
};

// The four S-parameters in the order their corrected traces are kept (MeasuredData::Origin).
namespace sparam {
enum SParam : int { kS11, kS21, kS12, kS22 };
}

// The points a plan measures at: start, step, count and whether in CW mode.
struct PlanGrid {
    double start, step;
    int32_t points;
    bool cw;
    bool operator==(const PlanGrid&) const = default;
};
inline PlanGrid GridOf(const SweepPlan& p) { return {p.StartFreq, p.StepFreq, p.NumPoints, p.CWMode}; }

// The points a trace of a plan holds and what labels them: the grid and, in CW mode, the time per
// point.
struct TracePlan {
    PlanGrid grid;
    float cwTime;
    bool operator==(const TracePlan&) const = default;
};
inline TracePlan TracePlanOf(const SweepPlan& p) { return {GridOf(p), p.CWMode ? p.CWTime : 0.0f}; }

// Where the points of a trace come from: the model's defaults (read as they stand on any plan), one
// plan, or two (a sweep on a new plan that has not stored its last point: its own points, then
// those of the plan before), which no plan reads. A trace of another plan read on the plan in force
// would give its point k as measured at this plan's point k.
struct TraceOrigin {
    enum class Holds { Defaults, OnePlan, TwoPlans } holds = Holds::Defaults;
    // One plan: that plan; two: the plan of the sweep that replaced the first points.
    TracePlan plan{};
    static TraceOrigin Of(const SweepPlan& p) { return {Holds::OnePlan, TracePlanOf(p)}; }
    bool ReadOn(const SweepPlan& p) const {
        return holds == Holds::Defaults || (holds == Holds::OnePlan && plan == TracePlanOf(p));
    }
    // A sweep on plan p has stored its point `point` (1 to the count) in the trace. Over the
    // defaults or at its last point the trace is the plan's; over a trace of another plan, part of
    // each until then.
    void PointMeasured(const SweepPlan& p, int point) {
        if (holds == Holds::Defaults || point >= p.NumPoints) *this = Of(p);
        else if (!ReadOn(p)) *this = {Holds::TwoPlans, TracePlanOf(p)};
    }
};

struct MeasuredData {
    CVec S11Raw = MakePerPoint(), S22Raw = MakePerPoint(), S21Raw = MakePerPoint(), S12Raw = MakePerPoint();
    CVec S11 = MakePerPoint(), S22 = MakePerPoint(), S21 = MakePerPoint(), S12 = MakePerPoint();
    CVec MemConvS11 = MakePerPoint(), MemConvS12 = MakePerPoint(), MemConvS21 = MakePerPoint(),
         MemConvS22 = MakePerPoint();
    // The origin of each corrected trace (and its raw data), by SParam: a sweep marks the traces it
    // measures point by point, a file that carries a trace marks it with the plan it carries. A
    // plan applied while no sweep runs leaves the arrays as they were, measured at other
    // frequencies.
    std::array<TraceOrigin, 4> Origin{};
};

// The 27 complex per-point arrays of the error-term set (54 real arrays), in the order the
// backup keeps them.
enum TermIndex : int {
    kED, kERT, kES, kEX, kETT, kEL,
    kEDRev, kERTRev, kESRev, kEXRev, kETTRev, kELRev,
    kIsoFwd0, kIsoFwdP1, kIsoFwdP2, kIsoRev0, kIsoRevP1, kIsoRevP2,
    kUTFwd1, kUTFwd2, kUTFwd3, kUTFwd4, kUTRev1, kUTRev2, kUTRev3, kUTRev4, kUTRoot,
    kNumTerms
};

struct ErrorTermSet {
    CVec ED = MakePerPoint(), ERT = MakePerPoint(), ES = MakePerPoint(), EX = MakePerPoint(),
         ETT = MakePerPoint(), EL = MakePerPoint();
    CVec EDRev = MakePerPoint(), ERTRev = MakePerPoint(), ESRev = MakePerPoint(), EXRev = MakePerPoint(),
         ETTRev = MakePerPoint(), ELRev = MakePerPoint();
    CVec IsoFwd0 = MakePerPoint(), IsoFwdP1 = MakePerPoint(), IsoFwdP2 = MakePerPoint();
    CVec IsoRev0 = MakePerPoint(), IsoRevP1 = MakePerPoint(), IsoRevP2 = MakePerPoint();
    CVec UTFwd1 = MakePerPoint(), UTFwd2 = MakePerPoint(), UTFwd3 = MakePerPoint(), UTFwd4 = MakePerPoint();
    CVec UTRev1 = MakePerPoint(), UTRev2 = MakePerPoint(), UTRev3 = MakePerPoint(), UTRev4 = MakePerPoint();
    CVec UTRoot = MakePerPoint();

    // Backup of the 27 arrays above (TermIndex order) with the plan they belong to.
    std::array<CVec, kNumTerms> SavedTerms = [] {
        std::array<CVec, kNumTerms> a;
        for (auto& v : a) v = MakePerPoint();
        return a;
    }();
    double SavedStartFreq = 0, SavedStopFreq = 0, SavedStepFreq = 0;
    int16_t SavedNumPoints = 0;

    // High-band corrections on the current sweep points: forward and reverse transmission.
    CVec HiBandCorrFwd = MakePerPoint(); // HiBandCorr1 + j HiBandCorr2
    CVec HiBandCorrRev = MakePerPoint(); // HiBandCorr3 + j HiBandCorr4
    std::array<float, 101> HiBandTables1{}, HiBandTables2{}, HiBandTables3{}, HiBandTables4{};

    // The live term array of a TermIndex.
    CVec& Term(int idx);
    const CVec& Term(int idx) const;
};

struct CalState {
    // S21 terms to correct a transmission with: an S21, S11+S21 or full calibration that is not an
    // unknown-thru one.
    bool TransmissionCorrection() const { return S21CalOn || (FullCalOn && !UTCalOn) || S11S21CalOn; }

    bool CalOn = false;
    bool S11CalOn = false;
    bool S21CalOn = false;
    bool S11S21CalOn = false;
    bool FullCalOn = false;
    bool UTCalOn = false;
    std::string CalType;
    int16_t EnhIso = 0;
    bool IsoCalDone = false;
    // The 12-term calibration being made or in force is a non-insertable one (defined or unknown
    // thru): its load steps measure no leakage, so without an isolation step its isolation is zero.
    // Cleared when anything else fills the intercepts (a load step, a calibration file).
    bool NonInsCalOn = false;
    int16_t IsoMethodSel = 0;
    bool ThruCalDone = false;
    double ThruApproxLen = 0;
    double ThruApproxEr = 0;
    bool KeepCal = false;
};

struct CalKitPort {
    std::string KitName;
    bool KitMale = false;
    std::array<double, 4> OpenC{};
    double ShortL = 0;
    float OpenOffset = 0;
    double OpenDelay = 0;
    double OpenLoss = 0;
    float ShortOffset = 0;
    double ShortDelay = 0;
    double ShortLoss = 0;
    bool LoadAvail = false;
    bool LoadRead = false;
    KitTable<3> LoadData{};
    bool ShortOpenAvail = false;
    bool ShortOpenOn = false;
    KitTable<3> ShortData{};
    KitTable<3> OpenData{};
};

struct DisplayChannel {
    std::string Units;
    double RefValue = 0;
    std::string RefLabelText;
    int16_t RefPos = 0;
    double ScalePerDiv = 0;
    std::string ScaleLabelText;
    std::string Parameter;
    std::string Format;
    bool Active = false;
    bool MemValid = false;
    std::string MemParameter;
    bool LimitOn = false;
    int16_t ScaleLabelHitX = 0, ScaleLabelHitY = 0;
    int16_t ScaleLabelX = 0, ScaleLabelY = 0;
    int16_t RefLabelHitX = 0, RefLabelHitY = 0;
    int16_t RefLabelX = 0, RefLabelY = 0;
    // Where the y axis was last drawn: the reference arrow and the height of one division.
    int16_t RefArrowX = 0, RefArrowY = 0, DivPixels = 0;
};

struct DisplayState {
    std::array<DisplayChannel, 5> GraphSet{}; // channels 1 to 4; index 0 unused
    std::string DisplayLayout;
    int16_t ActiveChannel = 0;
    bool ShowAxisValues = false;
    int16_t GridDivs = 0;
    std::string DisplayMode;
    std::string MemMathOp;
    bool MemLoaded = false;
    bool ReplotPass = false;
};

struct TraceTables {
    ChannelTable<double> DispValues;
    ChannelTable<float> DispValuesSmooth;
    ChannelTable<double> ReflValues;
    ChannelTable<float> LimitValues; // plane 0 upper, plane 1 lower
    ChannelTable<double> MemData;
    ChannelPoints<float> DispReserved;
};

struct LimitState {
    bool LimitsOn = false;
    bool LimitAlarm = false;
    bool LimitFailAny = false;
    std::array<bool, 5> LimitFail{}; // channels 1 to 4
    std::array<std::string, 5> LimitFailParam{};
    std::array<int16_t, 5> LimitFailPoint{};
};

struct MarkerSetting {
    bool Shown = false;
    bool IsRef = false;
    bool IsActive = false;
    int16_t Point = 0;
};

struct MarkerState {
    std::array<MarkerSetting, 9> MarkerSettings{}; // markers 1 to 8; index 0 unused
    bool MarkerPanelOn = false;
    std::array<bool, 5> ZReadout{}; // channels 1 to 4
};

struct ColourScheme {
    int32_t ColGraphBack = 0, ColGrid = 0, ColData = 0, ColMemory = 0, ColText = 0, ColOutline = 0,
            ColLimit = 0;
    bool PrintDefaultColours = false;
    int32_t PickedColour = 0;
    int32_t ColButton = 0, DoneColour = 0, ColFormBack = 0;
    std::array<std::string, 5> LabelHistory{};
    float TextScaleX = 0, TextScaleY = 0;
};

struct TDSettings {
    double TDStart = 0, TDStop = 0, TDStep = 0;
    float TDMaxSpan = 0;
    std::string TDWindow;
    std::string TDTermination;
    float TDTermRes = 0;
    int16_t KaiserOrder = 0;
};

struct SweepRunState {
    bool SweepRunning = false;
    bool SweepStopped = false;
    std::string SweepStatusText;
    int16_t PointIndex = 0, PointIndex2 = 0, PointIndexS21 = 0;
    bool RedrawDue = false;
    bool Timer1Flag = false;
    int16_t Timer1Ticks = 0;
    bool ExitRequested = false;
    bool CalFormAfterSweep = false;
};

// Factory tables read from the instrument's stored memory at start-up; kept for the session.
// Byte strings have their full size from the start, so a decoder never reads past them.
struct InstrumentTables {
    std::array<std::array<double, 128>, 4> VCOTables{}; // tables 1 to 4 at index 0 to 3, Hz
    std::string LevelTables = std::string(129 * 180, '\0'); // 129 level records of 180 bytes
    bool LevelTablesLoaded = false;
    std::string PwrTable = std::string(7000, '\0'); // 1750 entries of 4 bytes
    // The instrument's initialisation read a table short: none of them is used until a reading
    // comes back whole (else its zeros would go into every plan).
    bool ReadShort = false;
};

// One entry of the plan's segment table.
struct PlanSegment {
    int32_t Points = 0, CWByte = 0, Bandwidth = 0;
};

// Band-change trackers of the synthesiser computation and the state of the plan upload.
struct SynthPlanState {
    int16_t RFBand = 0, RFBandPrev = -1, LOBand = 0, LOBandPrev = -1;
    int16_t RFR = 0, RFRPrev = -1, LOR = 0, LORPrev = -1;
    int16_t RFN = 0, RFNPrev = -1, LON = 0, LONPrev = -1;
    int32_t RFChargePumpPrev = -1, LOChargePumpPrev = -1;
    int16_t UploadTracker = 99; // low byte of value 15 of the previous record
    int16_t PlanSegCount = 0;
    std::array<PlanSegment, 129> PlanSegTable{}; // segments 1 to 128; index 0 unused
};

// Inputs of the graph's in-place editor: the cursor's blink phase (0 or 1), advanced by the main
// window's Timer5, and the last key typed and pressed on the graph picture.
struct GraphEditInput {
    int32_t EditBlink = 0;
    int16_t EditKeyAscii = 0;
    int16_t EditKeyCode = 0;
};

enum class Profile { Program, Library };

struct DataModel {
    SweepPlan Plan;
    InstrumentState Inst;
    EnhancementSettings Enh;
    EmbeddingNetworks Emb;
    ReferencePlane Ref;
    MeasuredData Meas;
    ErrorTermSet Terms;
    CalState Cal;
    CalKitPort P1, P2;        // P1KitName is P1.KitName, and so on
    bool ThruAvail = false;   // port 1 kit only
    KitTable<9> ThruData{};   // Hz, then S11, S21, S12, S22 real/imaginary
    DisplayState Disp;
    TraceTables Trace;
    LimitState Lim;
    MarkerState Mark;
    ColourScheme Col;
    TDSettings TD;
    SweepRunState Run;
    DemoState Demo;
    // The sweep engine's sliding averages (S11, S21, S22, S12), each created on first use.
    std::array<std::optional<MovingAver>, 4> MovAvObjects;
    InstrumentTables Tables;
    SynthPlanState Synth;
    GraphEditInput Edit;
};

// Reference to the colour of the system's window background (system colour 5, top bit set).
inline constexpr int32_t kSystemWindowColour = static_cast<int32_t>(0x80000005u);

// Stores the defaults of the whole model. The window actions of the defaults (smoothing "Off",
// display "Data", the graph picture's properties, the kit display) are the caller's: the program's
// session hook runs them; see Session::InitGlobals.
void InitGlobalsData(DataModel& m, Profile profile);


} // namespace tam
