#pragma once
// C++ side of the object model's strings and variants: owning wrappers and the coercions that the
// operations apply to their arguments. A coercion that fails raises the run-time error the
// operations rely on (13 type mismatch, 6 overflow, 94 invalid use of Null).

#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/com/tambrelink.h"

namespace tam::com {

// A run-time error of an operation: its number and description, as the caller sees them.
class RunTimeError : public std::runtime_error {
public:
    RunTimeError(int number, const std::string& description) : std::runtime_error(description), number_(number) {}
    int number() const { return number_; }

private:
    int number_;
};

[[noreturn]] void Raise(int number); // with the usual description of that number
std::string ErrorDescription(int number);

// String bytes (a null string is empty).
std::string BstrText(TLBSTR s);
TLBSTR MakeBstr(const std::string& text);

// An owning variant.
class Variant {
public:
    Variant() { TLVariantInit(&v_); }
    Variant(const TLVARIANT& v) { TLVariantInit(&v_); TLVariantCopy(&v_, &v); } // NOLINT: copies
    Variant(const Variant& o) : Variant(o.v_) {}
    Variant& operator=(const Variant& o);
    ~Variant() { TLVariantClear(&v_); }

    static Variant Text(const std::string& t);
    static Variant Int(int16_t i);
    static Variant Long(int32_t i);
    static Variant Single(float f);
    static Variant Double(double d);
    static Variant Bool(bool b);
    static Variant Null();
    static Variant Missing(); // an omitted optional argument (VT_ERROR)

    const TLVARIANT& get() const { return v_; }
    TLVARIANT& get() { return v_; }
    // Hands the value over to a caller's variant (which must be empty).
    void Detach(TLVARIANT* out);

private:
    TLVARIANT v_;
};

// The value a variant refers to, through any number of references.
const TLVARIANT& Deref(const TLVARIANT& v);

// Coercions of a variant argument.
std::string VarText(const TLVARIANT& v);     // numbers in the general text form
double VarDouble(const TLVARIANT& v);        // text only when all of it is one number
float VarSingle(const TLVARIANT& v);         // overflow beyond the single range
int16_t VarInt(const TLVARIANT& v);          // halves to even, overflow outside 16 bits
int32_t VarLong(const TLVARIANT& v);
bool VarBool(const TLVARIANT& v);            // a number, or "True"/"False"

// The general text form of a number held in the variant (as NumText does).
std::string NumberText(const TLVARIANT& v);

} // namespace tam::com
