/*
 * Binds each automation operation to one row of kOperations: its position, dispatch id, name,
 * parameter list and result type, plus a handler that unpacks the argument span into a call on
 * Tambrex. A row's position equals its index, and its dispatch id is TL_DISPID_BASE plus that
 * position. Name and parameter lookups scan this table without regard to letter case.
 * CoerceArgument turns an incoming variant into a parameter's declared type. OperationInfos copies
 * the info halves into the array that the exported C type table points at, so every view of the
 * interface keeps one order.
 */
#include "automation/core/operations.h"

#include <cstring>

#include "model/textfmt.h"

namespace tam::automation {

namespace {

// Each helper dereferences the argument pointer it is given. Handlers index the span without
// bounds checks, so the caller must supply at least as many arguments as the row's parameter
// count.
std::string Str(const TLVARIANT* v) { return com::VarText(*v); }
int16_t Int(const TLVARIANT* v) { return com::VarInt(*v); }
double Dbl(const TLVARIANT* v) { return com::VarDouble(*v); }
com::Variant Text(const std::string& t) { return com::Variant::Text(t); }

// Each parameter array lists names and types in call order. Its length must match the count in its
// row, since FindParameter reads that many entries and the handler indexes arguments by the same
// positions.
constexpr TLParamInfo kParamsFNDSN[] = {{"SN", TL_P_STRING}};
constexpr TLParamInfo kParamsSelectKit[] = {{"FileName", TL_P_STRING}, {"port", TL_P_INTEGER}};
constexpr TLParamInfo kParamsSetSigGen[] = {{"Mode", TL_P_VARIANT}, {"P1", TL_P_VARIANT}, {"P2", TL_P_VARIANT}};
// Sixteen entries, matching the count 16 in the SetKit row and the handler's indices 0 to 15.
constexpr TLParamInfo kParamsSetKit[] = {{"name", TL_P_STRING}, {"Ksex", TL_P_STRING}, {"Koff", TL_P_VARIANT}, {"Koff2", TL_P_VARIANT}, {"CF0", TL_P_VARIANT}, {"CF1", TL_P_VARIANT}, {"CF2", TL_P_VARIANT}, {"CF3", TL_P_VARIANT}, {"ShortL", TL_P_VARIANT}, {"OffLoss1", TL_P_VARIANT}, {"OffLoss2", TL_P_VARIANT}, {"port", TL_P_INTEGER}, {"MData", TL_P_STRING}, {"FileName", TL_P_STRING}, {"TData", TL_P_STRING}, {"FileName2", TL_P_STRING}};
constexpr TLParamInfo kParamsSelectCal[] = {{"FileName", TL_P_STRING}};
constexpr TLParamInfo kParamsSetCWmode[] = {{"f", TL_P_VARIANT}, {"i", TL_P_VARIANT}, {"U", TL_P_VARIANT}, {"T", TL_P_VARIANT}};
constexpr TLParamInfo kParamsSetFreqPlan[] = {{"Fstart", TL_P_VARIANT}, {"Fstep", TL_P_VARIANT}, {"i", TL_P_VARIANT}, {"P", TL_P_VARIANT}, {"ub", TL_P_VARIANT}};
constexpr TLParamInfo kParamsSetTrig[] = {{"para", TL_P_STRING}};
constexpr TLParamInfo kParamsGetInfo[] = {{"para", TL_P_STRING}};
constexpr TLParamInfo kParamsSetEnhance[] = {{"para", TL_P_VARIANT}, {"k", TL_P_VARIANT}};
constexpr TLParamInfo kParamsGetData[] = {{"para", TL_P_VARIANT}, {"MeasType", TL_P_VARIANT}, {"Pnt", TL_P_VARIANT}};
constexpr TLParamInfo kParamsGetMem[] = {{"para", TL_P_VARIANT}, {"MeasType", TL_P_VARIANT}, {"Pnt", TL_P_VARIANT}};
constexpr TLParamInfo kParamsFndPt[] = {{"Freq", TL_P_VARIANT}, {"para", TL_P_VARIANT}, {"MeasType", TL_P_VARIANT}, {"Func", TL_P_VARIANT}};
constexpr TLParamInfo kParamsAppMemMath[] = {{"para", TL_P_VARIANT}, {"Func", TL_P_VARIANT}};
constexpr TLParamInfo kParamsSaveToMem[] = {{"para", TL_P_VARIANT}};
constexpr TLParamInfo kParamsMeasure[] = {{"para", TL_P_VARIANT}};
constexpr TLParamInfo kParamsSaveCal[] = {{"FileName", TL_P_VARIANT}};
constexpr TLParamInfo kParamsLoadCal[] = {{"FileName", TL_P_VARIANT}};
constexpr TLParamInfo kParamsMeasCal[] = {{"caltype", TL_P_STRING}, {"Standard", TL_P_STRING}};
constexpr TLParamInfo kParamsAppCal[] = {{"caltype", TL_P_STRING}};
constexpr TLParamInfo kParamsSaveKit[] = {{"FileName", TL_P_VARIANT}, {"port", TL_P_INTEGER}};
constexpr TLParamInfo kParamsSetRef[] = {{"para", TL_P_VARIANT}, {"k", TL_P_VARIANT}};
constexpr TLParamInfo kParamsDoP1dBCal[] = {{"Loss1", TL_P_VARIANT}, {"Loss2", TL_P_VARIANT}, {"Ftest", TL_P_VARIANT}};
constexpr TLParamInfo kParamsDoAMPMCal[] = {{"Loss1", TL_P_VARIANT}, {"Loss2", TL_P_VARIANT}, {"Ftest", TL_P_VARIANT}};
constexpr TLParamInfo kParamsDoAMPMMeas[] = {{"Ptest", TL_P_VARIANT}};
constexpr TLParamInfo kParamsSetSysZo[] = {{"SysZo", TL_P_INTEGER}, {"ExMatch", TL_P_VARIANT}};
constexpr TLParamInfo kParamsSetLimits[] = {{"Segment", TL_P_INTEGER}, {"para", TL_P_STRING}, {"FreqLow", TL_P_VARIANT}, {"FreqHigh", TL_P_VARIANT}, {"min", TL_P_VARIANT}, {"max", TL_P_VARIANT}};
// Ten entries, matching the ZConversion row's count and the handler's indices 0 to 9.
constexpr TLParamInfo kParamsZConversion[] = {{"ZoOld", TL_P_VARIANT}, {"ZoNew", TL_P_VARIANT}, {"A11R", TL_P_VARIANT}, {"A11I", TL_P_VARIANT_REF}, {"A21R", TL_P_VARIANT_REF}, {"A21I", TL_P_VARIANT_REF}, {"A12R", TL_P_VARIANT_REF}, {"A12I", TL_P_DOUBLE_REF}, {"A22R", TL_P_DOUBLE_REF}, {"A22I", TL_P_DOUBLE_REF}};
constexpr TLParamInfo kParamsTestLimits[] = {{"para", TL_P_STRING}, {"FreqLow", TL_P_VARIANT}, {"FreqHigh", TL_P_VARIANT}, {"MeasType", TL_P_VARIANT}};

// Position, name, parameters, result, handler; in interface order.
const Operation kOperations[kOperationCount] = {
    {{0, TL_DISPID_BASE + 0, "DLLVer", 0, nullptr, TL_P_STRING},
     [](Tambrex& t, OpArgs a) -> com::Variant {
         (void)a;return Text(t.DLLVer());
     }},
    {{1, TL_DISPID_BASE + 1, "FND", 0, nullptr, TL_P_INTEGER},
     [](Tambrex& t, OpArgs a) -> com::Variant {
         (void)a;return com::Variant::Int(t.FND());
     }},
    {{2, TL_DISPID_BASE + 2, "FNDSN", 1, kParamsFNDSN, TL_P_INTEGER},
     [](Tambrex& t, OpArgs a) -> com::Variant {
         // The serial number reaches FNDSN as text; FNDSN then opens by serial and sets the
         // library frequency limits.
         return com::Variant::Int(t.FNDSN(Str(a[0])));
     }},
    {{3, TL_DISPID_BASE + 3, "CloseVNA", 0, nullptr, TL_P_STRING},
     [](Tambrex& t, OpArgs a) -> com::Variant {
         (void)a;return Text(t.CloseVNA());
     }},
    {{4, TL_DISPID_BASE + 4, "InsDiag", 0, nullptr, TL_P_STRING},
     [](Tambrex& t, OpArgs a) -> com::Variant {
         (void)a;return Text(t.InsDiag());
     }},
    {{5, TL_DISPID_BASE + 5, "ResetErr", 0, nullptr, TL_P_STRING},
     [](Tambrex& t, OpArgs a) -> com::Variant {
         (void)a;return Text(t.ResetErr());
     }},
    {{6, TL_DISPID_BASE + 6, "InitVar", 0, nullptr, TL_P_STRING},
     [](Tambrex& t, OpArgs a) -> com::Variant {
         (void)a;return Text(t.InitVar());
     }},
    {{7, TL_DISPID_BASE + 7, "SelectKit", 2, kParamsSelectKit, TL_P_STRING},
     [](Tambrex& t, OpArgs a) -> com::Variant {
         // The file name goes through VarText and the port through VarInt, matching the String and
         // Integer types declared in kParamsSelectKit.
         return Text(t.SelectKit(Str(a[0]), Int(a[1])));
     }},
    {{8, TL_DISPID_BASE + 8, "SelectSigGen", 0, nullptr, TL_P_NONE},
     [](Tambrex& t, OpArgs a) -> com::Variant {
         (void)a;t.SelectSigGen();
         // Rows whose result type is TL_P_NONE return a default-constructed variant.
         return com::Variant();
     }},
    {{9, TL_DISPID_BASE + 9, "SetSigGen", 3, kParamsSetSigGen, TL_P_STRING},
     [](Tambrex& t, OpArgs a) -> com::Variant {
         // Variant parameters are passed on unconverted, and Tambrex converts them itself:
         // SetSigGen reads Mode as text, P1 as a double and P2 as a single.
         return Text(t.SetSigGen(*a[0], *a[1], *a[2]));
     }},
    {{10, TL_DISPID_BASE + 10, "SetKit", 16, kParamsSetKit, TL_P_STRING},
     [](Tambrex& t, OpArgs a) -> com::Variant {
         // String and Integer parameters are converted here through Str and Int. The nine variant
         // parameters in between are passed on as the caller's variants, in the order of
         // kParamsSetKit.
         return Text(t.SetKit(Str(a[0]), Str(a[1]), *a[2], *a[3], *a[4], *a[5], *a[6], *a[7], *a[8], *a[9], *a[10], Int(a[11]), Str(a[12]), Str(a[13]), Str(a[14]), Str(a[15])));
     }},
    {{11, TL_DISPID_BASE + 11, "SelectCal", 1, kParamsSelectCal, TL_P_STRING},
     [](Tambrex& t, OpArgs a) -> com::Variant {
         return Text(t.SelectCal(Str(a[0])));
     }},
    {{12, TL_DISPID_BASE + 12, "SetCWmode", 4, kParamsSetCWmode, TL_P_VARIANT},
     [](Tambrex& t, OpArgs a) -> com::Variant {
         // The only row with a variant result: the variant returned by Tambrex is passed on
         // unchanged rather than wrapped as text.
         return t.SetCWmode(*a[0], *a[1], *a[2], *a[3]);
     }},
    {{13, TL_DISPID_BASE + 13, "SetFreqPlan", 5, kParamsSetFreqPlan, TL_P_STRING},
     [](Tambrex& t, OpArgs a) -> com::Variant {
         return Text(t.SetFreqPlan(*a[0], *a[1], *a[2], *a[3], *a[4]));
     }},
    {{14, TL_DISPID_BASE + 14, "SetTrig", 1, kParamsSetTrig, TL_P_STRING},
     [](Tambrex& t, OpArgs a) -> com::Variant {
         return Text(t.SetTrig(Str(a[0])));
     }},
    {{15, TL_DISPID_BASE + 15, "GetInfo", 1, kParamsGetInfo, TL_P_STRING},
     [](Tambrex& t, OpArgs a) -> com::Variant {
         return Text(t.GetInfo(Str(a[0])));
     }},
    {{16, TL_DISPID_BASE + 16, "SetEnhance", 2, kParamsSetEnhance, TL_P_STRING},
     [](Tambrex& t, OpArgs a) -> com::Variant {
         return Text(t.SetEnhance(*a[0], *a[1]));
     }},
    {{17, TL_DISPID_BASE + 17, "GetData", 3, kParamsGetData, TL_P_STRING},
     [](Tambrex& t, OpArgs a) -> com::Variant {
         // para, MeasType and Pnt arrive as raw variants. For GetMem the method itself upper-cases
         // the two strings and reads Pnt through VarInt, so "logmag" and "LOGMAG" select the same
         // read-out.
         return Text(t.GetData(*a[0], *a[1], *a[2]));
     }},
    {{18, TL_DISPID_BASE + 18, "GetMem", 3, kParamsGetMem, TL_P_STRING},
     [](Tambrex& t, OpArgs a) -> com::Variant {
         return Text(t.GetMem(*a[0], *a[1], *a[2]));
     }},
    {{19, TL_DISPID_BASE + 19, "FndPt", 4, kParamsFndPt, TL_P_STRING},
     [](Tambrex& t, OpArgs a) -> com::Variant {
         // FndPt reads Freq in single precision before searching, so the range test in
         // RemoteFindPoint compares floats.
         return Text(t.FndPt(*a[0], *a[1], *a[2], *a[3]));
     }},
    {{20, TL_DISPID_BASE + 20, "AppMemMath", 2, kParamsAppMemMath, TL_P_STRING},
     [](Tambrex& t, OpArgs a) -> com::Variant {
         return Text(t.AppMemMath(*a[0], *a[1]));
     }},
    {{21, TL_DISPID_BASE + 21, "SaveToMem", 1, kParamsSaveToMem, TL_P_STRING},
     [](Tambrex& t, OpArgs a) -> com::Variant {
         return Text(t.SaveToMem(*a[0]));
     }},
    {{22, TL_DISPID_BASE + 22, "Measure", 1, kParamsMeasure, TL_P_STRING},
     [](Tambrex& t, OpArgs a) -> com::Variant {
         // Measure upper-cases para and refuses a sweep that the calibration in force does not
         // cover, before any sweep starts.
         return Text(t.Measure(*a[0]));
     }},
    {{23, TL_DISPID_BASE + 23, "SaveCal", 1, kParamsSaveCal, TL_P_STRING},
     [](Tambrex& t, OpArgs a) -> com::Variant {
         return Text(t.SaveCal(*a[0]));
     }},
    {{24, TL_DISPID_BASE + 24, "LoadCal", 1, kParamsLoadCal, TL_P_STRING},
     [](Tambrex& t, OpArgs a) -> com::Variant {
         return Text(t.LoadCal(*a[0]));
     }},
    {{25, TL_DISPID_BASE + 25, "MeasCal", 2, kParamsMeasCal, TL_P_STRING},
     [](Tambrex& t, OpArgs a) -> com::Variant {
         return Text(t.MeasCal(Str(a[0]), Str(a[1])));
     }},
    {{26, TL_DISPID_BASE + 26, "AppCal", 1, kParamsAppCal, TL_P_STRING},
     [](Tambrex& t, OpArgs a) -> com::Variant {
         return Text(t.AppCal(Str(a[0])));
     }},
    {{27, TL_DISPID_BASE + 27, "SelectP1dB", 0, nullptr, TL_P_NONE},
     [](Tambrex& t, OpArgs a) -> com::Variant {
         (void)a;t.SelectP1dB();
         return com::Variant();
     }},
    {{28, TL_DISPID_BASE + 28, "SelectAMPM", 0, nullptr, TL_P_NONE},
     [](Tambrex& t, OpArgs a) -> com::Variant {
         (void)a;t.SelectAMPM();
         return com::Variant();
     }},
    {{29, TL_DISPID_BASE + 29, "SelectSaveMeas", 0, nullptr, TL_P_NONE},
     [](Tambrex& t, OpArgs a) -> com::Variant {
         (void)a;t.SelectSaveMeas();
         return com::Variant();
     }},
    {{30, TL_DISPID_BASE + 30, "SaveKit", 2, kParamsSaveKit, TL_P_STRING},
     [](Tambrex& t, OpArgs a) -> com::Variant {
         return Text(t.SaveKit(*a[0], Int(a[1])));
     }},
    {{31, TL_DISPID_BASE + 31, "SetRef", 2, kParamsSetRef, TL_P_STRING},
     [](Tambrex& t, OpArgs a) -> com::Variant {
         return Text(t.SetRef(*a[0], *a[1]));
     }},
    {{32, TL_DISPID_BASE + 32, "DoP1dBCal", 3, kParamsDoP1dBCal, TL_P_STRING},
     [](Tambrex& t, OpArgs a) -> com::Variant {
         return Text(t.DoP1dBCal(*a[0], *a[1], *a[2]));
     }},
    {{33, TL_DISPID_BASE + 33, "DoP1dBMeas", 0, nullptr, TL_P_STRING},
     [](Tambrex& t, OpArgs a) -> com::Variant {
         (void)a;return Text(t.DoP1dBMeas());
     }},
    {{34, TL_DISPID_BASE + 34, "DoAMPMCal", 3, kParamsDoAMPMCal, TL_P_STRING},
     [](Tambrex& t, OpArgs a) -> com::Variant {
         return Text(t.DoAMPMCal(*a[0], *a[1], *a[2]));
     }},
    {{35, TL_DISPID_BASE + 35, "DoAMPMMeas", 1, kParamsDoAMPMMeas, TL_P_STRING},
     [](Tambrex& t, OpArgs a) -> com::Variant {
         return Text(t.DoAMPMMeas(*a[0]));
     }},
    {{36, TL_DISPID_BASE + 36, "SetRXQ", 0, nullptr, TL_P_STRING},
     [](Tambrex& t, OpArgs a) -> com::Variant {
         (void)a;return Text(t.SetRXQ());
     }},
    {{37, TL_DISPID_BASE + 37, "SetSysZo", 2, kParamsSetSysZo, TL_P_STRING},
     [](Tambrex& t, OpArgs a) -> com::Variant {
         // SysZo is declared Integer and converted here, while ExMatch stays a variant.
         return Text(t.SetSysZo(Int(a[0]), *a[1]));
     }},
    {{38, TL_DISPID_BASE + 38, "SetLimits", 6, kParamsSetLimits, TL_P_STRING},
     [](Tambrex& t, OpArgs a) -> com::Variant {
         return Text(t.SetLimits(Int(a[0]), Str(a[1]), *a[2], *a[3], *a[4], *a[5]));
     }},
    {{39, TL_DISPID_BASE + 39, "ZConversion", 10, kParamsZConversion, TL_P_STRING},
     [](Tambrex& t, OpArgs a) -> com::Variant {
         // Arguments 0 to 6 pass as the caller's variants; arguments 7 to 9, declared as double
         // references, are read through Dbl and passed as double values.
         return Text(t.ZConversion(*a[0], *a[1], *a[2], *a[3], *a[4], *a[5], *a[6], Dbl(a[7]), Dbl(a[8]), Dbl(a[9])));
     }},
    {{40, TL_DISPID_BASE + 40, "TestLimits", 4, kParamsTestLimits, TL_P_STRING},
     [](Tambrex& t, OpArgs a) -> com::Variant {
         return Text(t.TestLimits(Str(a[0]), *a[1], *a[2], *a[3]));
     }},
};

} // namespace

// No range check: position must lie in 0 to kOperationCount minus 1, or the read goes past the
// table.
const Operation& OperationAt(int position) { return kOperations[position]; }

namespace {
// A null pointer on either side never matches, so FindOperation or FindParameter given a null name
// returns -1.
bool SameName(const char* a, const char* b) { return a && b && EqualsNoCase(a, b); }
} // namespace

// A linear scan in position order where the first match wins, so a duplicated name would always
// resolve to the lower position. Example: "fndpt" returns 19.
int FindOperation(const char* name) {
    for (int i = 0; i < kOperationCount; ++i)
        if (SameName(kOperations[i].info.name, name)) return i;
    return -1;
}

// Position must be valid, as in OperationAt. Rows with no parameters have paramCount 0, so their
// null params pointer is never read. Example: position 7 with "PORT" returns 1.
int FindParameter(int position, const char* name) {
    const TLOperationInfo& op = kOperations[position].info;
    for (int i = 0; i < op.paramCount; ++i)
        if (SameName(op.params[i].name, name)) return i;
    return -1;
}

// String, Integer and Double types get a fresh variant of that type. Every other type, including
// TL_P_VARIANT and TL_P_VARIANT_REF, falls to the default branch and is passed through as a copy
// of the argument.
com::Variant CoerceArgument(int paramType, const TLVARIANT& arg) {
    switch (paramType) {
    case TL_P_STRING: return com::Variant::Text(com::VarText(arg));
    case TL_P_INTEGER: return com::Variant::Int(com::VarInt(arg));
    case TL_P_DOUBLE:
    // A by-reference double is converted to a plain double value, the same as a by-value one.
    case TL_P_DOUBLE_REF: return com::Variant::Double(com::VarDouble(arg));
    default: return com::Variant(arg);
    }
}

} // namespace tam::automation

namespace {
// Each call rewrites the same function-local static array in position order and returns its
// address, so the pointer the type table holds stays valid for the life of the program.
const TLOperationInfo* OperationInfos() {
    static TLOperationInfo infos[tam::automation::kOperationCount];
    for (int i = 0; i < tam::automation::kOperationCount; ++i) infos[i] = tam::automation::OperationAt(i).info;
    return infos;
}
} // namespace

extern "C" {

// Exported with C linkage so it can be found by name. The operation count and info pointer at its
// end come from kOperationCount and OperationInfos, so the exported list follows the order of
// kOperations.
const TLTypeTable TambrelinkTypeTable = {
    "Tambrelink",
    tam::automation::kLibraryId,
    1,
    0,
    0x0409,
    "_Tambrex",
    tam::automation::kInterfaceId,
    0x11d0,
    "Tambrex",
    tam::automation::kClassId,
    0x2,
    "Tambrelink.Tambrex",
    "Apartment",
    "Tambrelink automation library for the GT58-72-61 analyser",
    tam::automation::kOperationCount,
    OperationInfos(),
};

const uint8_t _IID_Tambrex[20] = {
    16, 0, 0, 0,
    // Data1 .. Data3 little-endian, then Data4 as it stands
    0x54, 0xF1, 0x28, 0xA1, 0x34, 0x6D, 0xD6, 0x42, 0xBF, 0x12, 0x01, 0x4D, 0x96, 0x24, 0xE8, 0x57,
};

} // extern "C"
