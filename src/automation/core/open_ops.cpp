// Opening, identity and closing of the instrument; the library version; the defaults.

#include "automation/core/tambrex.h"
#include "instrument/identity_reader.h"
#include "instrument/init_instrument.h"
#include "instrument/instrument_settings.h"
#include "instrument/point_reader.h"
#include "instrument/usb_link.h"
#include "model/textfmt.h"

namespace tam::automation {

namespace {

constexpr double kLibMinFreq = 300000;
constexpr double kLibMaxFreq = 6010000000.0;

// The library's defaults: every setting of the model, then the raw-sample filter. The corrected
// traces become the defaults too: tables computed from the traces before would answer "GD" and "TD"
// for data no longer held.
void LibraryDefaults(LibraryState& st) {
    st.s().InitGlobals();
    InitRawFilter(st.s());
    st.MarkTablesStale();
}

} // namespace

std::string Tambrex::DLLVer() { return "V1.5 Jan 2020"; }

int16_t Tambrex::Open(bool bySerial, const std::string& sn) {
    Session& s = st_.s();
    DataModel& m = s.m();
    m.Inst.SerialNo = 0;
    const std::string opened = bySerial ? OpenUSBBySerial(s, sn) : OpenUSB(s, kUSBDescription);
    m.Inst.InstrumentOpen = opened == "OK";
    if (!m.Inst.InstrumentOpen) return 0;
    DelayMs(s, 500);
    PurgeUSB(s);
    if (!bySerial) {
        std::string cmd = "P";
        cmd += static_cast<char>(11);
        cmd += '\0';
        cmd += '\0';
        SendCommand(s, cmd);
        const std::string model = ReadBytes(s, 11);
        if (model == "GT58-72-61A" || model == "GT58-72-61B") {
            s.dialogs().MsgBox(
                "Wrong instrument connected. This software operates with the GT58-72-61 instrument. Aborting.");
            CloseUSB(s);
            m.Inst.InstrumentOpen = false;
            return 0;
        }
    }
    LibraryDefaults(st_);
    // The serial number must fit 16 bits: a larger one counts as not identified.
    RemoteHardwareSN(s, m.Inst.SerialNo);
    RemoteSetBandwidth(s, m.Enh.BWIndexReq);
    SetCWMode(s, false, 0);
    // An instrument whose tables came back short answers as one that failed to respond: no
    // connected operation may sweep on tables that are not used.
    if (m.Inst.SerialNo > 0 && !InitInstrument(s)) m.Inst.SerialNo = 0;
    if (m.Inst.SerialNo > 0) {
        st_.ErrorFlag = false;
        m.Enh.TriggerModeReq = 0;
        RemoteSetTrigger(s);
        SendCommand(s, "H");
        WaitAck(s);
    } else {
        st_.ErrorFlag = true;
    }
    return m.Inst.SerialNo;
}

int16_t Tambrex::OpenInstrument() { return Open(false, ""); }
int16_t Tambrex::OpenInstrumentBySerial(const std::string& sn) { return Open(true, sn); }

int16_t Tambrex::FND() {
    st_.UseInstrumentFromEnvironment();
    const int16_t r = OpenInstrument();
    st_.m().Inst.MinFreq = kLibMinFreq;
    st_.m().Inst.MaxFreq = kLibMaxFreq;
    return r;
}

int16_t Tambrex::FNDSN(const std::string& SN) {
    st_.UseInstrumentFromEnvironment();
    const int16_t r = OpenInstrumentBySerial(SN);
    st_.m().Inst.MinFreq = kLibMinFreq;
    st_.m().Inst.MaxFreq = kLibMaxFreq;
    return r;
}

std::string Tambrex::CloseVNA() {
    auto& inst = st_.m().Inst;
    if (!inst.InstrumentOpen) return "Error";
    const std::string r = CloseUSB(st_.s());
    inst.InstrumentOpen = false;
    return r;
}

std::string Tambrex::ResetErr() {
    st_.ErrorFlag = false;
    return "OK";
}

std::string Tambrex::InitVar() {
    LibraryDefaults(st_);
    return "OK";
}

} // namespace tam::automation
