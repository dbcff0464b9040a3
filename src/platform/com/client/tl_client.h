/* Client helper for programs that use Tambrelink: finds the class through the registry file,
 * loads the server with dlopen (never linked), creates objects, calls operations by name or
 * dispatch identifier, and closes the server again. */
#ifndef TL_CLIENT_H
#define TL_CLIENT_H

#include "platform/com/tambrelink.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TLClient TLClient;

/* The class identifier registered for a program identifier; 0 when found. */
int TLClientCLSIDFromProgID(const char* progId, TLGUID* clsid);

/* Loads the server registered for progId and creates one object (its _Tambrex interface). */
HRESULT TLClientOpen(const char* progId, TLClient** client);
/* Why the calling thread's last TLClientOpen failed, in plain words: the class not registered, the
 * registry not readable, or the registered library not loadable (with the paths and the loader's
 * reason). "" after one that succeeded; kept until the thread's next TLClientOpen. */
const char* TLClientOpenError(void);
HRESULT TLClientCreate(TLClient* client, TLTambrex** object);
/* Closes the server (dlclose) when it allows it (no objects, no locks): S_OK, else S_FALSE and it
 * stays open. A closed server stays in memory while a thread that has loaded or used it runs. */
HRESULT TLClientClose(TLClient* client);

/* The server's own string and variant functions. */
TLBSTR TLClientAllocString(TLClient* client, const char* text);
/* A string of length bytes, which may hold NULs. */
TLBSTR TLClientAllocStringLen(TLClient* client, const char* bytes, uint32_t length);
void TLClientFreeString(TLClient* client, TLBSTR s);
void TLClientVariantClear(TLClient* client, TLVARIANT* v);
/* The server's TambrelinkSetUiHost and TambrelinkVirtualBench (-1 when missing). */
void TLClientSetUiHost(TLClient* client, const TambrelinkUiHost* host);
int32_t TLClientVirtualBench(TLClient* client, const char* command);
/* The server's TLGetErrorInfo: the details of the calling thread's last failed call. */
HRESULT TLClientGetErrorInfo(TLClient* client, TLEXCEPINFO* info);
/* The server's exported type table. */
const TLTypeTable* TLClientTypeTable(TLClient* client);

/* Invoke through dispatch with arguments in parameter order (args[0] is the first parameter). */
HRESULT TLClientInvoke(TLTambrex* object, DISPID id, const TLVARIANT* args, uint32_t n, TLVARIANT* result,
                       TLEXCEPINFO* excep);
/* The same by operation name; argNames (optional) names arguments: null entries are positional and
 * come first, named ones follow in any order. */
HRESULT TLClientInvokeByName(TLTambrex* object, const char* name, const TLVARIANT* args, uint32_t n,
                             const char* const* argNames, TLVARIANT* result, TLEXCEPINFO* excep);

#ifdef __cplusplus
}
#endif

#endif
