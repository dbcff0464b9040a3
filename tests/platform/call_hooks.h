#pragma once
// Calls of the C library that tests act just before, more than one test file of the suite among
// them: this program's own definition stands before the library's (the code under test, linked in
// statically, calls it) and runs the hook set, if any, before doing what was asked. Defined once
// for the whole program (call_hooks.cpp), as a function can be replaced only once; set in child
// processes only.
#include <functional>

namespace tam::test {

// Before each unlinkat, given its arguments.
extern std::function<void(int dir, const char* name, int flags)>* beforeUnlinkat;

} // namespace tam::test
