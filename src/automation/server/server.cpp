// The in-process server: the Tambrex object with its function table and dispatch interface, the
// class factory, the four entry points, registration, error details and the per-thread host.
// Every operation call goes through one frame: the creator's thread only, no call while another
// operation of the thread runs, a reference held for the call, then the plain C++ Tambrex on the
// thread's state.

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "automation/core/operations.h"
#include "automation/ui/library_windows.h"
#include "automation/ui/process_end.h"
#include "automation/ui/toolkit_thread.h"
#include "platform/com/registry.h"
#include "platform/com/tambrelink.h"
#include "platform/com/variant.h"
#include "platform/process_end.h"

using namespace tam;
using namespace tam::automation;

namespace {

constexpr TLGUID kIID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr TLGUID kIID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr TLGUID kIID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// The library's own windows, for threads that ask for one where a display is (no Qt runs here).
[[maybe_unused]] const bool kWindowsInstalled = (SetLibraryWindowsFactory(&MakeQtLibraryWindows), true);
// The thread that loads the library is watched for the process's end like every thread that calls
// it: usually the main thread, whose return from main ends the process.
[[maybe_unused]] const bool kLoaderWatched = (ToolkitThread::WatchThisThread(), true);
// ... and a process ended by any other thread, from an exit handler of its own, before those
// registered before the library loaded.
[[maybe_unused]] const bool kEndWatched = (processend::RegisterAsTheLibraryLoads(), true);

std::atomic<long> gObjects{0};
std::atomic<long> gLocks{0};

struct ErrorDetails {
    bool set = false;
    std::string source, description;
    int32_t scode = 0;
};
// The calling thread's: an exit handler on a thread that ends the process may still ask for them.
void ForgetLastError() {
    if (ErrorDetails* e = PerThread<ErrorDetails>::IfMade()) *e = {};
}
void SetLastError(const std::string& description, int32_t scode) {
    PerThread<ErrorDetails>::Get() = {true, "Tambrelink", description, scode};
}

struct TambrexObject {
    const TLTambrexVtbl* vtbl;
    std::atomic<uint32_t> refs{1};
    std::thread::id owner = std::this_thread::get_id();
};

TambrexObject* Obj(TLTambrex* self) { return reinterpret_cast<TambrexObject*>(self); }

uint32_t AddRef(TLTambrex* self) { return ++Obj(self)->refs; }

uint32_t Release(TLTambrex* self) {
    const uint32_t r = --Obj(self)->refs;
    if (r == 0) {
        delete Obj(self);
        --gObjects;
    }
    return r;
}

HRESULT QueryInterface(TLTambrex* self, const TLGUID* iid, void** out) {
    if (!out) return TL_E_POINTER;
    *out = nullptr;
    if (!iid) return TL_E_INVALIDARG;
    if (com::SameGuid(*iid, kIID_IUnknown) || com::SameGuid(*iid, kIID_IDispatch) ||
        com::SameGuid(*iid, kInterfaceId)) {
        AddRef(self);
        *out = self;
        return TL_S_OK;
    }
    return TL_E_NOINTERFACE;
}

HRESULT GetTypeInfoCount(TLTambrex*, uint32_t* count) {
    if (!count) return TL_E_POINTER;
    *count = 0; // the type information is the exported table
    return TL_S_OK;
}

HRESULT GetTypeInfo(TLTambrex*, uint32_t, LCID, void** info) {
    if (info) *info = nullptr;
    return TL_E_NOTIMPL;
}

HRESULT GetIDsOfNames(TLTambrex*, const TLGUID*, char** names, uint32_t count, LCID, DISPID* ids) {
    if (!names || !ids || count == 0) return TL_E_INVALIDARG;
    const int pos = FindOperation(names[0]);
    ids[0] = pos < 0 ? -1 : TL_DISPID_BASE + pos;
    HRESULT hr = pos < 0 ? TL_DISP_E_UNKNOWNNAME : TL_S_OK;
    for (uint32_t i = 1; i < count; ++i) {
        const int p = pos < 0 ? -1 : FindParameter(pos, names[i]);
        ids[i] = p;
        if (p < 0) hr = TL_DISP_E_UNKNOWNNAME;
    }
    return hr;
}

// The frame of every operation call. Through the function table a run-time error comes back as
// its own HRESULT (details from TLGetErrorInfo), through Invoke as DISP_E_EXCEPTION.
HRESULT CallOperation(TLTambrex* self, int pos, OpArgs args, com::Variant& result, TLEXCEPINFO* excep,
                      bool dispatch) {
    ForgetLastError();
    ToolkitThread::WatchThisThread();
    if (Obj(self)->owner != std::this_thread::get_id()) return TL_RPC_E_WRONG_THREAD;
    LibraryState& st = ThisThread();
    // One operation at a time on a thread: a call from whatever runs inside one (a host callback,
    // a library window's event loop, the client's own event handler) is refused.
    if (st.operation.Running()) return TL_RPC_E_CALL_REJECTED;
    const OperationGuard::Scope running = st.operation.Enter();
    AddRef(self);
    HRESULT hr = TL_S_OK;
    try {
        Tambrex t(st);
        result = OperationAt(pos).handler(t, args);
    } catch (const com::RunTimeError& e) {
        const int32_t scode = static_cast<int32_t>(TL_RUNTIME_ERROR(e.number()));
        SetLastError(e.what(), scode);
        hr = scode;
        if (dispatch) {
            hr = TL_DISP_E_EXCEPTION;
            if (excep) {
                std::memset(excep, 0, sizeof *excep);
                excep->bstrSource = com::MakeBstr("Tambrelink");
                excep->bstrDescription = com::MakeBstr(e.what());
                excep->scode = scode;
            }
        }
    } catch (const std::bad_alloc&) {
        hr = TL_E_OUTOFMEMORY;
    } catch (const std::exception& e) {
        SetLastError(e.what(), static_cast<int32_t>(TL_E_FAIL));
        hr = TL_E_FAIL;
    }
    Release(self);
    return hr;
}

// ---- Function-table thunks, generated from each slot's own signature -------------------------

com::Variant Wrap(TLBSTR s) {
    TLVARIANT v;
    TLVariantInit(&v);
    v.vt = TL_VT_BSTR;
    v.u.bstrVal = s;
    com::Variant r(v); // copies the caller's string; theirs stays theirs
    return r;
}
com::Variant Wrap(int16_t i) { return com::Variant::Int(i); }
com::Variant Wrap(const TLVARIANT* v) { return v ? com::Variant(*v) : com::Variant::Missing(); }
com::Variant Wrap(double* d) { return com::Variant::Double(d ? *d : 0); }

HRESULT Store(const com::Variant& r, TLBSTR* out) {
    *out = com::MakeBstr(com::Deref(r.get()).vt == TL_VT_BSTR ? com::VarText(r.get()) : "");
    return TL_S_OK;
}
HRESULT Store(const com::Variant& r, int16_t* out) {
    *out = r.get().vt == TL_VT_I2 ? r.get().u.iVal : 0;
    return TL_S_OK;
}
HRESULT Store(com::Variant& r, TLVARIANT* out) {
    TLVariantInit(out);
    r.Detach(out);
    return TL_S_OK;
}

template <int Pos, typename F>
struct Thunk;

template <int Pos>
struct Thunk<Pos, HRESULT (*)(TLTambrex*)> {
    static HRESULT Fn(TLTambrex* self) {
        com::Variant r;
        return CallOperation(self, Pos, {}, r, nullptr, false);
    }
};

template <int Pos, typename... A>
struct Thunk<Pos, HRESULT (*)(TLTambrex*, A...)> {
    static HRESULT Fn(TLTambrex* self, A... a) {
        ForgetLastError(); // a call refused before it runs leaves no earlier call's details
        return Call(self, std::forward_as_tuple(a...), std::make_index_sequence<sizeof...(A) - 1>{});
    }
    template <typename Tuple, size_t... I>
    static HRESULT Call(TLTambrex* self, Tuple t, std::index_sequence<I...>) {
        auto* out = std::get<sizeof...(A) - 1>(t);
        if (!out) return TL_E_POINTER;
        com::Variant args[sizeof...(I) + 1] = {Wrap(std::get<I>(t))...};
        const TLVARIANT* ptrs[sizeof...(I) + 1] = {&args[I].get()...};
        com::Variant r;
        const HRESULT hr = CallOperation(self, Pos, OpArgs(ptrs, sizeof...(I)), r, nullptr, false);
        if (hr != TL_S_OK) return hr;
        return Store(r, out);
    }
};

#define TL_SLOT(pos, name) Thunk<pos, decltype(TLTambrexVtbl::name)>::Fn

HRESULT Invoke(TLTambrex* self, DISPID id, const TLGUID*, LCID, uint16_t flags, TLDISPPARAMS* params,
               TLVARIANT* result, TLEXCEPINFO* excep, uint32_t* argErr);

const TLTambrexVtbl kVtbl = {
    QueryInterface, AddRef, Release, GetTypeInfoCount, GetTypeInfo, GetIDsOfNames, Invoke,
    TL_SLOT(0, DLLVer), TL_SLOT(1, FND), TL_SLOT(2, FNDSN), TL_SLOT(3, CloseVNA), TL_SLOT(4, InsDiag),
    TL_SLOT(5, ResetErr), TL_SLOT(6, InitVar), TL_SLOT(7, SelectKit), TL_SLOT(8, SelectSigGen),
    TL_SLOT(9, SetSigGen), TL_SLOT(10, SetKit), TL_SLOT(11, SelectCal), TL_SLOT(12, SetCWmode),
    TL_SLOT(13, SetFreqPlan), TL_SLOT(14, SetTrig), TL_SLOT(15, GetInfo), TL_SLOT(16, SetEnhance),
    TL_SLOT(17, GetData), TL_SLOT(18, GetMem), TL_SLOT(19, FndPt), TL_SLOT(20, AppMemMath),
    TL_SLOT(21, SaveToMem), TL_SLOT(22, Measure), TL_SLOT(23, SaveCal), TL_SLOT(24, LoadCal),
    TL_SLOT(25, MeasCal), TL_SLOT(26, AppCal), TL_SLOT(27, SelectP1dB), TL_SLOT(28, SelectAMPM),
    TL_SLOT(29, SelectSaveMeas), TL_SLOT(30, SaveKit), TL_SLOT(31, SetRef), TL_SLOT(32, DoP1dBCal),
    TL_SLOT(33, DoP1dBMeas), TL_SLOT(34, DoAMPMCal), TL_SLOT(35, DoAMPMMeas), TL_SLOT(36, SetRXQ),
    TL_SLOT(37, SetSysZo), TL_SLOT(38, SetLimits), TL_SLOT(39, ZConversion), TL_SLOT(40, TestLimits),
};

// Number of arguments each slot takes besides its result, checked against the list at start.
template <typename F>
struct Arity;
template <typename... A>
struct Arity<HRESULT (*)(TLTambrex*, A...)> {
    static constexpr int value = sizeof...(A) == 0 ? 0 : static_cast<int>(sizeof...(A)) - 1;
};
#define TL_ARITY(name) Arity<decltype(TLTambrexVtbl::name)>::value
constexpr int kSlotArity[kOperationCount] = {
    TL_ARITY(DLLVer), TL_ARITY(FND), TL_ARITY(FNDSN), TL_ARITY(CloseVNA), TL_ARITY(InsDiag), TL_ARITY(ResetErr),
    TL_ARITY(InitVar), TL_ARITY(SelectKit), TL_ARITY(SelectSigGen), TL_ARITY(SetSigGen), TL_ARITY(SetKit),
    TL_ARITY(SelectCal), TL_ARITY(SetCWmode), TL_ARITY(SetFreqPlan), TL_ARITY(SetTrig), TL_ARITY(GetInfo),
    TL_ARITY(SetEnhance), TL_ARITY(GetData), TL_ARITY(GetMem), TL_ARITY(FndPt), TL_ARITY(AppMemMath),
    TL_ARITY(SaveToMem), TL_ARITY(Measure), TL_ARITY(SaveCal), TL_ARITY(LoadCal), TL_ARITY(MeasCal),
    TL_ARITY(AppCal), TL_ARITY(SelectP1dB), TL_ARITY(SelectAMPM), TL_ARITY(SelectSaveMeas), TL_ARITY(SaveKit),
    TL_ARITY(SetRef), TL_ARITY(DoP1dBCal), TL_ARITY(DoP1dBMeas), TL_ARITY(DoAMPMCal), TL_ARITY(DoAMPMMeas),
    TL_ARITY(SetRXQ), TL_ARITY(SetSysZo), TL_ARITY(SetLimits), TL_ARITY(ZConversion), TL_ARITY(TestLimits),
};

bool TableAgreesWithList() {
    // Worked out without a guard of the compiler's, which a child forked while another thread made
    // the static would find taken for good: threads asking at once each work it out, alike.
    static std::atomic<int> agrees{-1};
    int known = agrees.load(std::memory_order_relaxed);
    if (known < 0) {
        known = 1;
        for (int i = 0; i < kOperationCount; ++i)
            if (kSlotArity[i] != OperationAt(i).info.paramCount) known = 0;
        agrees.store(known, std::memory_order_relaxed);
    }
    return known == 1;
}

// ---- Dispatch ---------------------------------------------------------------------------------

HRESULT Invoke(TLTambrex* self, DISPID id, const TLGUID*, LCID, uint16_t flags, TLDISPPARAMS* params,
               TLVARIANT* result, TLEXCEPINFO* excep, uint32_t* argErr) {
    ForgetLastError(); // a call refused before it runs leaves no earlier call's details
    const int pos = id - TL_DISPID_BASE;
    if (pos < 0 || pos >= kOperationCount) return TL_DISP_E_MEMBERNOTFOUND;
    const TLOperationInfo& op = OperationAt(pos).info;
    const uint32_t given = params ? params->cArgs : 0;
    const uint32_t named = params ? params->cNamedArgs : 0;
    if (!(flags & TL_DISPATCH_METHOD) && !((flags & TL_DISPATCH_PROPERTYGET) && given == 0))
        return TL_DISP_E_MEMBERNOTFOUND;
    if (given > 0 && (!params->rgvarg || (named > 0 && !params->rgdispidNamedArgs))) return TL_E_INVALIDARG;
    if (named > given) return TL_E_INVALIDARG;
    if (given != static_cast<uint32_t>(op.paramCount)) return TL_DISP_E_BADPARAMCOUNT;

    // Parameter position -> index into rgvarg: named ones first, positional ones in reverse.
    std::vector<int> source(static_cast<size_t>(op.paramCount), -1);
    for (uint32_t i = 0; i < named; ++i) {
        const DISPID p = params->rgdispidNamedArgs[i];
        if (p < 0 || p >= op.paramCount || source[static_cast<size_t>(p)] >= 0) {
            if (argErr) *argErr = i;
            return TL_DISP_E_PARAMNOTFOUND;
        }
        source[static_cast<size_t>(p)] = static_cast<int>(i);
    }
    for (uint32_t j = 0; j < given - named; ++j) {
        const size_t p = j;
        if (source[p] >= 0) return TL_DISP_E_PARAMNOTFOUND;
        source[p] = static_cast<int>(given - 1 - j);
    }
    std::vector<com::Variant> args(static_cast<size_t>(op.paramCount));
    std::vector<const TLVARIANT*> ptrs(args.size());
    for (int p = 0; p < op.paramCount; ++p) {
        const int k = source[static_cast<size_t>(p)];
        if (k < 0) return TL_DISP_E_PARAMNOTOPTIONAL;
        const TLVARIANT& a = params->rgvarg[k];
        if (com::Deref(a).vt == TL_VT_ERROR) {
            if (argErr) *argErr = static_cast<uint32_t>(k);
            return TL_DISP_E_PARAMNOTOPTIONAL;
        }
        try {
            args[static_cast<size_t>(p)] = CoerceArgument(op.params[p].type, a);
        } catch (const com::RunTimeError& e) {
            if (argErr) *argErr = static_cast<uint32_t>(k);
            return e.number() == 6 ? TL_DISP_E_OVERFLOW : TL_DISP_E_TYPEMISMATCH;
        }
        ptrs[static_cast<size_t>(p)] = &args[static_cast<size_t>(p)].get();
    }
    com::Variant r;
    const HRESULT hr = CallOperation(self, pos, OpArgs(ptrs.data(), ptrs.size()), r, excep, true);
    if (hr == TL_S_OK && result) {
        // The result is output only: whatever the caller's variable held is not ours to free.
        TLVariantInit(result);
        r.Detach(result);
    }
    return hr;
}

// ---- Class factory ---------------------------------------------------------------------------

HRESULT FactoryQI(TLIClassFactory* self, const TLGUID* iid, void** out);
uint32_t FactoryAddRef(TLIClassFactory*) { return 2; }
uint32_t FactoryRelease(TLIClassFactory*) { return 1; }

HRESULT FactoryCreate(TLIClassFactory*, TLIUnknown* outer, const TLGUID* iid, void** out) {
    if (!out) return TL_E_POINTER;
    *out = nullptr;
    if (outer) return TL_CLASS_E_NOAGGREGATION;
    if (!TableAgreesWithList()) return TL_E_FAIL;
    ToolkitThread::WatchThisThread();
    auto* obj = new TambrexObject{&kVtbl};
    ++gObjects;
    auto* self = reinterpret_cast<TLTambrex*>(obj);
    const HRESULT hr = QueryInterface(self, iid, out);
    Release(self);
    return hr;
}

HRESULT FactoryLock(TLIClassFactory*, int32_t lock) {
    if (lock) ++gLocks;
    else --gLocks;
    return TL_S_OK;
}

const TLIClassFactoryVtbl kFactoryVtbl = {FactoryQI, FactoryAddRef, FactoryRelease, FactoryCreate, FactoryLock};
TLIClassFactory gFactory = {&kFactoryVtbl};

HRESULT FactoryQI(TLIClassFactory* self, const TLGUID* iid, void** out) {
    if (!out) return TL_E_POINTER;
    *out = nullptr;
    if (iid && (com::SameGuid(*iid, kIID_IUnknown) || com::SameGuid(*iid, kIID_IClassFactory))) {
        *out = self;
        return TL_S_OK;
    }
    return TL_E_NOINTERFACE;
}

std::string ServerPath() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<const void*>(&ServerPath), &info) || !info.dli_fname) return "";
    // The registry must name the file wherever the client's working folder is.
    char* full = realpath(info.dli_fname, nullptr);
    if (!full) return info.dli_fname;
    std::string path = full;
    std::free(full);
    return path;
}

// The answer of a registration entry point: S_OK, else SELFREG_E_CLASS with the reason for
// TLGetErrorInfo, which the registration tool shows.
HRESULT Registered(const std::string& error) {
    ForgetLastError();
    if (error.empty()) return TL_S_OK;
    SetLastError(error, static_cast<int32_t>(TL_SELFREG_E_CLASS));
    return TL_SELFREG_E_CLASS;
}

} // namespace

extern "C" {

HRESULT DllGetClassObject(const TLGUID* clsid, const TLGUID* iid, void** out) {
    if (!out) return TL_E_POINTER;
    *out = nullptr;
    if (!clsid || !com::SameGuid(*clsid, kClassId)) return TL_CLASS_E_CLASSNOTAVAILABLE;
    ToolkitThread::WatchThisThread();
    return FactoryQI(&gFactory, iid, out);
}

HRESULT DllCanUnloadNow(void) { return gObjects.load() == 0 && gLocks.load() == 0 ? TL_S_OK : TL_S_FALSE; }

HRESULT DllRegisterServer(void) {
    const std::string path = ServerPath();
    return Registered(path.empty() ? "the library cannot tell the file it was loaded from"
                                   : com::RegisterServerSections(TambrelinkTypeTable, path));
}

HRESULT DllUnregisterServer(void) { return Registered(com::UnregisterServerSections(TambrelinkTypeTable)); }

HRESULT TLGetErrorInfo(TLEXCEPINFO* info) {
    if (!info) return TL_E_POINTER;
    std::memset(info, 0, sizeof *info);
    const ErrorDetails* last = PerThread<ErrorDetails>::IfMade();
    if (!last || !last->set) return TL_S_FALSE;
    info->bstrSource = com::MakeBstr(last->source);
    info->bstrDescription = com::MakeBstr(last->description);
    info->scode = last->scode;
    return TL_S_OK;
}

void TambrelinkSetUiHost(const TambrelinkUiHost* host) { ThisThread().host().SetHost(host); }

int32_t TambrelinkVirtualBench(const char* command) {
    if (!command) return -1;
    return ThisThread().Bench(command) ? 0 : -1;
}

} // extern "C"
