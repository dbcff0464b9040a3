#pragma once
// Shared helpers of the measurement-file suites.
#include <QDateTime>
#include <QLocale>
#include <fstream>
#include <string>

#include "testsupport/fakes.h"
#include "testsupport/files.h"

namespace tam::test {

// A German user's settings for the test's duration: dates, times and separators differ from
// the English ones, and the files must still carry "." as the decimal point.
class GermanLocale {
public:
    GermanLocale() : old_(QLocale()) { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    ~GermanLocale() { QLocale::setDefault(old_); }

private:
    QLocale old_;
};

inline QDateTime FixedStamp() { return QDateTime(QDate(2026, 3, 7), QTime(14, 5, 9)); }

inline void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Items in 14-column print zones, then the closing blank and CR LF of a data line.
inline std::string Zoned(std::initializer_list<std::string> items) {
    std::string l;
    for (const auto& it : items) {
        l += it;
        l += std::string(14 - it.size() % 14, ' ');
    }
    return l + " \r\n";
}

} // namespace tam::test
