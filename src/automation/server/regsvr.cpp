// tambrelink-regsvr [-u] <library>: registers (or unregisters) an in-process server by calling its
// own registration entry point.

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/com/tambrelink.h"

int main(int argc, char** argv) {
    bool unregister = false;
    const char* lib = nullptr;
    // The last argument that is not "-u" names the library, and "-u" anywhere selects
    // unregistration: "a.so -u b.so" unregisters b.so.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-u") == 0) unregister = true;
        else lib = argv[i];
    }
    if (!lib) {
        std::fprintf(stderr, "usage: tambrelink-regsvr [-u] <library>\n");
        return 2;
    }
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here rather than
    // inside the entry point.
    void* h = dlopen(lib, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        std::fprintf(stderr, "cannot load %s: %s\n", lib, dlerror());
        return 1;
    }
    using Entry = HRESULT (*)();
    // A library that exports no entry point of that name is reported as no in-process server.
    auto entry = reinterpret_cast<Entry>(dlsym(h, unregister ? "DllUnregisterServer" : "DllRegisterServer"));
    if (!entry) {
        std::fprintf(stderr, "%s is no in-process server\n", lib);
        dlclose(h);
        return 1;
    }
    const HRESULT hr = entry();
    if (hr != TL_S_OK) {
        // The server's own reason where it gives one (the registry, its lock or its folder, and why).
        std::string why;
        // Both exports are optional; the server's reason is read only when both are found.
        auto details = reinterpret_cast<HRESULT (*)(TLEXCEPINFO*)>(dlsym(h, "TLGetErrorInfo"));
        auto release = reinterpret_cast<void (*)(TLBSTR)>(dlsym(h, "TLSysFreeString"));
        TLEXCEPINFO info{};
        if (details && release && details(&info) == TL_S_OK) {
            if (info.bstrDescription) why = info.bstrDescription;
            // Strings are freed through the library's own function, before dlclose unloads it.
            for (TLBSTR s : {info.bstrSource, info.bstrDescription, info.bstrHelpFile}) release(s);
        }
        // The description was copied into why, so nothing printed after this reads the library's
        // memory.
        dlclose(h);
        if (why.empty())
            std::fprintf(stderr, "registration failed: 0x%08X\n", static_cast<unsigned>(hr));
        else
            std::fprintf(stderr, "registration failed: %s (0x%08X)\n", why.c_str(), static_cast<unsigned>(hr));
        return 1;
    }
    dlclose(h);
    return 0;
}
