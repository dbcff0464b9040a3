#pragma once
// Whole-file text reads and atomic text saves, shared by every reader and writer of the system.
#include <string>

namespace tam {

// Writes `text` as the file `path`: into a new file beside it, renamed over the target only
// when complete, so a failed save leaves the previous file as it was. `createFolder` creates a
// missing folder when the file cannot be created and tries once more.
struct SaveOutcome {
    std::string error;   // "" when saved, else the failure's description
    bool opened = false; // the new file was created (a later step failed when error is set)
};
SaveOutcome SaveTextFile(const std::string& path, const std::string& text, bool createFolder = false);

// The whole content of a file; false (with the failure's description) when it cannot be read.
bool ReadTextFile(const std::string& path, std::string& content, std::string& error);

} // namespace tam
