#include "services/log_file.h"

#include "model/textfmt.h"
#include "platform/docs_folder.h"

namespace tam {

std::string LogFileName(int32_t serialNo) { return Format(serialNo, "0000") + "-log.txt"; }

std::string LogFilePath(int32_t serialNo) { return DocsPath(LogFileName(serialNo)); }

std::string LogEntryLine(std::string_view text, const QDateTime& when) {
    PrintRecord r;
    r.Text(text).Text(DateText(when.date())).Zone().Text(TimeText(when.time()));
    return r.Line();
}

SaveOutcome AppendLogText(const std::string& path, const std::string& lines) {
    // A missing documents folder is made, with any missing parents, so a fresh home folder works too.
    return AppendTextFile(path, lines, true);
}

bool AppendLog(int32_t serialNo, std::string_view text, const LogClock& now) {
    const QDateTime when = now ? now() : QDateTime::currentDateTime();
    return AppendLogText(LogFilePath(serialNo), LogEntryLine(text, when)).error.empty();
}

} // namespace tam
