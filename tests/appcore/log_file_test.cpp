// The instrument's log: its name per serial number, entries appended with the date and the time
// one 14-column print zone on, and the folder made when it is missing.

#include <gtest/gtest.h>

#include <QDateTime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "services/log_file.h"
#include "model/textfmt.h"
#include "testsupport/fakes.h"
#include "testsupport/files.h"

namespace tam {
namespace {

using test::Slurp;

const QDateTime kStamp(QDate(2026, 3, 4), QTime(9, 8, 7));
QDateTime Fixed() { return kStamp; }

TEST(LogFile, NamedBySerialNumberInFourDigitsAtLeast) {
    EXPECT_EQ(LogFileName(12), "0012-log.txt");
    EXPECT_EQ(LogFileName(0), "0000-log.txt");
    EXPECT_EQ(LogFileName(12345), "12345-log.txt");
}

TEST(LogFile, EntriesAreAppendedWithTheTimeInTheNextPrintZone) {
    test::TempDocs docs;
    ASSERT_TRUE(AppendLog(12, "Cal complete: S11 Cal - Sweep Off. ", Fixed));
    ASSERT_TRUE(AppendLog(12, "Shut down. Sweep Off. ", Fixed));
    const std::string text = Slurp(docs.path() + "/0012-log.txt");
    const std::string date = DateText(kStamp.date()), time = TimeText(kStamp.time());
    const std::string first = "Cal complete: S11 Cal - Sweep Off. " + date;
    // The time starts at the first 14-column zone after the date.
    const size_t zone = (first.size() / 14 + 1) * 14;
    const std::string line1 = first + std::string(zone - first.size(), ' ') + time + "\r\n";
    ASSERT_EQ(text.substr(0, line1.size()), line1);
    EXPECT_EQ(text.substr(line1.size()).rfind("Shut down. Sweep Off. " + date, 0), 0u);
    EXPECT_EQ(text.size() - line1.size(), LogEntryLine("Shut down. Sweep Off. ", kStamp).size());
}

TEST(LogFile, MissingFolderIsCreatedAndTheEntryWritten) {
    test::TempDocs docs;
    const std::string nested = docs.path() + "/not/yet";
    setenv("TAMBREL_DOCS_DIR", nested.c_str(), 1);
    EXPECT_TRUE(AppendLog(7, "x", Fixed));
    EXPECT_EQ(Slurp(nested + "/0007-log.txt"), LogEntryLine("x", kStamp));
    // A log that cannot be written at all (its name is a folder) reports it, and nothing throws.
    std::filesystem::create_directories(nested + "/0008-log.txt");
    EXPECT_FALSE(AppendLog(8, "x", Fixed));
    setenv("TAMBREL_DOCS_DIR", docs.path().c_str(), 1);
}

// An entry that the file size limit leaves no room for is left out whole, and its writer hears of
// it: the log ends with its last whole entry, and the next entry starts a line of its own.
TEST(LogFile, AnEntryThatDoesNotFitIsLeftOutWhole) {
    test::TempDocs docs;
    const std::string log = docs.path() + "0012-log.txt", before = std::string(4088, 'l') + "\r\n";
    test::Spit(log, before);
    {
        test::FileSizeLimit limit(4096);
        EXPECT_FALSE(AppendLog(12, "Shut down. Sweep Off. ", Fixed));
    }
    EXPECT_EQ(Slurp(log), before);
    ASSERT_TRUE(AppendLog(12, "System Started: Sweep Off.  ", Fixed));
    EXPECT_EQ(Slurp(log), before + LogEntryLine("System Started: Sweep Off.  ", kStamp));
}

} // namespace
} // namespace tam
