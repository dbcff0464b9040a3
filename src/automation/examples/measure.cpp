// Finds Tambrelink through the registry, opens the instrument, calibrates S21 on a thru and
// measures a 6 dB attenuator, calling the operations through the interface's function table.
#include <cstdio>
#include <string>

#include "platform/com/client/tl_client.h"

namespace {

TLClient* client = nullptr;

// A string argument or answer, freed with the library's own function.
struct Text {
    TLBSTR b = nullptr;
    Text() = default;
    explicit Text(const char* s) : b(TLClientAllocString(client, s)) {}
    Text(const Text&) = delete;
    ~Text() { TLClientFreeString(client, b); }
    std::string str() const { return b ? b : ""; }
};

TLVARIANT Number(double d) {
    TLVARIANT v{};
    v.vt = TL_VT_R8;
    v.u.dblVal = d;
    return v;
}

TLVARIANT String(const Text& t) {
    TLVARIANT v{};
    v.vt = TL_VT_BSTR;
    v.u.bstrVal = t.b;
    return v;
}

// A failed call's HRESULT and the details the library keeps for it.
void Report(const char* name, HRESULT hr) {
    TLEXCEPINFO info{};
    if (TLClientGetErrorInfo(client, &info) == TL_S_OK)
        std::printf("%s: error 0x%08X, %s\n", name, static_cast<unsigned>(hr), info.bstrDescription);
    TLClientFreeString(client, info.bstrSource);
    TLClientFreeString(client, info.bstrDescription);
}

} // namespace

int main() {
    if (const HRESULT opened = TLClientOpen("Tambrelink.Tambrex", &client); opened != TL_S_OK) {
        // Not registered, the registry unreadable, or the registered library not loadable: which.
        // Only a library registered before can be registered again.
        std::fprintf(stderr, "%s; register the library%s with tambrelink-regsvr\n", TLClientOpenError(),
                     opened == TL_CLASS_E_CLASSNOTAVAILABLE ? " again" : "");
        return 1;
    }
    TLTambrex* t = nullptr;
    if (TLClientCreate(client, &t) != TL_S_OK) return 1;
    const TLTambrexVtbl& op = *t->lpVtbl;
    bool ok = true;
    { // the strings go back to the library before it may be unloaded
        int16_t serial = 0;
        op.FND(t, &serial);
        if (serial <= 0) {
            std::fprintf(stderr, "no instrument found\n");
            ok = false;
        }
        // 51 points from 100 MHz in 10 MHz steps, power 0, bandwidth 10 kHz
        const TLVARIANT start = Number(100), step = Number(10), points = Number(51), power = Number(0),
                        bandwidth = Number(10000);
        Text s21("S21"), thruName("THRU"), logMagName("LOGMAG"), plan, cal, applied, measured, data;
        ok = ok && op.SetFreqPlan(t, &start, &step, &points, &power, &bandwidth, &plan.b) == TL_S_OK &&
             plan.str() == "OK";
        // The virtual instrument's bench: a thru to calibrate on, then the attenuator.
        ok = ok && TLClientVirtualBench(client, "dut thru") == 0 &&
             op.MeasCal(t, s21.b, thruName.b, &cal.b) == TL_S_OK && cal.str() == "OK" &&
             op.AppCal(t, s21.b, &applied.b) == TL_S_OK && applied.str() == "OK";
        const TLVARIANT para = String(s21), logMag = String(logMagName), middle = Number(26);
        ok = ok && TLClientVirtualBench(client, "dut attenuator 6") == 0 &&
             op.Measure(t, &para, &measured.b) == TL_S_OK && measured.str() == "OK" &&
             op.GetData(t, &para, &logMag, &middle, &data.b) == TL_S_OK && data.str() != "Error";
        if (ok) std::printf("S21 at point 26 (Hz, dB): %s\n", data.str().c_str());

        // A run-time error comes back as its own HRESULT: the frequency is no number.
        Text abc("abc");
        const TLVARIANT f = String(abc), i = Number(101), u = Number(0), trig = Number(2);
        TLVARIANT answer{};
        const HRESULT hr = op.SetCWmode(t, &f, &i, &u, &trig, &answer);
        TLClientVariantClear(client, &answer);
        Report("SetCWmode", hr);
        ok = ok && hr == TL_RUNTIME_ERROR(13);
    }
    op.Release(t);
    TLClientClose(client);
    return ok ? 0 : 1;
}
