// Tambrex through its ABI only: the server is found in the registry file and loaded by the client
// helper; nothing of it is linked here.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/client/tl_client.h"
#include "platform/com/ini.h"
#include "abi_env.h"
// Header-only, of the standard library alone: nothing of the server is linked through it.
#include "../testsupport/files.h"

namespace {

const bool kEnvironmentSet = abitest::SetEnvironment(TAMBRELINK_TEST_ENV);

// One loaded server and one object, released and unloaded at the end.
class Client : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(TLClientOpen("Tambrelink.Tambrex", &client), TL_S_OK);
        ASSERT_EQ(TLClientCreate(client, &obj), TL_S_OK);
    }
    void TearDown() override {
        if (obj) obj->lpVtbl->Release(obj);
        // The arguments' strings go back to the server before it may be unloaded.
        for (TLBSTR b : owned)
            if (client) TLClientFreeString(client, b);
        owned.clear();
        if (client) {
            EXPECT_EQ(TLClientClose(client), TL_S_OK);
        }
    }

    TLVARIANT Str(const char* t) {
        TLVARIANT v{};
        v.vt = TL_VT_BSTR;
        v.u.bstrVal = TLClientAllocString(client, t);
        owned.push_back(v.u.bstrVal);
        return v;
    }
    static TLVARIANT I2(int16_t i) { return abitest::I2(i); }
    static TLVARIANT R8(double d) { return abitest::R8(d); }
    // Text of a string result, freed with the server's function.
    std::string Take(TLBSTR b) {
        std::string t = b ? std::string(b, *reinterpret_cast<const uint32_t*>(b - 4)) : "";
        TLClientFreeString(client, b);
        return t;
    }
    std::string TakeVariant(TLVARIANT& v) {
        std::string t = v.vt == TL_VT_BSTR ? std::string(v.u.bstrVal) : "<vt " + std::to_string(v.vt) + ">";
        TLClientVariantClear(client, &v);
        return t;
    }
    std::string Call(const char* name, std::vector<TLVARIANT> args, const char* const* names = nullptr,
                     HRESULT* hr = nullptr) {
        TLVARIANT r{};
        TLEXCEPINFO ex{};
        const HRESULT h = TLClientInvokeByName(obj, name, args.data(), static_cast<uint32_t>(args.size()), names,
                                               &r, &ex);
        if (hr) *hr = h;
        lastDescription = ex.bstrDescription ? std::string(ex.bstrDescription) : "";
        lastScode = ex.scode;
        TLClientFreeString(client, ex.bstrSource);
        TLClientFreeString(client, ex.bstrDescription);
        return h == TL_S_OK ? TakeVariant(r) : "";
    }
    // Opens the virtual instrument and sets a plan (MHz, points).
    void Open(double startMHz = 100, double stepMHz = 10, int16_t points = 51) {
        int16_t sn = 0;
        ASSERT_EQ(obj->lpVtbl->FND(obj, &sn), TL_S_OK);
        ASSERT_EQ(Call("SetFreqPlan", {R8(startMHz), R8(stepMHz), I2(points), I2(0), Str("10000")}), "OK");
    }
    TLClient* client = nullptr;
    TLTambrex* obj = nullptr;
    std::vector<TLBSTR> owned;
    std::string lastDescription;
    int32_t lastScode = 0;
};

TEST_F(Client, TypeTableMatchesTheOperationList) {
    const TLTypeTable* t = TLClientTypeTable(client);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->progId, "Tambrelink.Tambrex");
    EXPECT_EQ(t->interfaceFlags, 0x11d0u);
    EXPECT_EQ(t->classFlags, 0x2u);
    EXPECT_EQ(t->lcid, 0x0409u);
    ASSERT_EQ(t->operationCount, 41);
    // Position, name and parameters of the interface, in order.
    const char* expected[41] = {
        "DLLVer()", "FND()", "FNDSN(SN)", "CloseVNA()", "InsDiag()", "ResetErr()", "InitVar()",
        "SelectKit(FileName,port)", "SelectSigGen()", "SetSigGen(Mode,P1,P2)",
        "SetKit(name,Ksex,Koff,Koff2,CF0,CF1,CF2,CF3,ShortL,OffLoss1,OffLoss2,port,MData,FileName,TData,FileName2)",
        "SelectCal(FileName)", "SetCWmode(f,i,U,T)", "SetFreqPlan(Fstart,Fstep,i,P,ub)", "SetTrig(para)",
        "GetInfo(para)", "SetEnhance(para,k)", "GetData(para,MeasType,Pnt)", "GetMem(para,MeasType,Pnt)",
        "FndPt(Freq,para,MeasType,Func)", "AppMemMath(para,Func)", "SaveToMem(para)", "Measure(para)",
        "SaveCal(FileName)", "LoadCal(FileName)", "MeasCal(caltype,Standard)", "AppCal(caltype)", "SelectP1dB()",
        "SelectAMPM()", "SelectSaveMeas()", "SaveKit(FileName,port)", "SetRef(para,k)",
        "DoP1dBCal(Loss1,Loss2,Ftest)", "DoP1dBMeas()", "DoAMPMCal(Loss1,Loss2,Ftest)", "DoAMPMMeas(Ptest)",
        "SetRXQ()", "SetSysZo(SysZo,ExMatch)", "SetLimits(Segment,para,FreqLow,FreqHigh,min,max)",
        "ZConversion(ZoOld,ZoNew,A11R,A11I,A21R,A21I,A12R,A12I,A22R,A22I)", "TestLimits(para,FreqLow,FreqHigh,MeasType)"};
    for (int i = 0; i < 41; ++i) {
        const TLOperationInfo& op = t->operations[i];
        std::string sig = std::string(op.name) + "(";
        for (int p = 0; p < op.paramCount; ++p) sig += std::string(p ? "," : "") + op.params[p].name;
        sig += ")";
        EXPECT_EQ(sig, expected[i]) << "position " << i;
        EXPECT_EQ(op.dispid, 0x60030000 + i);
    }
    // The window operations have no result, ZConversion's references are in/out.
    EXPECT_EQ(t->operations[29].resultType, TL_P_NONE);
    EXPECT_EQ(t->operations[12].resultType, TL_P_VARIANT);
    EXPECT_EQ(t->operations[39].params[3].type, TL_P_VARIANT_REF);
    EXPECT_EQ(t->operations[39].params[9].type, TL_P_DOUBLE_REF);
}

TEST_F(Client, NamesAreFoundInAnyCaseAndParametersByName) {
    char* names[3] = {const_cast<char*>("getdata"), const_cast<char*>("PNT"), const_cast<char*>("Para")};
    DISPID ids[3];
    ASSERT_EQ(obj->lpVtbl->GetIDsOfNames(obj, nullptr, names, 3, 0x409, ids), TL_S_OK);
    EXPECT_EQ(ids[0], 0x60030011);
    EXPECT_EQ(ids[1], 2);
    EXPECT_EQ(ids[2], 0);
    char* unknown[1] = {const_cast<char*>("NoSuchThing")};
    EXPECT_EQ(obj->lpVtbl->GetIDsOfNames(obj, nullptr, unknown, 1, 0x409, ids), TL_DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], -1);
}

TEST_F(Client, DispatchRulesAndRunTimeErrors) {
    HRESULT hr;
    EXPECT_EQ(Call("DLLVer", {}), "V1.5 Jan 2020");
    // Named arguments in any order give the same answer as positional ones.
    const char* named[3] = {nullptr, "Pnt", "MeasType"};
    const std::string byName = Call("GetData", {Str("s11"), I2(1), Str("real")}, named, &hr);
    EXPECT_EQ(hr, TL_S_OK);
    EXPECT_EQ(byName, Call("GetData", {Str("S11"), Str("REAL"), I2(1)}));
    Call("GetData", {Str("S11")}, nullptr, &hr);
    EXPECT_EQ(hr, TL_DISP_E_BADPARAMCOUNT);
    // A String parameter given a Null cannot be converted: the dispatch layer refuses it.
    TLVARIANT null{};
    null.vt = TL_VT_NULL;
    Call("GetInfo", {null}, nullptr, &hr);
    EXPECT_EQ(hr, TL_DISP_E_TYPEMISMATCH);
    // An untrapped run-time error of the operation: DISP_E_EXCEPTION with the error's details.
    struct Case {
        std::vector<TLVARIANT> args;
        int number;
        const char* description;
    } cases[] = {
        {{Str("abc"), I2(101), I2(0), I2(2)}, 13, "Type mismatch"},
        {{R8(1000), R8(1e12), I2(0), I2(2)}, 6, "Overflow"},
        {{null, I2(101), I2(0), I2(2)}, 94, "Invalid use of Null"},
    };
    for (auto& c : cases) {
        Call("SetCWmode", c.args, nullptr, &hr);
        EXPECT_EQ(hr, TL_DISP_E_EXCEPTION);
        EXPECT_EQ(lastScode, static_cast<int32_t>(0x800A0000u + c.number));
        EXPECT_EQ(lastDescription, c.description);
    }
    // A property get without arguments works, one with arguments is no member.
    DISPID dllVer = 0x60030000, getData = 0x60030011;
    TLVARIANT r0{};
    TLDISPPARAMS none{nullptr, nullptr, 0, 0};
    EXPECT_EQ(obj->lpVtbl->Invoke(obj, dllVer, nullptr, 0x409, TL_DISPATCH_PROPERTYGET, &none, &r0, nullptr, nullptr),
              TL_S_OK);
    EXPECT_EQ(TakeVariant(r0), "V1.5 Jan 2020");
    TLVARIANT three[3] = {I2(1), Str("REAL"), Str("S11")};
    TLDISPPARAMS p3{three, nullptr, 3, 0};
    EXPECT_EQ(obj->lpVtbl->Invoke(obj, getData, nullptr, 0x409, TL_DISPATCH_PROPERTYGET, &p3, &r0, nullptr, nullptr),
              TL_DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(obj->lpVtbl->Invoke(obj, 0x60030029, nullptr, 0x409, TL_DISPATCH_METHOD, &p3, &r0, nullptr, nullptr),
              TL_DISP_E_MEMBERNOTFOUND);
    // Arguments by reference read the caller's variable.
    double pnt = 1;
    TLVARIANT byRef{};
    byRef.vt = TL_VT_R8 | TL_VT_BYREF;
    byRef.u.pdblVal = &pnt;
    EXPECT_EQ(Call("GetData", {Str("S11"), Str("REAL"), byRef}), byName);
    // Through the function table the same error is the HRESULT itself, details from the server.
    TLVARIANT a = Str("abc"), b = I2(101), c = I2(0), d = I2(2), r{};
    EXPECT_EQ(obj->lpVtbl->SetCWmode(obj, &a, &b, &c, &d, &r), static_cast<HRESULT>(0x800A000Du));
    typedef HRESULT (*GetErrorInfo)(TLEXCEPINFO*);
    ASSERT_EQ(reinterpret_cast<GetErrorInfo>(dlsym(RTLD_DEFAULT, "TLGetErrorInfo")), nullptr); // not linked here
}

TEST_F(Client, CoercionsOfArguments) {
    // Numbers to text in the general form; text to a number only when all of it is one.
    struct Case {
        TLVARIANT pnt;
        bool ok;
    } cases[] = {{Str("1"), true}, {Str(" 1 "), true}, {Str("1.5"), true}, {Str("1x"), false},
                 {R8(0.5), true},  {R8(40000), false}};
    for (auto& c : cases) {
        HRESULT hr;
        Call("GetMem", {Str("S11"), Str("REAL"), c.pnt}, nullptr, &hr);
        EXPECT_EQ(hr == TL_S_OK, c.ok);
    }
}

TEST_F(Client, VirtualInstrumentMeasuresTheAttenuator) {
    TLBSTR out = nullptr;
    int16_t sn = 0;
    ASSERT_EQ(obj->lpVtbl->FND(obj, &sn), TL_S_OK);
    ASSERT_GT(sn, 0);
    TLVARIANT start = R8(100), step = R8(10), pts = I2(51), lvl = I2(0), bw = Str("10000");
    ASSERT_EQ(obj->lpVtbl->SetFreqPlan(obj, &start, &step, &pts, &lvl, &bw, &out), TL_S_OK);
    EXPECT_EQ(Take(out), "OK");
    ASSERT_EQ(TLClientVirtualBench(client, "dut thru"), 0);
    EXPECT_EQ(Call("MeasCal", {Str("S21"), Str("THRU")}), "OK");
    EXPECT_EQ(Call("AppCal", {Str("S21")}), "OK");
    ASSERT_EQ(TLClientVirtualBench(client, "dut attenuator 6"), 0);
    EXPECT_EQ(TLClientVirtualBench(client, "dut unknown"), -1);
    EXPECT_EQ(Call("Measure", {Str("S21")}), "OK");
    const std::string data = Call("GetData", {Str("S21"), Str("LOGMAG"), I2(0)});
    std::vector<double> v;
    size_t pos = 0;
    while (pos <= data.size()) {
        const size_t next = data.find(',', pos);
        v.push_back(std::stod(data.substr(pos, next - pos)));
        if (next == std::string::npos) break;
        pos = next + 1;
    }
    ASSERT_EQ(v.size(), 102u);
    for (size_t i = 1; i < v.size(); i += 2) EXPECT_NEAR(v[i], -6.0, 0.1) << "point " << (i + 1) / 2;
    EXPECT_EQ(Call("CloseVNA", {}), "OK");
}

TEST_F(Client, NonFiniteNumbersAreRefused) {
    Open();
    ASSERT_EQ(Call("SetEnhance", {Str("SMOO"), I2(3)}), "OK");
    const std::string plan = Call("GetInfo", {Str("FREQPLAN")});
    const double nan = std::nan(""), inf = HUGE_VAL;
    EXPECT_EQ(Call("SetCWmode", {R8(nan), I2(101), I2(0), I2(2)}), "Invalid Frq parameter");
    EXPECT_EQ(Call("SetCWmode", {R8(1000), I2(101), I2(0), R8(nan)}), "Invalid time parameter");
    EXPECT_EQ(Call("SetCWmode", {R8(1000), I2(101), R8(nan), I2(2)}), "Invalid power parameter");
    EXPECT_EQ(Call("SetEnhance", {Str("SMOO"), R8(nan)}), "Error");
    EXPECT_EQ(Call("SetEnhance", {Str("POWR"), R8(nan)}), "Error");
    EXPECT_EQ(Call("SetEnhance", {Str("POWR"), R8(-inf)}), "Error");
    EXPECT_EQ(Call("SetSigGen", {Str("CW"), R8(1000), R8(nan)}), "Error");
    EXPECT_EQ(Call("SetSigGen", {Str("CW"), R8(nan), I2(0)}), "Error");
    EXPECT_EQ(Call("GetInfo", {Str("FREQPLAN")}), plan);
    EXPECT_EQ(Call("GetInfo", {Str("CWMODE")}), "False");
    EXPECT_EQ(Call("GetInfo", {Str("SMOOSET")}), "3");
    EXPECT_EQ(Call("CloseVNA", {}), "OK");
}

TEST_F(Client, GeneratorLevelIsKeptToOneDecimal) {
    Open();
    EXPECT_EQ(Call("SetSigGen", {Str("CW"), R8(2000), R8(-7.25)}), "OK");
    EXPECT_EQ(Call("GetInfo", {Str("FREQPLAN")}), "100000000,600000000,10000000,51,-7.3");
    EXPECT_EQ(Call("CloseVNA", {}), "OK");
}

TEST_F(Client, P1dBPointsOutsideTheCalibrationAreNotMeasured) {
    Open(1000, 100, 11);
    ASSERT_EQ(TLClientVirtualBench(client, "dut thru"), 0);
    ASSERT_EQ(Call("MeasCal", {Str("S21"), Str("THRU")}), "OK");
    ASSERT_EQ(Call("AppCal", {Str("S21")}), "OK");
    ASSERT_EQ(Call("DoP1dBCal", {I2(0), I2(0), I2(0)}), "OK");
    ASSERT_EQ(Call("SetFreqPlan", {R8(1000), R8(50), I2(21), I2(0), Str("10000")}), "OK");
    EXPECT_EQ(Call("DoP1dBMeas", {}), "No valid cal");
    EXPECT_EQ(Call("CloseVNA", {}), "OK");
}

// The bench's power table is that of its receivers: the bench amplifier's compression point reads
// as the output level it was given, across the band.
TEST_F(Client, TheBenchAmplifierReadsItsOwnCompressionLevel) {
    Open(100, 490, 11); // 100 MHz to 5 GHz
    ASSERT_EQ(TLClientVirtualBench(client, "dut thru"), 0);
    ASSERT_EQ(Call("MeasCal", {Str("S21"), Str("THRU")}), "OK");
    ASSERT_EQ(Call("AppCal", {Str("S21")}), "OK");
    ASSERT_EQ(Call("DoP1dBCal", {I2(0), I2(0), I2(0)}), "OK");
    ASSERT_EQ(TLClientVirtualBench(client, "dut amplifier 15 10 0"), 0);
    const std::string r = Call("DoP1dBMeas", {}); // "<MHz>, <P1dB>, " per point
    std::vector<double> v;
    for (size_t pos = 0; pos < r.size();) {
        const size_t comma = r.find(',', pos);
        if (comma == std::string::npos) break;
        v.push_back(std::stod(r.substr(pos, comma - pos)));
        pos = comma + 1;
    }
    ASSERT_EQ(v.size(), 22u) << r;
    for (size_t i = 1; i < v.size(); i += 2) EXPECT_NEAR(v[i], 10, 0.15) << v[i - 1] << " MHz";
    EXPECT_EQ(Call("CloseVNA", {}), "OK");
}

TEST_F(Client, ReadOutAndReferencePlaneBeforeAnyOpen) {
    EXPECT_EQ(Call("GetData", {Str("S11"), Str("REAL"), I2(0)}), "Error");
    EXPECT_EQ(Call("GetData", {Str("S11"), Str("REAL"), I2(-3)}), "Error");
    EXPECT_EQ(Call("SetRef", {Str("S11"), R8(0.05)}), "0");
}

TEST_F(Client, ReflectionReferencePlanesAreHeldInDoublePrecision) {
    int16_t sn = 0;
    ASSERT_EQ(obj->lpVtbl->FND(obj, &sn), TL_S_OK);
    ASSERT_EQ(Call("SetEnhance", {Str("EFFD"), I2(2)}), "OK");
    ASSERT_EQ(Call("SetRef", {Str("S22"), R8(0.05)}), "0");
    EXPECT_EQ(Call("SetRef", {Str("S22"), Str("?")}), "0.0500000007450581"); // the single 0.05
    EXPECT_EQ(Call("CloseVNA", {}), "OK");
}

TEST_F(Client, CWModeToASilentInstrumentLeavesThePlanInForce) {
    Open();
    const std::string plan = Call("GetInfo", {Str("FREQPLAN")});
    ASSERT_EQ(TLClientVirtualBench(client, "silent on"), 0);
    EXPECT_EQ(Call("SetCWmode", {R8(1000), I2(11), I2(-5), I2(2)}), "No Response");
    ASSERT_EQ(TLClientVirtualBench(client, "silent off"), 0);
    EXPECT_EQ(Call("GetInfo", {Str("FREQPLAN")}), plan);
    EXPECT_EQ(Call("GetInfo", {Str("CWMODE")}), "False");
    // The silent alive check's open by the model name left the link closed.
    EXPECT_EQ(Call("CloseVNA", {}), "Close Failed");
}

// A one-port calibration through the dispatch interface: an ideal kit defined by SetKit, each
// standard connected on the bench, then a known reflection measured back.
TEST_F(Client, ReflectionCalibrationThroughDispatch) {
    int16_t sn = 0;
    ASSERT_EQ(obj->lpVtbl->FND(obj, &sn), TL_S_OK);
    EXPECT_EQ(Call("SetFreqPlan", {R8(100), R8(10), I2(51), I2(0), Str("10000")}), "OK");
    EXPECT_EQ(Call("SetKit", {Str("ideal"), Str("Male"), R8(0), R8(0), R8(0), R8(0), R8(0), R8(0), R8(0), R8(0),
                              R8(0), I2(1), Str("False"), Str(""), Str("False"), Str("")}),
              "OK");
    for (const char* step : {"open", "short", "load"}) {
        ASSERT_EQ(TLClientVirtualBench(client, (std::string("connect ") + step + " load").c_str()), 0);
        EXPECT_EQ(Call("MeasCal", {Str("S11"), Str(step)}), "OK") << step;
    }
    EXPECT_EQ(Call("AppCal", {Str("s11")}), "OK");
    EXPECT_EQ(Call("GetInfo", {Str("CALTYPE")}).empty(), false);
    ASSERT_EQ(TLClientVirtualBench(client, "connect short open"), 0);
    EXPECT_EQ(Call("Measure", {Str("S11")}), "OK");
    for (int pnt : {1, 26, 51}) {
        const std::string re = Call("GetData", {Str("S11"), Str("REAL"), I2(pnt)});
        EXPECT_NEAR(std::stod(re.substr(re.find(',') + 1)), -1, 1e-3) << pnt;
    }
    EXPECT_EQ(Call("CloseVNA", {}), "OK");
}

// ---- Every calibration type through dispatch, with a C host at the bench ----

// What the host does at each box: the prompted standard connected on the bench, the unknown
// thru's delay estimate kept (Yes); anything else is noted.
struct CalHost {
    TLClient* client = nullptr;
    std::vector<std::string> connected, unexpected;
    double estimateMm = 0;
};

int32_t CalHostBox(void* ctx, const char* text, const char*, int32_t, int32_t) {
    auto* h = static_cast<CalHost*>(ctx);
    const std::string t = text;
    static const std::pair<const char*, const char*> kPrompts[] = {
        {"Matched Load on Port 1 / Short on Port 2", "connect load short"},
        {"Matched Load on Port 2 / Short on Port 1", "connect short load"},
        {"Short on Port 1 / Open on Port 2", "connect short open"},
        {"Open on Port 1 / Short on Port 2", "connect open short"},
        {"Matched Load on Ports 1 & 2", "connect load load"},
        {"Matched Load on Port 1", "connect load load"},
        {"Short Circuit on Ports 1 and 2", "connect short short"},
        {"Short Circuit on Port 1", "connect short load"},
        {"Open Circuit on Ports 1 and 2", "connect open open"},
        {"Open Circuit on Port 1", "connect open load"},
        {"Short on Port 1, Open on Port 2", "connect short open"},
        {"Terminate Ports 1 & 2", "connect load load"},
        {"Termination or DUT", "connect load load"},
        {"Connect through using Through Standard", "connect thru"},
        {"Connect Through", "connect thru"}, // flush
    };
    const char* command = t == "Connect through" ? "connect line 30" : nullptr; // the unknown thru
    for (const auto& [prefix, c] : kPrompts)
        if (!command && t.rfind(prefix, 0) == 0) command = c;
    if (command) {
        h->connected.push_back(command);
        if (TLClientVirtualBench(h->client, command) != 0) h->unexpected.push_back("bench refused: " + t);
        return 0; // OK
    }
    const std::string estimate = "The estimated unknown through equvalent free space length is = ";
    if (t.rfind(estimate, 0) == 0) {
        h->estimateMm = std::atof(t.c_str() + estimate.size());
        return 0; // Yes: the estimate is kept
    }
    h->unexpected.push_back(t);
    return 0;
}

// Standard data files of the kits: a load (port 1 or 2) and a defined thru, on the kit grid.
std::string LoadFile(const std::string& dir, int port) {
    const std::string path = dir + "/load" + std::to_string(port) + ".dat";
    FILE* f = std::fopen(path.c_str(), "w");
    for (int k = 0; k < 201; ++k) {
        const double mhz = 0.3 + 30.0 * k, x = mhz / 6000;
        const std::complex<double> g = port == 1 ? std::polar(0.02 + 0.01 * x, 0.4 - 2.5 * x)
                                                 : std::polar(0.03 - 0.01 * x, -0.8 + 1.7 * x);
        std::fprintf(f, "%.4f, %.9f, %.9f\n", mhz, g.real(), g.imag());
    }
    std::fclose(f);
    return path;
}

std::string ThruFile(const std::string& dir) {
    const std::string path = dir + "/thru.dat";
    FILE* f = std::fopen(path.c_str(), "w");
    for (int k = 0; k < 201; ++k) {
        const double mhz = 0.3 + 30.0 * k, w = 2 * M_PI * mhz * 1e6;
        const std::complex<double> s11 = std::polar(0.03, 0.5 - w * 40e-12), t = std::polar(0.985, -w * 70e-12),
                                   s22 = std::polar(0.025, -0.7 - w * 30e-12);
        std::fprintf(f, "%.4f %.9f %.9f %.9f %.9f %.9f %.9f %.9f %.9f\n", mhz, s11.real(), s11.imag(), t.real(),
                     t.imag(), t.real(), t.imag(), s22.real(), s22.imag());
    }
    std::fclose(f);
    return path;
}

// The bench's mismatched attenuator as its maker specifies it.
std::array<std::complex<double>, 4> MismatchedAttenuator(double lossDb, double hz) {
    const double w = 2 * M_PI * hz;
    const std::complex<double> t = std::pow(10.0, -lossDb / 20) * std::polar(1.0, -w * 100e-12);
    return {std::polar(0.12, -w * 60e-12), t, t, std::polar(0.09, 0.5 - w * 80e-12)}; // S11 S21 S12 S22
}

// Each type calibrated on its own client thread (a fresh library state): non-ideal kits defined by
// SetKit, every standard measured as the host connects it, AppCal, then a device measured and read
// back corrected. 51 points from 100 MHz to 6 GHz at 10 kHz bandwidth.
TEST_F(Client, EveryCalibrationTypeThroughDispatchWithACHost) {
    const std::string dir = std::string(std::getenv("TAMBREL_DOCS_DIR")) + "/bench";
    std::filesystem::create_directories(dir);
    const std::string load1 = LoadFile(dir, 1), load2 = LoadFile(dir, 2), thru = ThruFile(dir);
    struct Type {
        const char* type;
        std::vector<const char*> standards;
        const char* device;  // bench command of the device measured afterwards
        double lossDb;       // its loss
        const char* measure; // Measure's parameter
        std::vector<int> checked; // S11, S21, S12, S22 as 0 to 3
        double tol;
        bool oneKit; // the non-insertable types use the port 1 kit's standards on both ports
    };
    // A one-port calibration sees the device through its far end: a 30 dB attenuator makes that
    // negligible. The response type cannot remove the source and load match interaction (|ES EL|
    // about 5e-3 here) and is checked on a matched attenuator to that accuracy; the enhanced one's
    // S11 of a two-port still holds the instrument's load match: its S21 only. The 12-term types
    // keep a few 1e-4 above 2 GHz where the high-band paths meet the switch terms.
    const Type types[] = {
        {"S11", {"OPEN", "SHORT", "LOAD"}, "dut mismatched-attenuator 30", 30, "S11", {0}, 1e-3, false},
        {"S21", {"THRU", "ISOLATION"}, "dut attenuator 6", 6, "S21", {1}, 1e-2, false},
        {"S11+S21", {"OPEN", "SHORT", "LOAD", "ISOLATION", "THRU"}, "dut attenuator 6", 6, "S11+S21", {1}, 1e-3,
         false},
        {"ALL", {"OPEN", "SHORT", "LOAD", "ISOLATION0", "THRU"}, "dut mismatched-attenuator 6", 6, "All",
         {0, 1, 2, 3}, 1e-3, false},
        {"ALLUT", {"SHORTP1OPENP2", "OPENP1SHORTP2", "LOADP1SHORTP2", "LOADP2SHORTP1", "THRU"},
         "dut mismatched-attenuator 6", 6, "All", {0, 1, 2, 3}, 1e-3, true},
        {"ALLN", {"SHORTP1OPENP2", "OPENP1SHORTP2", "LOADP1SHORTP2", "LOADP2SHORTP1", "THRU"},
         "dut mismatched-attenuator 6", 6, "All", {0, 1, 2, 3}, 1e-3, true},
    };
    for (const Type& ty : types) {
        std::thread([&] {
            TLTambrex* mine = nullptr;
            ASSERT_EQ(TLClientCreate(client, &mine), TL_S_OK);
            auto call = [&](const char* name, std::vector<TLVARIANT> args) {
                TLVARIANT r{};
                TLEXCEPINFO ex{};
                const HRESULT h = TLClientInvokeByName(mine, name, args.data(), static_cast<uint32_t>(args.size()),
                                                       nullptr, &r, &ex);
                TLClientFreeString(client, ex.bstrSource);
                TLClientFreeString(client, ex.bstrDescription);
                return h == TL_S_OK ? TakeVariant(r) : "HRESULT " + std::to_string(h);
            };
            int16_t sn = 0;
            ASSERT_EQ(mine->lpVtbl->FND(mine, &sn), TL_S_OK);
            ASSERT_EQ(call("SetFreqPlan", {R8(100), R8(118), I2(51), I2(0), Str("10000")}), "OK") << ty.type;
            // Two different kits of real standards with load data; the port 1 kit carries the
            // thru for the defined-thru type.
            const bool definedThru = std::string(ty.type) == "ALLN";
            ASSERT_EQ(call("SetKit", {Str("kit A"), Str("Male"), R8(5.1), R8(4.3), R8(49.4e-15), R8(-310e-27),
                                      R8(23e-36), R8(-0.16e-45), R8(2.1), R8(0), R8(0), I2(1), Str("True"),
                                      Str(load1.c_str()), Str(definedThru ? "True" : "False"),
                                      Str(thru.c_str())}),
                      "OK");
            if (ty.oneKit)
                ASSERT_EQ(call("SetKit", {Str("kit A"), Str("Male"), R8(5.1), R8(4.3), R8(49.4e-15), R8(-310e-27),
                                          R8(23e-36), R8(-0.16e-45), R8(2.1), R8(0), R8(0), I2(2), Str("True"),
                                          Str(load1.c_str()), Str("False"), Str("")}),
                          "OK");
            else
                ASSERT_EQ(call("SetKit", {Str("kit B"), Str("Female"), R8(7.8), R8(6.2), R8(62e-15), R8(120e-27),
                                          R8(-8e-36), R8(0.4e-45), R8(-3.5), R8(0), R8(0), I2(2), Str("True"),
                                          Str(load2.c_str()), Str("False"), Str("")}),
                          "OK");
            CalHost host;
            host.client = client;
            TambrelinkUiHost ui{};
            ui.context = &host;
            ui.MessageBox = CalHostBox;
            TLClientSetUiHost(client, &ui);
            for (const char* standard : ty.standards)
                EXPECT_EQ(call("MeasCal", {Str(ty.type), Str(standard)}), "OK") << ty.type << " " << standard;
            EXPECT_EQ(call("AppCal", {Str(ty.type)}), "OK") << ty.type;
            TLClientSetUiHost(client, nullptr);
            EXPECT_TRUE(host.unexpected.empty()) << ty.type << ": " << host.unexpected.front();
            EXPECT_GE(host.connected.size(), ty.standards.size()) << ty.type;
            if (std::string(ty.type) == "ALLUT") {
                EXPECT_NEAR(host.estimateMm, 30, 1) << "the air line's length";
            }

            ASSERT_EQ(TLClientVirtualBench(client, ty.device), 0);
            EXPECT_EQ(call("Measure", {Str(ty.measure)}), "OK") << ty.type;
            static const char* kNames[] = {"S11", "S21", "S12", "S22"};
            for (int p : ty.checked) {
                const std::string re = call("GetData", {Str(kNames[p]), Str("REAL"), I2(0)});
                const std::string im = call("GetData", {Str(kNames[p]), Str("IMAG"), I2(0)});
                double worst = 0, worstHz = 0;
                size_t a = 0, b = 0;
                for (int k = 0; k < 51; ++k) {
                    char* end = nullptr;
                    const double hz = std::strtod(re.c_str() + a, &end);
                    const double x = std::strtod(end + 1, &end);
                    a = static_cast<size_t>(end - re.c_str()) + 1;
                    std::strtod(im.c_str() + b, &end);
                    const double y = std::strtod(end + 1, &end);
                    b = static_cast<size_t>(end - im.c_str()) + 1;
                    const std::complex<double> want = ty.device == std::string("dut attenuator 6")
                                                          ? (p == 1 || p == 2 ? std::pow(10.0, -6.0 / 20) : 0.0)
                                                          : MismatchedAttenuator(ty.lossDb, hz)[p];
                    const double e = std::abs(std::complex<double>(x, y) - want);
                    if (e > worst) worst = e, worstHz = hz;
                }
                EXPECT_LT(worst, ty.tol) << ty.type << " " << kNames[p] << " worst at " << worstHz / 1e6 << " MHz";
            }
            mine->lpVtbl->Release(mine);
        }).join();
    }
}

TEST_F(Client, ThreadsHaveTheirOwnStateAndObjectsTheirThread) {
    int16_t sn = 0;
    ASSERT_EQ(obj->lpVtbl->FND(obj, &sn), TL_S_OK);
    // A second object of the same thread shares the connection.
    TLTambrex* second = nullptr;
    ASSERT_EQ(TLClientCreate(client, &second), TL_S_OK);
    TLBSTR info = nullptr;
    TLBSTR key = TLClientAllocString(client, "AVERSET");
    ASSERT_EQ(second->lpVtbl->GetInfo(second, key, &info), TL_S_OK);
    EXPECT_EQ(Take(info), "1");
    HRESULT wrong = 0;
    std::string otherAnswer;
    std::thread t([&] {
        // This thread's own object sees an unopened state; the first thread's object refuses.
        TLTambrex* mine = nullptr;
        ASSERT_EQ(TLClientCreate(client, &mine), TL_S_OK);
        TLBSTR r = nullptr;
        ASSERT_EQ(mine->lpVtbl->GetInfo(mine, key, &r), TL_S_OK);
        otherAnswer = r ? std::string(r) : "";
        TLClientFreeString(client, r);
        TLBSTR r2 = nullptr;
        wrong = obj->lpVtbl->GetInfo(obj, key, &r2);
        mine->lpVtbl->Release(mine);
    });
    t.join();
    EXPECT_EQ(otherAnswer, "0");
    EXPECT_EQ(wrong, TL_RPC_E_WRONG_THREAD);
    TLClientFreeString(client, key);
    // The server stays while an object lives.
    TLClient* probe = nullptr;
    ASSERT_EQ(TLClientOpen("Tambrelink.Tambrex", &probe), TL_S_OK);
    EXPECT_EQ(TLClientClose(probe), TL_S_FALSE);
    second->lpVtbl->Release(second);
    obj->lpVtbl->Release(obj);
    obj = nullptr;
    EXPECT_EQ(TLClientClose(probe), TL_S_OK);
}

// The result of Invoke is output only: whatever the caller's variable held is never freed.
TEST_F(Client, InvokeNeverFreesTheCallersResultVariable) {
    DISPID dllVer = 0x60030000;
    TLDISPPARAMS none{nullptr, nullptr, 0, 0};
    // Uninitialised: a string pointer that points nowhere.
    TLVARIANT garbage;
    std::memset(&garbage, 0xA5, sizeof garbage);
    garbage.vt = TL_VT_BSTR;
    ASSERT_EQ(obj->lpVtbl->Invoke(obj, dllVer, nullptr, 0x409, TL_DISPATCH_METHOD, &none, &garbage, nullptr, nullptr),
              TL_S_OK);
    EXPECT_EQ(TakeVariant(garbage), "V1.5 Jan 2020");
    // Reused after the client freed its string: freeing it again would corrupt the heap.
    TLVARIANT reused{};
    ASSERT_EQ(obj->lpVtbl->Invoke(obj, dllVer, nullptr, 0x409, TL_DISPATCH_METHOD, &none, &reused, nullptr, nullptr),
              TL_S_OK);
    TLClientFreeString(client, reused.u.bstrVal); // vt still says BSTR
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(obj->lpVtbl->Invoke(obj, dllVer, nullptr, 0x409, TL_DISPATCH_METHOD, &none, &reused, nullptr,
                                      nullptr),
                  TL_S_OK);
        ASSERT_EQ(std::string(reused.u.bstrVal), "V1.5 Jan 2020");
        TLClientFreeString(client, reused.u.bstrVal);
    }
}

// Each failing call leaves its own error details, or none: never an earlier call's.
TEST_F(Client, ErrorDetailsBelongToTheLastCall) {
    TLEXCEPINFO info{};
    TLVARIANT a = Str("abc"), b = I2(101), c = I2(0), d = I2(2), r{};
    ASSERT_EQ(obj->lpVtbl->SetCWmode(obj, &a, &b, &c, &d, &r), static_cast<HRESULT>(0x800A000Du));
    ASSERT_EQ(TLClientGetErrorInfo(client, &info), TL_S_OK);
    EXPECT_EQ(std::string(info.bstrDescription), "Type mismatch");
    TLClientFreeString(client, info.bstrSource);
    TLClientFreeString(client, info.bstrDescription);
    // Refused for its null result pointer before it runs: no details, not the previous call's.
    EXPECT_EQ(obj->lpVtbl->SetCWmode(obj, &a, &b, &c, &d, nullptr), TL_E_POINTER);
    EXPECT_EQ(TLClientGetErrorInfo(client, &info), TL_S_FALSE);
    ASSERT_EQ(obj->lpVtbl->SetCWmode(obj, &a, &b, &c, &d, &r), static_cast<HRESULT>(0x800A000Du));
    HRESULT hr;
    Call("GetData", {Str("S11")}, nullptr, &hr); // a dispatch call refused for its argument count
    EXPECT_EQ(hr, TL_DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(TLClientGetErrorInfo(client, &info), TL_S_FALSE);
}

// Texts that are no representable number, names with a NUL, conversions that overflow, and the
// link after CloseVNA, as a client sees them.
TEST_F(Client, CarelessArgumentsGetTheOperationsFailureAnswers) {
    int16_t sn = 0;
    ASSERT_EQ(obj->lpVtbl->FND(obj, &sn), TL_S_OK);
    const std::string huge = "1" + std::string(400, '0');
    EXPECT_EQ(Call("SetLimits", {I2(1), Str("S21"), Str(huge.c_str()), R8(200), R8(-3), R8(3)}), "Error");
    EXPECT_EQ(Call("SetLimits", {I2(1), Str("S21"), Str("?"), R8(0), R8(0), R8(0)}), "0,0,0,0");
    HRESULT hr;
    Call("SetCWmode", {Str(huge.c_str()), I2(101), I2(0), I2(2)}, nullptr, &hr);
    EXPECT_EQ(hr, TL_DISP_E_EXCEPTION);
    EXPECT_EQ(lastDescription, "Overflow");
    EXPECT_EQ(Call("ZConversion", {R8(50), R8(75), R8(1e308), R8(1e308), R8(1e308), R8(1e308), R8(1e308),
                                   R8(1e308), R8(1e308), R8(1e308)}),
              "Error");
    // A name with a NUL: refused, and neither the cut name nor the rest is written.
    namespace fs = std::filesystem;
    const fs::path docs = std::getenv("TAMBREL_DOCS_DIR");
    fs::create_directories(docs);
    fs::remove(docs / "nul1.cal"); // the folder outlives test runs
    const std::string name = (docs / "nul1.cal").string() + std::string(1, '\0') + "/../../escape.cal";
    TLVARIANT v{};
    v.vt = TL_VT_BSTR;
    v.u.bstrVal = TLClientAllocStringLen(client, name.data(), static_cast<uint32_t>(name.size()));
    owned.push_back(v.u.bstrVal);
    EXPECT_EQ(Call("SaveCal", {v}), "Error reading data");
    EXPECT_FALSE(fs::exists(docs / "nul1.cal"));
    EXPECT_FALSE(fs::exists(docs.parent_path().parent_path() / "escape.cal"));
    // After CloseVNA the link recovers whole: plans load and the status is read, not an ack.
    EXPECT_EQ(Call("CloseVNA", {}), "OK");
    EXPECT_EQ(Call("SetFreqPlan", {R8(100), R8(10), I2(51), I2(0), I2(10000)}), "OK");
    EXPECT_EQ(Call("GetInfo", {Str("STAT")}), "R");
}

// A host whose box tries to call the library again.
struct Nested {
    TLTambrex* obj;
    HRESULT inner = 0;
    int boxes = 0;
};

int32_t NestedBox(void* ctx, const char*, const char*, int32_t, int32_t) {
    auto* n = static_cast<Nested*>(ctx);
    ++n->boxes;
    TLBSTR r = nullptr;
    n->inner = n->obj->lpVtbl->DLLVer(n->obj, &r);
    return 0;
}

TEST_F(Client, CallsFromInsideAHostCallbackAreRejected) {
    int16_t sn = 0;
    ASSERT_EQ(obj->lpVtbl->FND(obj, &sn), TL_S_OK);
    EXPECT_EQ(Call("SetFreqPlan", {R8(100), R8(10), I2(51), I2(0), I2(10000)}), "OK");
    EXPECT_EQ(Call("MeasCal", {Str("S21"), Str("THRU")}), "OK");
    EXPECT_EQ(Call("AppCal", {Str("S21")}), "OK");
    Nested n{obj};
    TambrelinkUiHost host{};
    host.context = &n;
    host.MessageBox = NestedBox;
    TLClientSetUiHost(client, &host);
    // A plan starting below the calibration's span shows its notice box.
    EXPECT_EQ(Call("SetFreqPlan", {R8(50), R8(10), I2(51), I2(0), I2(10000)}), "OK");
    EXPECT_EQ(n.boxes, 1);
    EXPECT_EQ(n.inner, TL_RPC_E_CALL_REJECTED);
    TLClientSetUiHost(client, nullptr);
    // Outside the callback the same call works again.
    EXPECT_EQ(Call("DLLVer", {}), "V1.5 Jan 2020");
}

// Whether the file at path is mapped into this process.
bool Mapped(const std::string& path) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.ends_with(" " + path)) return true;
    return false;
}

// The unload steps a client takes, in a child process over a copy of the library that nothing else
// holds. `loadHere`: this thread loads it (as most clients do) and still runs at the close; otherwise
// a thread loads it and ends first. Another thread creates an object, calls DLLVer (or nothing),
// releases it and keeps running while the library is closed. The number of the first step that
// fails, 0 when all pass.
int UnloadSteps(const std::string& lib, bool loadHere, bool call) {
    void* h = nullptr;
    if (loadHere) h = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
    else std::thread([&] { h = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL); }).join();
    if (!h) return 1;
    const auto getClassObject =
        reinterpret_cast<HRESULT (*)(const TLGUID*, const TLGUID*, void**)>(dlsym(h, "DllGetClassObject"));
    const auto canUnload = reinterpret_cast<HRESULT (*)()>(dlsym(h, "DllCanUnloadNow"));
    const auto freeString = reinterpret_cast<void (*)(TLBSTR)>(dlsym(h, "TLSysFreeString"));
    const auto* table = static_cast<const TLTypeTable*>(dlsym(h, "TambrelinkTypeTable"));
    if (!getClassObject || !canUnload || !freeString || !table) return 2;
    std::promise<bool> released;
    std::promise<void> end;
    std::thread t([&] {
        const TLGUID factoryId = {0x00000001, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
        TLIClassFactory* factory = nullptr;
        TLTambrex* obj = nullptr;
        bool ok = getClassObject(&table->classId, &factoryId, reinterpret_cast<void**>(&factory)) == TL_S_OK &&
                  factory->lpVtbl->CreateInstance(factory, nullptr, &table->interfaceId,
                                                  reinterpret_cast<void**>(&obj)) == TL_S_OK;
        if (ok && call) {
            TLBSTR version = nullptr;
            ok = obj->lpVtbl->DLLVer(obj, &version) == TL_S_OK;
            freeString(version);
        }
        if (obj) obj->lpVtbl->Release(obj);
        if (factory) factory->lpVtbl->Release(factory);
        released.set_value(ok);
        end.get_future().wait();
    });
    const bool made = released.get_future().get();
    const HRESULT answer = canUnload();
    dlclose(h);
    const bool kept = Mapped(lib);
    end.set_value();
    t.join();
    if (!made) return 3;
    if (answer != TL_S_OK) return 4;
    if (!kept) return 5;
    // The library's code has acted as the using thread ended; the C library removes the library at
    // the next close that brings its count to zero, unless the loading thread still runs (here).
    if (!Mapped(lib)) return 6;
    void* again = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!again) return 7;
    dlclose(again);
    return Mapped(lib) == loadHere ? 0 : 8;
}

// DllCanUnloadNow answers for objects and locks, but dlclose unloads the library only once no thread
// that has loaded it, made an object or called it still runs: the library's code acts when each
// such thread ends (or the process ends from it), and the C library keeps it loaded for that.
TEST(Unload, ThreadsThatLoadedOrUsedTheLibraryKeepItLoadedUntilTheyEnd) {
    namespace fs = std::filesystem;
    const auto ini = tam::com::ParseIni(tam::com::ReadWholeFile(tam::com::RegistryPath()));
    const std::string clsid = tam::com::IniValue(ini, "Tambrelink.Tambrex", "CLSID");
    const fs::path registered = tam::com::IniValue(ini, "CLSID\\" + clsid, "InprocServer32");
    ASSERT_TRUE(fs::exists(registered)) << registered;
    const tam::test::ScratchFolder scratch("unload"); // removed however the test ends
    const fs::path& dir = scratch.path();
    const fs::path copy = dir / registered.filename();
    fs::copy_file(registered, copy, fs::copy_options::overwrite_existing);
    for (bool loadHere : {true, false}) {
        for (bool call : {true, false}) {
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) _exit(UnloadSteps(copy.string(), loadHere, call));
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0) << (loadHere ? "loaded here, " : "loaded by a thread that ended, ")
                                              << (call ? "after DLLVer" : "without a call") << ": the failing step";
        }
    }
}

} // namespace
