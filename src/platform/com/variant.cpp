/*
 * Implements the owning variant, the run-time errors and the coercions of variant arguments,
 * together with the length-prefixed strings and variant functions exported with C linkage. Each
 * coercion first passes its argument through Deref and Resolve, which follow references down to a
 * type tag and a pointer to the raw value, then switches on that tag. Anything it cannot convert
 * ends in Raise, which throws RunTimeError carrying the number's description. Variant owns its
 * TLVARIANT through TLVariantInit, TLVariantCopy and TLVariantClear, so any text it holds is
 * allocated by TLSysAllocStringLen and freed by TLSysFreeString.
 */
#include "platform/com/variant.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "model/textfmt.h"

namespace tam::com {

// Every failing coercion below ends here; a number outside ErrorDescription's list still gets its
// generic text.
[[noreturn]] void Raise(int number) { throw RunTimeError(number, ErrorDescription(number)); }

std::string ErrorDescription(int number) {
    switch (number) {
    case 5: return "Invalid procedure call or argument";
    case 6: return "Overflow";
    case 9: return "Subscript out of range";
    case 11: return "Division by zero";
    case 13: return "Type mismatch";
    case 53: return "File not found";
    case 75: return "Path/File access error";
    case 94: return "Invalid use of Null";
    default: return "Application-defined or object-defined error";
    }
}

// The length comes from the prefix, not from a terminator, so text with embedded zero bytes
// survives.
std::string BstrText(TLBSTR s) { return s ? std::string(s, TLSysStringLen(s)) : std::string(); }

TLBSTR MakeBstr(const std::string& text) {
    return TLSysAllocStringLen(text.data(), static_cast<uint32_t>(text.size()));
}

// Without the self check, clearing first would free this variant's own string before TLVariantCopy
// reads it.
Variant& Variant::operator=(const Variant& o) {
    if (this != &o) {
        TLVariantClear(&v_);
        TLVariantCopy(&v_, &o.v_);
    }
    return *this;
}

Variant Variant::Text(const std::string& t) {
    Variant r;
    r.v_.vt = TL_VT_BSTR;
    r.v_.u.bstrVal = MakeBstr(t);
    return r;
}
Variant Variant::Int(int16_t i) {
    Variant r;
    r.v_.vt = TL_VT_I2;
    r.v_.u.iVal = i;
    return r;
}
Variant Variant::Long(int32_t i) {
    Variant r;
    r.v_.vt = TL_VT_I4;
    r.v_.u.lVal = i;
    return r;
}
Variant Variant::Single(float f) {
    Variant r;
    r.v_.vt = TL_VT_R4;
    r.v_.u.fltVal = f;
    return r;
}
Variant Variant::Double(double d) {
    Variant r;
    r.v_.vt = TL_VT_R8;
    r.v_.u.dblVal = d;
    return r;
}
Variant Variant::Bool(bool b) {
    Variant r;
    r.v_.vt = TL_VT_BOOL;
    // True is stored as -1 (all bits set), which NumberOf and VarBool read back as non-zero.
    r.v_.u.boolVal = b ? -1 : 0;
    return r;
}
Variant Variant::Null() {
    Variant r;
    r.v_.vt = TL_VT_NULL;
    return r;
}
Variant Variant::Missing() {
    Variant r;
    r.v_.vt = TL_VT_ERROR;
    r.v_.u.scode = static_cast<int32_t>(TL_DISP_E_PARAMNOTFOUND);
    return r;
}

// The bits move to out unchanged and v_ is reset to empty, so the destructor no longer frees a
// string that out now owns; out's old contents are overwritten, not cleared.
void Variant::Detach(TLVARIANT* out) {
    *out = v_;
    TLVariantInit(&v_);
}

const TLVARIANT& Deref(const TLVARIANT& v) {
    const TLVARIANT* p = &v;
    // Follows at most eight references to variants, e.g. VT_BYREF|VT_VARIANT pointing at another
    // such reference that points at a VT_I4 ends on the VT_I4; a reference to any other type, or a
    // null one, is returned as is for Resolve.
    for (int depth = 0; depth < 8 && (p->vt & TL_VT_BYREF); ++depth) {
        const uint16_t base = p->vt & ~TL_VT_BYREF;
        if (base != TL_VT_VARIANT || !p->u.pvarVal) break;
        p = p->u.pvarVal;
    }
    return *p;
}

namespace {

// A scalar by value or by reference: its type and a pointer to its value.
struct Scalar {
    uint16_t vt;
    const void* value;
};

// For a by-value variant the pointer points into its union, so the Scalar is only usable while
// that variant lives; a by-reference scalar with a null pointer raises 13.
Scalar Resolve(const TLVARIANT& in) {
    const TLVARIANT& v = Deref(in);
    if (v.vt & TL_VT_BYREF) {
        const uint16_t base = v.vt & ~TL_VT_BYREF;
        if (!v.u.byref) Raise(13);
        return {base, v.u.byref};
    }
    return {v.vt, &v.u};
}

// memcpy reads the value whatever the alignment of the storage, in the union or behind a byref
// pointer alike.
template <typename T>
T At(const Scalar& s) {
    T t;
    std::memcpy(&t, s.value, sizeof t);
    return t;
}

// A number held in the variant, or nothing for text.
bool NumberOf(const Scalar& s, double& out) {
    switch (s.vt) {
    case TL_VT_EMPTY: out = 0; return true;
    case TL_VT_I2: out = At<int16_t>(s); return true;
    case TL_VT_I4: out = At<int32_t>(s); return true;
    case TL_VT_R4: out = At<float>(s); return true;
    case TL_VT_R8: out = At<double>(s); return true;
    case TL_VT_BOOL: out = At<int16_t>(s) ? -1 : 0; return true;
    default: return false;
    }
}

} // namespace

std::string NumberText(const TLVARIANT& in) {
    const Scalar s = Resolve(in);
    switch (s.vt) {
    case TL_VT_I2: return NumText(At<int16_t>(s));
    case TL_VT_I4: return NumText(At<int32_t>(s));
    case TL_VT_R4: return NumText(At<float>(s));
    case TL_VT_R8: return NumText(At<double>(s));
    default: Raise(13);
    }
}

// Numbers go back through NumberText with the original variant, which resolves it again.
std::string VarText(const TLVARIANT& in) {
    const Scalar s = Resolve(in);
    switch (s.vt) {
    case TL_VT_EMPTY: return "";
    case TL_VT_NULL: Raise(94);
    case TL_VT_BSTR: return BstrText(At<TLBSTR>(s));
    case TL_VT_BOOL: return At<int16_t>(s) ? "True" : "False";
    case TL_VT_I2:
    case TL_VT_I4:
    case TL_VT_R4:
    case TL_VT_R8: return NumberText(in);
    default: Raise(13);
    }
}

// Numbers and Empty convert directly; text must parse whole, so "12.5" gives 12.5 while "12abc"
// raises 13, and text that ParseNumber flags as overflowing raises 6.
double VarDouble(const TLVARIANT& in) {
    const Scalar s = Resolve(in);
    double d = 0;
    if (NumberOf(s, d)) return d;
    if (s.vt == TL_VT_NULL) Raise(94);
    if (s.vt == TL_VT_BSTR) {
        const std::string t = BstrText(At<TLBSTR>(s));
        // "True"/"False" are not numbers here: a number text must be all number.
        bool overflow = false;
        if (auto n = ParseNumber(t, &overflow)) return *n;
        Raise(overflow ? 6 : 13);
    }
    Raise(13);
}

float VarSingle(const TLVARIANT& in) {
    const double d = VarDouble(in);
    // Infinities and NaN pass through; only a finite value beyond the float range raises 6, e.g.
    // 1e39 does while 1e38 converts.
    if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) Raise(6);
    return static_cast<float>(d);
}

int16_t VarInt(const TLVARIANT& in) {
    // An empty result from CInt becomes error 6.
    const auto r = CInt(VarDouble(in));
    if (!r) Raise(6);
    return *r;
}

int32_t VarLong(const TLVARIANT& in) {
    const auto r = CLng(VarDouble(in));
    if (!r) Raise(6);
    return *r;
}

// Unlike VarDouble, text is tried as a number first ("0" is False, "2" True), then as "true" or
// "false" in any case; anything else raises 13.
bool VarBool(const TLVARIANT& in) {
    const Scalar s = Resolve(in);
    double d = 0;
    if (NumberOf(s, d)) return d != 0;
    if (s.vt == TL_VT_NULL) Raise(94);
    if (s.vt == TL_VT_BSTR) {
        const std::string t = BstrText(At<TLBSTR>(s));
        if (auto n = ParseNumber(t)) return *n != 0;
        if (EqualsNoCase(t, "true")) return true;
        if (EqualsNoCase(t, "false")) return false;
    }
    Raise(13);
}

} // namespace tam::com

// ---- The exported string and variant functions -------------------------------------------------

extern "C" {

// Lays the string out as a 32-bit length, the bytes and a closing zero, returning a pointer to the
// bytes; "abc" takes 4 + 3 + 1 = 8 bytes. Null bytes with a non-zero length give that many zero
// bytes.
TLBSTR TLSysAllocStringLen(const char* bytes, uint32_t length) {
    auto* block = static_cast<char*>(std::malloc(sizeof(uint32_t) + length + 1));
    if (!block) return nullptr;
    std::memcpy(block, &length, sizeof length);
    char* text = block + sizeof(uint32_t);
    if (bytes && length) std::memcpy(text, bytes, length);
    else if (length) std::memset(text, 0, length);
    text[length] = '\0';
    return text;
}

TLBSTR TLSysAllocString(const char* text) {
    if (!text) return nullptr;
    return TLSysAllocStringLen(text, static_cast<uint32_t>(std::strlen(text)));
}

// The handle points past the length prefix, so the block starts sizeof(uint32_t) bytes earlier.
void TLSysFreeString(TLBSTR s) {
    if (s) std::free(s - sizeof(uint32_t));
}

uint32_t TLSysStringLen(TLBSTR s) {
    if (!s) return 0;
    uint32_t n;
    std::memcpy(&n, s - sizeof(uint32_t), sizeof n);
    return n;
}

void TLVariantInit(TLVARIANT* v) {
    if (!v) return;
    std::memset(v, 0, sizeof *v);
    v->vt = TL_VT_EMPTY;
}

// Only a by-value string is freed; every other type, references included, is just reset to empty.
HRESULT TLVariantClear(TLVARIANT* v) {
    if (!v) return TL_E_INVALIDARG;
    if (v->vt == TL_VT_BSTR) TLSysFreeString(v->u.bstrVal);
    TLVariantInit(v);
    return TL_S_OK;
}

// The copy is built in a local and dest is cleared only after the string allocation succeeds, so
// on out-of-memory dest keeps its value; dest == src returns early because clearing would free the
// source string. Other types are copied bit for bit.
HRESULT TLVariantCopy(TLVARIANT* dest, const TLVARIANT* src) {
    if (!dest || !src) return TL_E_INVALIDARG;
    if (dest == src) return TL_S_OK;
    TLVARIANT copy = *src;
    if (src->vt == TL_VT_BSTR && src->u.bstrVal) {
        copy.u.bstrVal = TLSysAllocStringLen(src->u.bstrVal, TLSysStringLen(src->u.bstrVal));
        if (!copy.u.bstrVal) return TL_E_OUTOFMEMORY;
    }
    TLVariantClear(dest);
    *dest = copy;
    return TL_S_OK;
}

} // extern "C"
