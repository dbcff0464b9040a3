// Tambrex through its ABI only: the server is found in the registry file and loaded by the client
// helper; nothing of it is linked here.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/client/tl_client.h"

namespace {

// The registry, documents folder and instrument of the test run ("NAME=value|..." from the build).
const bool kEnvironmentSet = [] {
    std::string env = TAMBRELINK_TEST_ENV;
    size_t pos = 0;
    while (pos < env.size()) {
        size_t end = env.find('|', pos);
        if (end == std::string::npos) end = env.size();
        const std::string item = env.substr(pos, end - pos);
        const size_t eq = item.find('=');
        if (eq != std::string::npos) setenv(item.substr(0, eq).c_str(), item.substr(eq + 1).c_str(), 1);
        pos = end + 1;
    }
    return true;
}();

// One loaded server and one object, released and unloaded at the end.
class Client : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(TLClientOpen("Tambrelink.Tambrex", &client), TL_S_OK);
        ASSERT_EQ(TLClientCreate(client, &obj), TL_S_OK);
    }
    void TearDown() override {
        if (obj) obj->lpVtbl->Release(obj);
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
    static TLVARIANT I2(int16_t i) {
        TLVARIANT v{};
        v.vt = TL_VT_I2;
        v.u.iVal = i;
        return v;
    }
    static TLVARIANT R8(double d) {
        TLVARIANT v{};
        v.vt = TL_VT_R8;
        v.u.dblVal = d;
        return v;
    }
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
    ~Client() override {
        for (TLBSTR b : owned)
            if (client) TLClientFreeString(client, b);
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

} // namespace
