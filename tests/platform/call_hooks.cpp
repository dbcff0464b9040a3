/*
 * Defines unlinkat in the test program itself, so each call runs the hook a test has set first.
 */
#include "call_hooks.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace tam::test {

std::function<void(int dir, const char* name, int flags)>* beforeUnlinkat = nullptr;

} // namespace tam::test

extern "C" int unlinkat(int dir, const char* name, int flags) {
    // The next definition after this one is looked up once through RTLD_NEXT.
    static const auto next = reinterpret_cast<int (*)(int, const char*, int)>(::dlsym(RTLD_NEXT, "unlinkat"));
    if (tam::test::beforeUnlinkat) (*tam::test::beforeUnlinkat)(dir, name, flags);
    return next(dir, name, flags);
}
