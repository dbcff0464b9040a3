#pragma once
// The one list of Tambrex's 41 operations: position, name, parameters, result and handler. The
// server's function table, name lookup, argument marshalling and the exported type table are all
// generated from it.

#include <cstdint>
#include <span>

#include "automation/core/tambrex.h"
#include "platform/com/tambrelink.h"
#include "platform/com/variant.h"

namespace tam::automation {

inline constexpr int kOperationCount = 41;

// Arguments in parameter order, each as the caller gave it (typed parameters already in their
// type: a string variant for String, I2 for Integer, R8 for Double).
using OpArgs = std::span<const TLVARIANT* const>;
using OpHandler = com::Variant (*)(Tambrex& t, OpArgs a);

struct Operation {
    TLOperationInfo info;
    OpHandler handler;
};

// Frozen identifiers of the type library, the interface and the class.
inline constexpr TLGUID kLibraryId = {0x3351ED2A, 0x5BCB, 0x4111, {0xA1, 0x5D, 0xA2, 0x9C, 0xBA, 0x32, 0x93, 0xC1}};
inline constexpr TLGUID kInterfaceId = {0xA128F154, 0x6D34, 0x42D6, {0xBF, 0x12, 0x01, 0x4D, 0x96, 0x24, 0xE8, 0x57}};
inline constexpr TLGUID kClassId = {0x32A66BBC, 0xD2F7, 0x4ED9, {0xA1, 0xF1, 0x1A, 0x06, 0x31, 0xE1, 0x74, 0x84}};

const Operation& OperationAt(int position);
// Position of an operation name (any letter case); -1 when there is none.
int FindOperation(const char* name);
// Position of a parameter name of an operation (any letter case); -1 when there is none.
int FindParameter(int position, const char* name);

// Converts an argument to its parameter's type: a string, an integer or a double variant (run-time
// error 13 or 6 when it cannot be); variants pass through.
com::Variant CoerceArgument(int paramType, const TLVARIANT& arg);

} // namespace tam::automation
