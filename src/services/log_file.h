#pragma once
// The instrument's log: a plain text file per serial number in the documents folder, only ever
// appended to. Start-up, shut-down, "Apply Cal" and the diagnostics each append one dated entry.

#include <QDateTime>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/text_file.h"

namespace tam {

// "0042-log.txt": the serial number with at least four digits.
std::string LogFileName(int32_t serialNo);
// The log's full name in the documents folder.
std::string LogFilePath(int32_t serialNo);

// One entry line: the text, the date, blanks to the next 14-column print zone, the time, CR LF.
std::string LogEntryLine(std::string_view text, const QDateTime& when);

// Where the date and time of an entry come from; tests fix it.
using LogClock = std::function<QDateTime()>;

// Appends `lines` (complete lines with their CR LF) to the log file `path` (AppendTextFile): left
// out whole where the size limit or a full disk refuses it beforehand; a write that fails part way
// all the same leaves its part (nothing is ever cut from the log), and the next entry starts on a
// line of its own. Its folder is made when missing. The error is "" when the entry was written;
// a log is kept best effort, so callers carry on either way.
SaveOutcome AppendLogText(const std::string& path, const std::string& lines);

// Appends the entry "text date<zone>time" to the log of `serialNo`, dated by `now` (the current
// local time when empty).
bool AppendLog(int32_t serialNo, std::string_view text, const LogClock& now = {});

} // namespace tam
