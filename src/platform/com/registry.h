#pragma once
// Registration of the in-process server in the registry file: the class under its identifier
// with the server path and threading model, the program identifier, and the type library.

#include <string>

#include "platform/com/ini.h"

namespace tam::com {

bool SameGuid(const TLGUID& a, const TLGUID& b);

// Writes (or rewrites) the sections of this server: "" when done, else why the file, its lock or
// its folder cannot be written, in the save's words.
std::string RegisterServerSections(const TLTypeTable& t, const std::string& serverPath);
// Removes exactly the sections RegisterServerSections writes; other sections stay. As above.
std::string UnregisterServerSections(const TLTypeTable& t);

} // namespace tam::com
