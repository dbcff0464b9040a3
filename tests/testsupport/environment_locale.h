#pragma once
// The locale a program gets from its environment (Qt's application sets the C library's locale
// from LC_ALL, LC_* and LANG at start-up), and the same work done again in the C locale. Header
// only: the library's client suite has no support library.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

namespace tam::test {

// The numeric locale that LC_ALL names is in force. A run meant for a decimal-comma locale that
// is not installed would otherwise pass in the C locale and prove nothing.
inline ::testing::AssertionResult EnvironmentLocaleInForce() {
    const char* wanted = std::getenv("LC_ALL");
    const char* numeric = std::setlocale(LC_NUMERIC, nullptr);
    if (!wanted || !*wanted || (numeric && std::string(numeric) == wanted)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "LC_ALL is " << wanted << " but numbers are read in the "
                                         << (numeric ? numeric : "?") << " locale: is it installed?";
}

// What `work` gives in the C locale; the locale in force before is restored.
template <class F>
auto InCLocale(F work) {
    struct Restore {
        std::string was = std::setlocale(LC_ALL, nullptr);
        ~Restore() { std::setlocale(LC_ALL, was.c_str()); }
    } restore;
    std::setlocale(LC_ALL, "C");
    return work();
}

} // namespace tam::test
