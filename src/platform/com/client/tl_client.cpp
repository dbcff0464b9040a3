/*
 * Loads an automation server by hand for a client program. TLClientOpen reads the registry file,
 * maps the program identifier to a class identifier and that to a library path, dlopens the
 * library and looks its exports up into a TLClient. TLClientCreate asks the library's class
 * factory for an object and queries it for the interface named in the library's type table.
 * TLClientInvoke and TLClientInvokeByName call operations on that object through dispatch, and
 * TLClientClose unloads the library once it reports it can be unloaded. An open failure leaves its
 * reason in a thread-local string for TLClientOpenError.
 */
#include "platform/com/client/tl_client.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/ini.h"

// One loaded library: its dlopen handle, the class identifier read from the registry, and its
// exports looked up by name, null where the library lacks one. TLClientOpen refuses a library
// without getClassObject, canUnload, alloc, freeString or clear; the wrappers test each of the
// other pointers before calling it.
struct TLClient {
    void* lib = nullptr;
    TLGUID clsid{};
    HRESULT (*getClassObject)(const TLGUID*, const TLGUID*, void**) = nullptr;
    HRESULT (*canUnload)() = nullptr;
    TLBSTR (*alloc)(const char*) = nullptr;
    TLBSTR (*allocLen)(const char*, uint32_t) = nullptr;
    void (*freeString)(TLBSTR) = nullptr;
    HRESULT (*clear)(TLVARIANT*) = nullptr;
    void (*setHost)(const TambrelinkUiHost*) = nullptr;
    int32_t (*bench)(const char*) = nullptr;
    HRESULT (*errorInfo)(TLEXCEPINFO*) = nullptr;
    const TLTypeTable* table = nullptr;
};

namespace {

constexpr TLGUID kIID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr TLGUID kIID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Stores the symbol cast to f's pointer type; a missing symbol leaves f null, since dlsym returns
// null for it.
template <typename F>
void Sym(void* lib, const char* name, F& f) {
    f = reinterpret_cast<F>(dlsym(lib, name));
}

// Why the calling thread's last TLClientOpen failed.
thread_local std::string tOpenError;

// Records the reason for TLClientOpenError and passes the HRESULT through, so each failure path is
// a single return.
HRESULT OpenFailed(HRESULT hr, std::string why) {
    tOpenError = std::move(why);
    return hr;
}

// The registry file's text ("" where there is none); false with the reason where something is
// there that cannot be read (a folder, a file without read permission, a read error).
bool ReadRegistry(const std::string& path, std::string& text, std::string& reason) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        // A missing file is no error: it reads as an empty registry, and the lookup then reports
        // the name as not registered.
        if (errno == ENOENT) return true;
        reason = std::strerror(errno);
        return false;
    }
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    // ferror is checked after the loop because fread returning 0 means either end of file or a
    // failure.
    const bool ok = !std::ferror(f);
    if (!ok) reason = std::strerror(errno);
    std::fclose(f);
    return ok;
}

} // namespace

extern "C" {

// Unlike TLClientOpen, an unreadable registry is not told apart here: it gives the same -1 as an
// unregistered name.
int TLClientCLSIDFromProgID(const char* progId, TLGUID* clsid) {
    if (!progId || !clsid) return -1;
    const auto ini = tam::com::ParseIni(tam::com::ReadWholeFile(tam::com::RegistryPath()));
    return tam::com::ParseGuid(tam::com::IniValue(ini, progId, "CLSID"), *clsid) ? 0 : -1;
}

HRESULT TLClientOpen(const char* progId, TLClient** client) {
    if (!client) return OpenFailed(TL_E_POINTER, "no place for the client was given");
    *client = nullptr;
    // A null progId is looked up as the empty name rather than rejected.
    const std::string name = progId ? progId : "";
    const std::string registry = tam::com::RegistryPath();
    std::string text, reason;
    if (!ReadRegistry(registry, text, reason))
        return OpenFailed(TL_REGDB_E_CLASSNOTREG, "cannot read the registry " + registry + ": " + reason);
    const auto ini = tam::com::ParseIni(text);
    TLGUID clsid{};
    std::string path;
    // Two lookups: the CLSID value in the progId's section, then InprocServer32 in the section
    // named "CLSID\" plus the braced GUID text. An unparsable CLSID leaves path empty, so both
    // cases end as not registered.
    if (tam::com::ParseGuid(tam::com::IniValue(ini, name, "CLSID"), clsid))
        path = tam::com::IniValue(ini, "CLSID\\" + tam::com::GuidText(clsid), "InprocServer32");
    if (path.empty()) return OpenFailed(TL_REGDB_E_CLASSNOTREG, name + " is not registered in " + registry);
    const std::string unusable = name + " is registered in " + registry + ", but the library at " + path + " cannot be loaded: ";
    // RTLD_NOW resolves the library's symbols at once, so an unresolvable one fails here instead
    // of at a later call; RTLD_LOCAL keeps them out of the global namespace.
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* why = dlerror();
        return OpenFailed(TL_CLASS_E_CLASSNOTAVAILABLE, unusable + (why ? why : "the loader gives no reason"));
    }
    auto* c = new TLClient;
    c->lib = lib;
    c->clsid = clsid;
    Sym(lib, "DllGetClassObject", c->getClassObject);
    Sym(lib, "DllCanUnloadNow", c->canUnload);
    Sym(lib, "TLSysAllocString", c->alloc);
    Sym(lib, "TLSysAllocStringLen", c->allocLen);
    Sym(lib, "TLSysFreeString", c->freeString);
    Sym(lib, "TLVariantClear", c->clear);
    Sym(lib, "TambrelinkSetUiHost", c->setHost);
    Sym(lib, "TambrelinkVirtualBench", c->bench);
    Sym(lib, "TLGetErrorInfo", c->errorInfo);
    // The type table is data, so it is read with dlsym directly; null is allowed here and turns
    // into E_NOINTERFACE in TLClientCreate.
    c->table = static_cast<const TLTypeTable*>(dlsym(lib, "TambrelinkTypeTable"));
    if (!c->getClassObject || !c->canUnload || !c->alloc || !c->freeString || !c->clear) {
        dlclose(lib);
        delete c;
        return OpenFailed(TL_CLASS_E_CLASSNOTAVAILABLE, unusable + "it lacks the entry points of the automation server");
    }
    // Cleared so TLClientOpenError reads "" after a successful open.
    tOpenError.clear();
    *client = c;
    return TL_S_OK;
}

const char* TLClientOpenError(void) { return tOpenError.c_str(); }

// Three steps: the class factory for the stored class identifier, an instance asked for as
// IUnknown, then QueryInterface for the type table's interface identifier. The factory and the
// IUnknown are released once used, so the caller holds only the returned object's reference. A
// failing HRESULT is passed through unchanged; *object stays null when a step before
// QueryInterface fails.
HRESULT TLClientCreate(TLClient* c, TLTambrex** object) {
    if (!c || !object) return TL_E_POINTER;
    *object = nullptr;
    TLIClassFactory* factory = nullptr;
    HRESULT hr = c->getClassObject(&c->clsid, &kIID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (hr != TL_S_OK) return hr;
    TLIUnknown* unk = nullptr;
    hr = factory->lpVtbl->CreateInstance(factory, nullptr, &kIID_IUnknown, reinterpret_cast<void**>(&unk));
    factory->lpVtbl->Release(factory);
    if (hr != TL_S_OK) return hr;
    if (!c->table) {
        unk->lpVtbl->Release(unk);
        return TL_E_NOINTERFACE;
    }
    hr = unk->lpVtbl->QueryInterface(unk, &c->table->interfaceId, reinterpret_cast<void**>(object));
    unk->lpVtbl->Release(unk);
    return hr;
}

HRESULT TLClientClose(TLClient* c) {
    if (!c) return TL_E_POINTER;
    // On S_FALSE nothing is freed: the caller keeps the handle and may try closing again later.
    if (c->canUnload() != TL_S_OK) return TL_S_FALSE;
    dlclose(c->lib);
    delete c;
    return TL_S_OK;
}

// The wrappers below dereference c without a check, so they need a client from a successful
// TLClientOpen.
TLBSTR TLClientAllocString(TLClient* c, const char* text) { return c->alloc(text); }
TLBSTR TLClientAllocStringLen(TLClient* c, const char* bytes, uint32_t length) {
    return c->allocLen ? c->allocLen(bytes, length) : nullptr;
}
void TLClientFreeString(TLClient* c, TLBSTR s) { c->freeString(s); }
void TLClientVariantClear(TLClient* c, TLVARIANT* v) { c->clear(v); }
void TLClientSetUiHost(TLClient* c, const TambrelinkUiHost* host) {
    if (c->setHost) c->setHost(host);
}
int32_t TLClientVirtualBench(TLClient* c, const char* command) { return c->bench ? c->bench(command) : -1; }
const TLTypeTable* TLClientTypeTable(TLClient* c) { return c->table; }
HRESULT TLClientGetErrorInfo(TLClient* c, TLEXCEPINFO* info) {
    return c->errorInfo ? c->errorInfo(info) : TL_E_NOTIMPL;
}

// Example with n = 3 and args {a, b, c}: rev is {c, b, a}. The variants are copied as structs, so
// strings inside them stay the caller's; no named arguments are passed, and the argument-error
// index is discarded.
HRESULT TLClientInvoke(TLTambrex* object, DISPID id, const TLVARIANT* args, uint32_t n, TLVARIANT* result,
                       TLEXCEPINFO* excep) {
    if (!object) return TL_E_POINTER;
    // Dispatch takes the arguments in reverse order.
    std::vector<TLVARIANT> rev(n);
    for (uint32_t i = 0; i < n; ++i) rev[n - 1 - i] = args[i];
    TLDISPPARAMS p{rev.data(), nullptr, n, 0};
    uint32_t argErr = 0;
    return object->lpVtbl->Invoke(object, id, nullptr, 0x409, TL_DISPATCH_METHOD, &p, result, excep, &argErr);
}

// The operation name and every argument name are resolved in one GetIDsOfNames call, the operation
// first. Example: args {a, b, x}, argNames {null, null, "k"}: positional 2, named 1, names {name,
// "k"}, rg {x, b, a}, named ids {id of k}.
HRESULT TLClientInvokeByName(TLTambrex* object, const char* name, const TLVARIANT* args, uint32_t n,
                             const char* const* argNames, TLVARIANT* result, TLEXCEPINFO* excep) {
    if (!object || !name) return TL_E_POINTER;
    // Positional arguments first, then the named ones.
    uint32_t positional = 0;
    while (positional < n && (!argNames || !argNames[positional])) ++positional;
    const uint32_t named = n - positional;
    std::vector<char*> names{const_cast<char*>(name)};
    for (uint32_t i = positional; i < n; ++i) names.push_back(const_cast<char*>(argNames[i]));
    std::vector<DISPID> ids(names.size(), -1);
    const HRESULT hr =
        object->lpVtbl->GetIDsOfNames(object, nullptr, names.data(), static_cast<uint32_t>(names.size()), 0x409, ids.data());
    // A name that does not resolve fails the call before anything is invoked.
    if (hr != TL_S_OK) return hr;
    std::vector<TLVARIANT> rg(n);
    std::vector<DISPID> namedIds(named);
    for (uint32_t i = 0; i < named; ++i) {
        rg[i] = args[positional + i];
        namedIds[i] = ids[1 + i];
    }
    for (uint32_t j = 0; j < positional; ++j) rg[n - 1 - j] = args[j];
    // rgvarg holds named arguments first, in the caller's order, then the positional ones
    // reversed; rgdispidNamedArgs is null when nothing is named.
    TLDISPPARAMS p{rg.data(), named ? namedIds.data() : nullptr, n, named};
    uint32_t argErr = 0;
    return object->lpVtbl->Invoke(object, ids[0], nullptr, 0x409, TL_DISPATCH_METHOD, &p, result, excep, &argErr);
}

} // extern "C"
