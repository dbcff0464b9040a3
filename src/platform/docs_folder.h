#pragma once
#include <string>

namespace tam {

// The documents folder of the system, with a trailing '/': "GT58-72-61/" in the desktop's documents
// folder (XDG_DOCUMENTS_DIR of the user's user-dirs.dirs, else ~/Documents). TAMBREL_DOCS_DIR
// overrides it (tests point it at a temporary folder). The one rule for both deliverables and the
// demo-data installer; plain C++, so asking never involves Qt on the calling thread (a library
// client's thread must not become Qt's main thread).
std::string DocsFolder();
// Its "Cal kits" and "Support" subfolders, with a trailing '/'.
std::string CalKitsFolder();
std::string SupportFolder();
// A file name the program composes itself, inside the documents folder. Refuses (returns "")
// a name that would leave the folder: separators and ".." are not allowed in it.
std::string DocsPath(const std::string& fileName, const std::string& subFolder = "");
// Creates the documents folder (and its subfolders) when missing, as a save makes a missing folder
// (path_walk.h); true when the folder is there afterwards, else false with the reason in `why`.
bool EnsureDocsFolder(std::string* why = nullptr);

} // namespace tam
