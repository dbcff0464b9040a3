#pragma once
#include <string>

namespace tam {

// The documents folder of the system ("~/Documents/GT58-72-61/"), with a trailing '/'.
// TAMBREL_DOCS_DIR overrides it (every test points it at a temporary folder).
std::string DocsFolder();
// Its "Cal kits" and "Support" subfolders, with a trailing '/'.
std::string CalKitsFolder();
std::string SupportFolder();
// A file name the program composes itself, inside the documents folder. Refuses (returns "")
// a name that would leave the folder: separators and ".." are not allowed in it.
std::string DocsPath(const std::string& fileName, const std::string& subFolder = "");
// Creates the documents folder (and its subfolders) when missing; true when it exists afterwards.
bool EnsureDocsFolder();

} // namespace tam
