#pragma once
// Tambrex, the automation library's one class, as plain C++: it holds no data of its own and
// works on the state of the thread it is given (the server passes the calling thread's). The 41
// operations answer as text; a run-time failure an operation does not trap leaves it as
// com::RunTimeError.

#include <cstdint>
#include <string>

#include "automation/core/library_state.h"
#include "platform/com/variant.h"

namespace tam::automation {

using Var = TLVARIANT;

class Tambrex {
public:
    explicit Tambrex(LibraryState& st) : st_(st) {}
    LibraryState& state() { return st_; }

    // Opening, identity and closing.
    std::string DLLVer();
    int16_t FND();
    int16_t FNDSN(const std::string& SN);
    std::string CloseVNA();
    std::string InsDiag();
    std::string ResetErr();
    std::string InitVar();
    // Kits, generator, calibration files (other parts of the library).
    std::string SelectKit(const std::string& FileName, int16_t port);
    void SelectSigGen();
    std::string SetSigGen(const Var& Mode, const Var& P1, const Var& P2);
    std::string SetKit(const std::string& name, const std::string& Ksex, const Var& Koff, const Var& Koff2,
                       const Var& CF0, const Var& CF1, const Var& CF2, const Var& CF3, const Var& ShortL,
                       const Var& OffLoss1, const Var& OffLoss2, int16_t port, const std::string& MData,
                       const std::string& FileName, const std::string& TData, const std::string& FileName2);
    std::string SelectCal(const std::string& FileName);
    // Sweep plan.
    com::Variant SetCWmode(const Var& f, const Var& i, const Var& U, const Var& T);
    std::string SetFreqPlan(const Var& Fstart, const Var& Fstep, const Var& i, const Var& P, const Var& ub);
    std::string SetTrig(const std::string& para);
    std::string GetInfo(const std::string& para);
    std::string SetEnhance(const Var& para, const Var& k);
    // Read-out, memory and search.
    std::string GetData(const Var& para, const Var& MeasType, const Var& Pnt);
    std::string GetMem(const Var& para, const Var& MeasType, const Var& Pnt);
    std::string FndPt(const Var& Freq, const Var& para, const Var& MeasType, const Var& Func);
    std::string AppMemMath(const Var& para, const Var& Func);
    std::string SaveToMem(const Var& para);
    std::string Measure(const Var& para);
    std::string SaveCal(const Var& FileName);
    std::string LoadCal(const Var& FileName);
    std::string MeasCal(const std::string& caltype, const std::string& Standard);
    std::string AppCal(const std::string& caltype);
    void SelectP1dB();
    void SelectAMPM();
    void SelectSaveMeas();
    std::string SaveKit(const Var& FileName, int16_t port);
    std::string SetRef(const Var& para, const Var& k);
    std::string DoP1dBCal(const Var& Loss1, const Var& Loss2, const Var& Ftest);
    std::string DoP1dBMeas();
    std::string DoAMPMCal(const Var& Loss1, const Var& Loss2, const Var& Ftest);
    std::string DoAMPMMeas(const Var& Ptest);
    std::string SetRXQ();
    std::string SetSysZo(int16_t SysZo, const Var& ExMatch);
    std::string SetLimits(int16_t Segment, const std::string& para, const Var& FreqLow, const Var& FreqHigh,
                          const Var& min, const Var& max);
    std::string ZConversion(const Var& ZoOld, const Var& ZoNew, const Var& A11R, const Var& A11I, const Var& A21R,
                            const Var& A21I, const Var& A12R, double A12I, double A22R, double A22I);
    std::string TestLimits(const std::string& para, const Var& FreqLow, const Var& FreqHigh, const Var& MeasType);

    // Library routines the operations share.
    int16_t OpenInstrument();
    int16_t OpenInstrumentBySerial(const std::string& sn);
    void RemoteLoadSweep();
    std::string RemoteSetCW(double f, int32_t steps, float level, float time);
    std::string RemoteMeasure();
    std::string RemoteCheckRX();
    std::string RemoteGetData(const std::string& para, const std::string& MeasType, int16_t Pnt);
    double RemoteGroupDelay(int p, int k);
    double RemoteSmoothValue(int p, int k);
    // 0 when the parameter's time-domain table is up to date, 1 when it cannot be computed.
    int16_t RemoteTD(int p);
    std::string RemoteGetMem(const std::string& para, const std::string& MeasType, int16_t Pnt);
    double RemoteGroupDelayMem(const std::string& para, int16_t Pnt);
    std::string RemoteMemMath(const std::string& para, const std::string& Func);
    std::string RemoteFindPoint(float Freq, const std::string& para, const std::string& MeasType,
                                const std::string& Func);
    std::string RemoteAutoRef(const std::string& para);
    std::string RemoteSetSysZo(int16_t Z, bool ExMatch);
    // Calibration files: the library's writer ("OK" or "Error reading data") and reader ("OK",
    // "Error (type)" + header, or "Error" with the model unchanged).
    std::string RemoteWriteCalFile(const std::string& name);
    std::string RemoteReadCalFile(const std::string& name);
    // A de-embedding network from a Touchstone file onto the plan in force: port 1 for 0, else
    // port 2; "OK" or "Error" (nothing stored).
    std::string RemoteLoadDEM(int16_t which, const std::string& file);
    // The hidden calibration window's remote steps: one standard of a type ("OK" or "Error"),
    // and the solution of a type from its own marks ("OK", "Error (incomplete cal)", "Error").
    std::string RemoteMCal(const std::string& type, const std::string& standard);
    std::string RemoteApp(const std::string& type);
    // The generator's single point: frequency in MHz, level in dBm (-100: off); "OK" or "Error".
    std::string RemoteSigGenCW(double mhz, float level);
    // The hidden amplifier-test windows' remote members.
    std::string RemP1dBCal(float Loss1, float Loss2, double Ftest);
    std::string RemP1dBMeas();
    std::string RemAMPMCal(float Loss1, float Loss2, double Ftest);
    std::string RemAMPMMeas(float Ptest);
    // The hidden kit window's loader and store of a port's kit (port 1 for 1, else port 2).
    std::string RemLoadKit(const std::string& file, int16_t port);
    std::string StoreKit(const std::string& file, int16_t port);
    // The SaveLoad window's engine.
    std::string SaveLoad_RemoteLoadCal(const std::string& name);
    void SaveLoad_Command1_Click(); // "Load Calibration"
    void SaveLoad_Command2_Click(); // "Save Calibration"

private:
    int16_t Open(bool bySerial, const std::string& sn);
    std::string RemoteSweep(int which);

    LibraryState& st_;
};

// Shows a port's kit (1, else 2) in the hidden kit window's boxes; the losses in `lossFormat`.
void ShowKitPort(KitWindowState& w, const CalKitPort& k, int port, const char* lossFormat);
// The library's plan upload: the plan in force into the instrument, and its record in the upload
// file (a record that cannot be written throws com::RunTimeError).
void RemoteLoadSweep(Session& s);

// Group delay (s) between neighbouring points of a trace from its single-precision phase; entry 1
// takes entry 2's value.
void GroupDelayTableOf(const CVec& z, int32_t n, double step, std::vector<double>& table);

// The number a read-out field holds ("." as the decimal point); run-time error 13 when it is none.
double FieldNumber(const std::string& text);

} // namespace tam::automation
