/* Client header of the Tambrelink automation library: the in-process object model (strings,
 * variants, the unknown/class-factory/dispatch interfaces as C structs of function pointers) and
 * the functions the library exports. Usable from C and C++. */
#ifndef TAMBRELINK_H
#define TAMBRELINK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define TL_EXPORT __attribute__((visibility("default")))
#else
#define TL_EXPORT
#endif

typedef int32_t HRESULT;
typedef int32_t DISPID;
typedef uint32_t LCID;
typedef int16_t VARIANT_BOOL;

#define TL_S_OK ((HRESULT)0)
#define TL_S_FALSE ((HRESULT)1)
#define TL_E_NOTIMPL ((HRESULT)0x80004001u)
#define TL_E_NOINTERFACE ((HRESULT)0x80004002u)
#define TL_E_POINTER ((HRESULT)0x80004003u)
#define TL_E_FAIL ((HRESULT)0x80004005u)
#define TL_E_OUTOFMEMORY ((HRESULT)0x8007000Eu)
#define TL_E_INVALIDARG ((HRESULT)0x80070057u)
#define TL_CLASS_E_NOAGGREGATION ((HRESULT)0x80040110u)
#define TL_CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111u)
#define TL_SELFREG_E_CLASS ((HRESULT)0x80040201u)
#define TL_REGDB_E_CLASSNOTREG ((HRESULT)0x80040154u)
#define TL_DISP_E_UNKNOWNINTERFACE ((HRESULT)0x80020001u)
#define TL_DISP_E_MEMBERNOTFOUND ((HRESULT)0x80020003u)
#define TL_DISP_E_PARAMNOTFOUND ((HRESULT)0x80020004u)
#define TL_DISP_E_TYPEMISMATCH ((HRESULT)0x80020005u)
#define TL_DISP_E_UNKNOWNNAME ((HRESULT)0x80020006u)
#define TL_DISP_E_NONAMEDARGS ((HRESULT)0x80020007u)
#define TL_DISP_E_BADVARTYPE ((HRESULT)0x80020008u)
#define TL_DISP_E_EXCEPTION ((HRESULT)0x80020009u)
#define TL_DISP_E_OVERFLOW ((HRESULT)0x8002000Au)
#define TL_DISP_E_BADPARAMCOUNT ((HRESULT)0x8002000Eu)
#define TL_DISP_E_PARAMNOTOPTIONAL ((HRESULT)0x8002000Fu)
#define TL_RPC_E_CALL_REJECTED ((HRESULT)0x80010001u)
#define TL_RPC_E_WRONG_THREAD ((HRESULT)0x8001010Eu)
/* A run-time error n of an operation travels as 0x800A0000 + n. */
#define TL_RUNTIME_ERROR(n) ((HRESULT)(0x800A0000u + (uint32_t)(n)))

#define TL_DISPATCH_METHOD 1
#define TL_DISPATCH_PROPERTYGET 2
#define TL_DISPID_BASE 0x60030000

/* Strings: NUL-terminated bytes with their 32-bit length just before the first byte. Only the
 * library allocates and frees them; a null string reads as empty. */
typedef char* TLBSTR;
TL_EXPORT TLBSTR TLSysAllocString(const char* text);
TL_EXPORT TLBSTR TLSysAllocStringLen(const char* bytes, uint32_t length);
TL_EXPORT void TLSysFreeString(TLBSTR s);
TL_EXPORT uint32_t TLSysStringLen(TLBSTR s);

typedef struct TLGUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} TLGUID;

enum TLVARTYPE {
    TL_VT_EMPTY = 0,
    TL_VT_NULL = 1,
    TL_VT_I2 = 2,
    TL_VT_I4 = 3,
    TL_VT_R4 = 4,
    TL_VT_R8 = 5,
    TL_VT_BSTR = 8,
    TL_VT_ERROR = 10,
    TL_VT_BOOL = 11,
    TL_VT_VARIANT = 12,
    TL_VT_BYREF = 0x4000
};

/* Type tag first, the value 8 bytes in. */
typedef struct TLVARIANT {
    uint16_t vt;
    uint16_t wReserved1, wReserved2, wReserved3;
    union {
        int16_t iVal;
        int32_t lVal;
        float fltVal;
        double dblVal;
        TLBSTR bstrVal;
        VARIANT_BOOL boolVal;
        int32_t scode;
        int16_t* piVal;
        int32_t* plVal;
        float* pfltVal;
        double* pdblVal;
        TLBSTR* pbstrVal;
        VARIANT_BOOL* pboolVal;
        struct TLVARIANT* pvarVal;
        void* byref;
        struct {
            void* pvRecord;
            void* pRecInfo;
        } brecord; /* gives the value area its usual two words */
    } u;
} TLVARIANT;

TL_EXPORT void TLVariantInit(TLVARIANT* v);
/* Frees what the variant owns (a by-value string) and leaves it empty. */
TL_EXPORT HRESULT TLVariantClear(TLVARIANT* v);
/* Deep copy (strings duplicated); references are copied as references. */
TL_EXPORT HRESULT TLVariantCopy(TLVARIANT* dest, const TLVARIANT* src);

typedef struct TLDISPPARAMS {
    TLVARIANT* rgvarg;          /* arguments in reverse order: the last one first */
    DISPID* rgdispidNamedArgs;  /* parameter positions of the first cNamedArgs entries of rgvarg */
    uint32_t cArgs;
    uint32_t cNamedArgs;
} TLDISPPARAMS;

typedef struct TLEXCEPINFO {
    uint16_t wCode;
    uint16_t wReserved;
    TLBSTR bstrSource;
    TLBSTR bstrDescription;
    TLBSTR bstrHelpFile;
    uint32_t dwHelpContext;
    void* pvReserved;
    void* pfnDeferredFillIn;
    int32_t scode;
} TLEXCEPINFO;

/* ---- Interfaces ---- */
typedef struct TLIUnknown TLIUnknown;
typedef struct TLIUnknownVtbl {
    HRESULT (*QueryInterface)(TLIUnknown* self, const TLGUID* iid, void** out);
    uint32_t (*AddRef)(TLIUnknown* self);
    uint32_t (*Release)(TLIUnknown* self);
} TLIUnknownVtbl;
struct TLIUnknown {
    const TLIUnknownVtbl* lpVtbl;
};

typedef struct TLIClassFactory TLIClassFactory;
typedef struct TLIClassFactoryVtbl {
    HRESULT (*QueryInterface)(TLIClassFactory* self, const TLGUID* iid, void** out);
    uint32_t (*AddRef)(TLIClassFactory* self);
    uint32_t (*Release)(TLIClassFactory* self);
    HRESULT (*CreateInstance)(TLIClassFactory* self, TLIUnknown* outer, const TLGUID* iid, void** out);
    HRESULT (*LockServer)(TLIClassFactory* self, int32_t lock);
} TLIClassFactoryVtbl;
struct TLIClassFactory {
    const TLIClassFactoryVtbl* lpVtbl;
};

typedef struct TLIDispatch TLIDispatch;
typedef struct TLIDispatchVtbl {
    HRESULT (*QueryInterface)(TLIDispatch* self, const TLGUID* iid, void** out);
    uint32_t (*AddRef)(TLIDispatch* self);
    uint32_t (*Release)(TLIDispatch* self);
    HRESULT (*GetTypeInfoCount)(TLIDispatch* self, uint32_t* count);
    HRESULT (*GetTypeInfo)(TLIDispatch* self, uint32_t index, LCID lcid, void** info);
    HRESULT (*GetIDsOfNames)(TLIDispatch* self, const TLGUID* iid, char** names, uint32_t count, LCID lcid,
                             DISPID* ids);
    HRESULT (*Invoke)(TLIDispatch* self, DISPID id, const TLGUID* iid, LCID lcid, uint16_t flags,
                      TLDISPPARAMS* params, TLVARIANT* result, TLEXCEPINFO* excep, uint32_t* argErr);
} TLIDispatchVtbl;
struct TLIDispatch {
    const TLIDispatchVtbl* lpVtbl;
};

/* The class's own interface: the dispatch slots, then the 41 operations in table order. Results
 * come back through the last pointer (strings allocated by the library). */
typedef struct TLTambrex TLTambrex;
typedef const TLVARIANT* TLVARG;
typedef struct TLTambrexVtbl {
    HRESULT (*QueryInterface)(TLTambrex* self, const TLGUID* iid, void** out);
    uint32_t (*AddRef)(TLTambrex* self);
    uint32_t (*Release)(TLTambrex* self);
    HRESULT (*GetTypeInfoCount)(TLTambrex* self, uint32_t* count);
    HRESULT (*GetTypeInfo)(TLTambrex* self, uint32_t index, LCID lcid, void** info);
    HRESULT (*GetIDsOfNames)(TLTambrex* self, const TLGUID* iid, char** names, uint32_t count, LCID lcid,
                             DISPID* ids);
    HRESULT (*Invoke)(TLTambrex* self, DISPID id, const TLGUID* iid, LCID lcid, uint16_t flags,
                      TLDISPPARAMS* params, TLVARIANT* result, TLEXCEPINFO* excep, uint32_t* argErr);
    HRESULT (*DLLVer)(TLTambrex* self, TLBSTR* result);
    HRESULT (*FND)(TLTambrex* self, int16_t* result);
    HRESULT (*FNDSN)(TLTambrex* self, TLBSTR SN, int16_t* result);
    HRESULT (*CloseVNA)(TLTambrex* self, TLBSTR* result);
    HRESULT (*InsDiag)(TLTambrex* self, TLBSTR* result);
    HRESULT (*ResetErr)(TLTambrex* self, TLBSTR* result);
    HRESULT (*InitVar)(TLTambrex* self, TLBSTR* result);
    HRESULT (*SelectKit)(TLTambrex* self, TLBSTR FileName, int16_t port, TLBSTR* result);
    HRESULT (*SelectSigGen)(TLTambrex* self);
    HRESULT (*SetSigGen)(TLTambrex* self, TLVARG Mode, TLVARG P1, TLVARG P2, TLBSTR* result);
    HRESULT (*SetKit)(TLTambrex* self, TLBSTR name, TLBSTR Ksex, TLVARG Koff, TLVARG Koff2, TLVARG CF0,
                      TLVARG CF1, TLVARG CF2, TLVARG CF3, TLVARG ShortL, TLVARG OffLoss1, TLVARG OffLoss2,
                      int16_t port, TLBSTR MData, TLBSTR FileName, TLBSTR TData, TLBSTR FileName2,
                      TLBSTR* result);
    HRESULT (*SelectCal)(TLTambrex* self, TLBSTR FileName, TLBSTR* result);
    HRESULT (*SetCWmode)(TLTambrex* self, TLVARG f, TLVARG i, TLVARG U, TLVARG T, TLVARIANT* result);
    HRESULT (*SetFreqPlan)(TLTambrex* self, TLVARG Fstart, TLVARG Fstep, TLVARG i, TLVARG P, TLVARG ub,
                           TLBSTR* result);
    HRESULT (*SetTrig)(TLTambrex* self, TLBSTR para, TLBSTR* result);
    HRESULT (*GetInfo)(TLTambrex* self, TLBSTR para, TLBSTR* result);
    HRESULT (*SetEnhance)(TLTambrex* self, TLVARG para, TLVARG k, TLBSTR* result);
    HRESULT (*GetData)(TLTambrex* self, TLVARG para, TLVARG MeasType, TLVARG Pnt, TLBSTR* result);
    HRESULT (*GetMem)(TLTambrex* self, TLVARG para, TLVARG MeasType, TLVARG Pnt, TLBSTR* result);
    HRESULT (*FndPt)(TLTambrex* self, TLVARG Freq, TLVARG para, TLVARG MeasType, TLVARG Func, TLBSTR* result);
    HRESULT (*AppMemMath)(TLTambrex* self, TLVARG para, TLVARG Func, TLBSTR* result);
    HRESULT (*SaveToMem)(TLTambrex* self, TLVARG para, TLBSTR* result);
    HRESULT (*Measure)(TLTambrex* self, TLVARG para, TLBSTR* result);
    HRESULT (*SaveCal)(TLTambrex* self, TLVARG FileName, TLBSTR* result);
    HRESULT (*LoadCal)(TLTambrex* self, TLVARG FileName, TLBSTR* result);
    HRESULT (*MeasCal)(TLTambrex* self, TLBSTR caltype, TLBSTR Standard, TLBSTR* result);
    HRESULT (*AppCal)(TLTambrex* self, TLBSTR caltype, TLBSTR* result);
    HRESULT (*SelectP1dB)(TLTambrex* self);
    HRESULT (*SelectAMPM)(TLTambrex* self);
    HRESULT (*SelectSaveMeas)(TLTambrex* self);
    HRESULT (*SaveKit)(TLTambrex* self, TLVARG FileName, int16_t port, TLBSTR* result);
    HRESULT (*SetRef)(TLTambrex* self, TLVARG para, TLVARG k, TLBSTR* result);
    HRESULT (*DoP1dBCal)(TLTambrex* self, TLVARG Loss1, TLVARG Loss2, TLVARG Ftest, TLBSTR* result);
    HRESULT (*DoP1dBMeas)(TLTambrex* self, TLBSTR* result);
    HRESULT (*DoAMPMCal)(TLTambrex* self, TLVARG Loss1, TLVARG Loss2, TLVARG Ftest, TLBSTR* result);
    HRESULT (*DoAMPMMeas)(TLTambrex* self, TLVARG Ptest, TLBSTR* result);
    HRESULT (*SetRXQ)(TLTambrex* self, TLBSTR* result);
    HRESULT (*SetSysZo)(TLTambrex* self, int16_t SysZo, TLVARG ExMatch, TLBSTR* result);
    HRESULT (*SetLimits)(TLTambrex* self, int16_t Segment, TLBSTR para, TLVARG FreqLow, TLVARG FreqHigh,
                         TLVARG min, TLVARG max, TLBSTR* result);
    HRESULT (*ZConversion)(TLTambrex* self, TLVARG ZoOld, TLVARG ZoNew, TLVARG A11R, TLVARIANT* A11I,
                           TLVARIANT* A21R, TLVARIANT* A21I, TLVARIANT* A12R, double* A12I, double* A22R,
                           double* A22I, TLBSTR* result);
    HRESULT (*TestLimits)(TLTambrex* self, TLBSTR para, TLVARG FreqLow, TLVARG FreqHigh, TLVARG MeasType,
                          TLBSTR* result);
} TLTambrexVtbl;
struct TLTambrex {
    const TLTambrexVtbl* lpVtbl;
};

/* ---- Type information ---- */
enum TLParamType {
    TL_P_STRING = 1,  /* automation string */
    TL_P_INTEGER = 2, /* 16-bit signed integer */
    TL_P_DOUBLE = 3,
    TL_P_VARIANT = 4,
    TL_P_VARIANT_REF = 5, /* reference to a variant, in/out */
    TL_P_DOUBLE_REF = 6,  /* reference to a double, in/out */
    TL_P_NONE = 0         /* as a result type: the operation has none */
};

typedef struct TLParamInfo {
    const char* name;
    int32_t type;
} TLParamInfo;

typedef struct TLOperationInfo {
    int32_t position;
    DISPID dispid;
    const char* name;
    int32_t paramCount;
    const TLParamInfo* params;
    int32_t resultType;
} TLOperationInfo;

typedef struct TLTypeTable {
    const char* libraryName;
    TLGUID libraryId;
    uint16_t versionMajor, versionMinor;
    LCID lcid;
    const char* interfaceName;
    TLGUID interfaceId;
    uint32_t interfaceFlags;
    const char* className;
    TLGUID classId;
    uint32_t classFlags;
    const char* progId;
    const char* threadingModel;
    const char* helpString;
    int32_t operationCount;
    const TLOperationInfo* operations;
} TLTypeTable;

TL_EXPORT extern const TLTypeTable TambrelinkTypeTable;
/* 32-bit little-endian length 16, then the interface identifier in binary form. */
TL_EXPORT extern const uint8_t _IID_Tambrex[20];

/* ---- Server entry points ---- */
TL_EXPORT HRESULT DllRegisterServer(void);
TL_EXPORT HRESULT DllUnregisterServer(void);
TL_EXPORT HRESULT DllGetClassObject(const TLGUID* clsid, const TLGUID* iid, void** out);
TL_EXPORT HRESULT DllCanUnloadNow(void);

/* Details of the last failed call on this thread (source, description, scode): an operation, or
 * DllRegisterServer or DllUnregisterServer (why the registry could not be written); the strings
 * are the caller's to free with TLSysFreeString. S_FALSE when there are none. */
TL_EXPORT HRESULT TLGetErrorInfo(TLEXCEPINFO* info);

/* ---- Host of boxes and windows, per thread ---- */
typedef struct TambrelinkUiHost {
    void* context;
    /* A message box: returns the 0-based index of the button chosen among the box's buttons
     * (OK | OK,Cancel | Abort,Retry,Ignore | Yes,No,Cancel | Yes,No | Retry,Cancel). */
    int32_t (*MessageBox)(void* context, const char* text, const char* title, int32_t buttons, int32_t icon);
    /* Input box: the text entered into *answer (up to size bytes); 0 when cancelled. */
    int32_t (*InputBox)(void* context, const char* prompt, const char* title, const char* defaultText,
                        char* answer, uint32_t size);
    /* File dialog (save != 0 for saving): the chosen path into *path; 0 when cancelled. */
    int32_t (*FileDialog)(void* context, int32_t save, const char* title, const char* filter, char* path,
                          uint32_t size);
    /* "show window <name>": returns when the user has closed it. */
    void (*ShowWindow)(void* context, const char* name);
} TambrelinkUiHost;

/* Installs the calling thread's host (null: headless, every box answered with its first button,
 * every dialog cancelled, windows closed at once). */
TL_EXPORT void TambrelinkSetUiHost(const TambrelinkUiHost* host);
/* What the calling thread's virtual instrument measures: "dut thru", "dut attenuator <dB>",
 * "dut mismatched-attenuator <dB>", "dut amplifier <gain dB> <P1dB dBm> <AM-PM deg/dB>",
 * "connect <open|short|load> <open|short|load>" (the kits' standards), "connect thru" (the kit's
 * thru), "connect line <mm>" (an unknown thru), "silent on", "silent off". 0 when done, -1
 * without a virtual instrument or for another text. */
TL_EXPORT int32_t TambrelinkVirtualBench(const char* command);

#ifdef __cplusplus
}
#endif

#endif
