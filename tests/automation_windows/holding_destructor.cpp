// A library whose destructor waits for good, as one of a client's that waits for a lock nobody
// gives back: loaded after the automation library, its destructor runs after that library's at
// exit().

#include <unistd.h>

namespace {

__attribute__((destructor)) void WaitForGood() {
    for (;;) ::pause();
}

} // namespace
