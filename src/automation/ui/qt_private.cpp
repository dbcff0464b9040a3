#include "automation/ui/qt_private.h"

#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QThread>
#include <QtCore/private/qcoreapplication_p.h>
#include <QtCore/private/qthread_p.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tam::automation::qtprivate {

bool SameQtAsBuilt() {
    // Without a guard of the compiler's: a forked child may ask while another thread of the parent
    // asked first.
    static std::atomic<int> same{-1};
    int known = same.load(std::memory_order_relaxed);
    if (known < 0) same.store(known = std::strcmp(qVersion(), QT_VERSION_STR) == 0 ? 1 : 0, std::memory_order_relaxed);
    return known == 1;
}

namespace {

// Where Qt keeps its main thread (QCoreApplicationPrivate::theMainThread); null where the running
// Qt is another.
QThread** MainThreadAt() {
    static std::atomic<QThread**> mainThread{nullptr};
    static std::atomic<bool> looked{false};
    if (!looked.load(std::memory_order_acquire)) {
        if (SameQtAsBuilt())
            mainThread = static_cast<QThread**>(dlsym(RTLD_DEFAULT, "_ZN23QCoreApplicationPrivate13theMainThreadE"));
        looked.store(true, std::memory_order_release);
    }
    return mainThread.load();
}

QThread* QtsMainThread() {
    QThread** const at = MainThreadAt();
    return at ? __atomic_load_n(at, __ATOMIC_ACQUIRE) : nullptr;
}

} // namespace

__attribute__((no_sanitize("vptr"))) bool AnotherThreadIsQtsMain() {
    QThread* const main = QtsMainThread();
    if (!main) return false;
    const auto* d = static_cast<QThreadPrivate*>(QObjectPrivate::get(main));
    return !d->data || d->data->threadId.loadRelaxed() != reinterpret_cast<Qt::HANDLE>(pthread_self());
}

// Qt exports no type information for these fields, which the sanitizer's check of the dynamic
// type would need.
__attribute__((no_sanitize("vptr"))) void EndedInThisChild(QThread* thread) {
    if (!thread || !SameQtAsBuilt()) return;
    auto* d = static_cast<QThreadPrivate*>(QObjectPrivate::get(thread));
    if (!d->data || d->data->threadId.loadRelaxed() == reinterpret_cast<Qt::HANDLE>(pthread_self())) return;
    d->running = false;
    d->finished = true;
    // Its identity may be taken by a thread of this process (which may reuse its stack).
    d->data->threadId.storeRelaxed(nullptr);
    // Its event loops were objects on its stack, which this process may reuse for a thread of its
    // own: nothing is left to ask to quit. (Emptied in place: nothing is freed.)
    d->data->eventLoops.clear();
}

__attribute__((no_sanitize("vptr"))) void TheParentsMainThreadHasEnded(pthread_t thread) {
    QThread* const main = QtsMainThread();
    if (!main || pthread_equal(thread, pthread_self())) return;
    auto* d = static_cast<QThreadPrivate*>(QObjectPrivate::get(main));
    if (!d->data || d->data->threadId.loadRelaxed() != reinterpret_cast<Qt::HANDLE>(thread)) return;
    EndedInThisChild(main);
    // As Qt leaves the data of an ended thread that its objects still hold (a plug-in's, say): with
    // no thread, so that Qt may move them to its new main one. Nothing is freed.
    d->data->thread.storeRelease(nullptr);
    __atomic_store_n(MainThreadAt(), nullptr, __ATOMIC_RELEASE);
}

namespace {

// Where Qt Core's calls of the C library's function `name` go: the slots of its imports, written as
// it was loaded (the relocations of jump-slot and global-data kind that name it). None where its
// dynamic section cannot be read so (a processor other than x86-64 or ARM64).
struct Imports {
    link_map* core = nullptr;
    std::vector<void**> at;
};
Imports QtCoreImports(const char* name) {
#if defined(__x86_64__)
    constexpr unsigned kJumpSlot = R_X86_64_JUMP_SLOT, kGlobalData = R_X86_64_GLOB_DAT;
#elif defined(__aarch64__)
    constexpr unsigned kJumpSlot = R_AARCH64_JUMP_SLOT, kGlobalData = R_AARCH64_GLOB_DAT;
#else
    constexpr unsigned kJumpSlot = ~0u, kGlobalData = ~0u; // none read
#endif
    Imports found;
    Dl_info info{};
    if (!dladdr1(reinterpret_cast<void*>(&qVersion), &info, reinterpret_cast<void**>(&found.core), RTLD_DL_LINKMAP) ||
        !found.core)
        return {};
    // The loader has made most addresses of the section absolute in place; not every loader does.
    const ElfW(Addr) base = found.core->l_addr;
    const auto at = [base](ElfW(Addr) a) { return a < base ? a + base : a; };
    const ElfW(Sym)* symbols = nullptr;
    const char* names = nullptr;
    const ElfW(Rela)* tables[2] = {};
    size_t sizes[2] = {};
    for (const ElfW(Dyn)* d = found.core->l_ld; d->d_tag != DT_NULL; ++d) {
        switch (d->d_tag) {
        case DT_SYMTAB: symbols = reinterpret_cast<const ElfW(Sym)*>(at(d->d_un.d_ptr)); break;
        case DT_STRTAB: names = reinterpret_cast<const char*>(at(d->d_un.d_ptr)); break;
        case DT_JMPREL: tables[0] = reinterpret_cast<const ElfW(Rela)*>(at(d->d_un.d_ptr)); break;
        case DT_PLTRELSZ: sizes[0] = d->d_un.d_val; break;
        case DT_RELA: tables[1] = reinterpret_cast<const ElfW(Rela)*>(at(d->d_un.d_ptr)); break;
        case DT_RELASZ: sizes[1] = d->d_un.d_val; break;
        case DT_PLTREL:
            if (d->d_un.d_val != DT_RELA) return {};
            break;
        default: break;
        }
    }
    if (!symbols || !names) return {};
    for (int t = 0; t < 2; ++t)
        for (size_t n = 0; tables[t] && n < sizes[t] / sizeof(ElfW(Rela)); ++n) {
            const ElfW(Rela)& r = tables[t][n];
            const unsigned type = ELF64_R_TYPE(r.r_info);
            const ElfW(Sym)& symbol = symbols[ELF64_R_SYM(r.r_info)];
            if ((type == kJumpSlot || type == kGlobalData) && symbol.st_name && std::strcmp(names + symbol.st_name, name) == 0)
                found.at.push_back(reinterpret_cast<void**>(base + r.r_offset));
        }
    return found;
}

// The pages the loader made read-only once it had written Qt Core's imports (whole pages of its
// segment for that, as the loader rounds them).
struct Pages {
    uintptr_t begin = 0, end = 0;
};
Pages ReadOnlyAfterLoading(const link_map* core) {
    struct Look {
        ElfW(Addr) base;
        Pages pages;
    } look{core->l_addr, {}};
    dl_iterate_phdr(
        [](dl_phdr_info* object, size_t, void* arg) {
            auto* l = static_cast<Look*>(arg);
            if (object->dlpi_addr != l->base) return 0;
            const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
            for (int h = 0; h < object->dlpi_phnum; ++h)
                if (object->dlpi_phdr[h].p_type == PT_GNU_RELRO) {
                    const uintptr_t begin = l->base + object->dlpi_phdr[h].p_vaddr;
                    l->pages = {begin & ~(page - 1), (begin + object->dlpi_phdr[h].p_memsz) & ~(page - 1)};
                }
            return 1;
        },
        &look);
    return look.pages;
}

using SetLocale = char* (*)(int, const char*);
SetLocale gQtsSetLocale = nullptr;
// What Qt Core's setlocale does meanwhile: a reading is passed on; a setting changes nothing and
// says it could not be made.
char* SetsNothing(int category, const char* locale) { return locale ? nullptr : gQtsSetLocale(category, nullptr); }

// Writes `to` in the import slot `slot`, whose page may be one the loader made read-only.
bool Write(void** slot, void* to, Pages readOnly) {
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    void* const start = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(slot) & ~(page - 1));
    const bool locked = reinterpret_cast<uintptr_t>(start) >= readOnly.begin && reinterpret_cast<uintptr_t>(start) < readOnly.end;
    if (locked && mprotect(start, page, PROT_READ | PROT_WRITE) != 0) return false;
    __atomic_store_n(slot, to, __ATOMIC_RELEASE);
    if (locked) mprotect(start, page, PROT_READ);
    return true;
}

} // namespace

bool QtsLocaleStepSettingNothing() {
    const Imports setlocales = QtCoreImports("setlocale");
    if (setlocales.at.empty()) return false;
    const Pages readOnly = ReadOnlyAfterLoading(setlocales.core);
    // Qt 6 calls setlocale in that step only: another call of Qt Core's meanwhile would set nothing
    // either.
    gQtsSetLocale = reinterpret_cast<SetLocale>(*setlocales.at.front());
    std::vector<void**> written;
    for (void** slot : setlocales.at)
        if (Write(slot, reinterpret_cast<void*>(&SetsNothing), readOnly)) written.push_back(slot);
    const bool all = written.size() == setlocales.at.size();
    if (all) QCoreApplicationPrivate::initLocale();
    for (void** slot : written) Write(slot, reinterpret_cast<void*>(gQtsSetLocale), readOnly);
    return all;
}

} // namespace tam::automation::qtprivate
