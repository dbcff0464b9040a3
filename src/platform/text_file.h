#pragma once
// Whole-file text reads and atomic text saves, shared by every reader and writer of the system.
#include <string>

namespace tam {

// Writes `text` (any bytes: the image files are saved through it too) as the file `path`: into
// a new file beside it, renamed over the target only when complete, so a failed save leaves the
// previous file as it was and nothing beside it. `createFolder` creates a missing folder when
// the file cannot be created and tries once more.
struct SaveOutcome {
    std::string error; // "" when saved, else the failure's description
};
SaveOutcome SaveTextFile(const std::string& path, const std::string& text, bool createFolder = false);

// The whole content of a file; false (with the failure's description) when it cannot be read.
bool ReadTextFile(const std::string& path, std::string& content, std::string& error);

} // namespace tam
