#pragma once
// Whole-file text reads and atomic text saves, shared by every reader and writer of the system.
#include <string>

namespace tam {

// Writes `text` (any bytes: the image files are saved through it too) as the file `path`: into
// a new file beside it, renamed over the target only when complete, so a failed save leaves the
// previous file as it was and nothing beside it. `createFolder` creates a missing folder when
// the file cannot be created and tries once more.
// As a plain write would: a file its user may not write is refused, and through a link the file
// it names is written (made when missing). The replaced file's mode, owner and group are kept
// (the owner where the process may set it). A save reported done is on disk, its folder synced;
// should that last sync fail, the new file is in place but the failure is reported. A second hard
// link of the old file keeps the old text.
struct SaveOutcome {
    std::string error; // "" when saved, else the failure's description
};
SaveOutcome SaveTextFile(const std::string& path, const std::string& text, bool createFolder = false);

// Appends `text` to the file `path`, made when missing (the log, which is only ever appended to).
SaveOutcome AppendTextFile(const std::string& path, const std::string& text);

// The whole content of a file; false (with the failure's description) when it cannot be read.
bool ReadTextFile(const std::string& path, std::string& content, std::string& error);

} // namespace tam
