/* Finds Tambrelink through the registry, opens the instrument, calibrates S21 on a thru and
 * measures a 6 dB attenuator, calling the operations by name through dispatch. */
#include <stdio.h>

#include "platform/com/client/tl_client.h"

static TLClient* client;
static TLTambrex* tambrex;

static TLVARIANT Number(double d) {
    TLVARIANT v = {0};
    v.vt = TL_VT_R8;
    v.u.dblVal = d;
    return v;
}

static TLVARIANT Text(const char* s) {
    TLVARIANT v = {0};
    v.vt = TL_VT_BSTR;
    v.u.bstrVal = TLClientAllocString(client, s);
    return v;
}

/* Calls an operation by name and prints its answer or its error; frees the arguments. */
static HRESULT Call(const char* name, TLVARIANT* args, uint32_t n) {
    TLVARIANT answer = {0};
    TLEXCEPINFO error = {0};
    HRESULT hr = TLClientInvokeByName(tambrex, name, args, n, NULL, &answer, &error);
    if (hr == TL_S_OK && answer.vt == TL_VT_BSTR)
        printf("%s: %s\n", name, answer.u.bstrVal);
    else if (hr == TL_DISP_E_EXCEPTION)
        printf("%s: error 0x%08X, %s\n", name, (unsigned)error.scode, error.bstrDescription);
    TLClientVariantClear(client, &answer);
    TLClientFreeString(client, error.bstrSource);
    TLClientFreeString(client, error.bstrDescription);
    for (uint32_t i = 0; i < n; ++i) TLClientVariantClear(client, &args[i]);
    return hr;
}

int main(void) {
    HRESULT opened = TLClientOpen("Tambrelink.Tambrex", &client);
    if (opened != TL_S_OK) {
        /* Not registered, the registry unreadable, or the registered library not loadable: which.
         * Only a library registered before can be registered again. */
        fprintf(stderr, "%s; register the library%s with tambrelink-regsvr\n", TLClientOpenError(),
                opened == TL_CLASS_E_CLASSNOTAVAILABLE ? " again" : "");
        return 1;
    }
    if (TLClientCreate(client, &tambrex) != TL_S_OK) return 1;

    int16_t serial = 0;
    tambrex->lpVtbl->FND(tambrex, &serial); /* the function table works from C too */
    int ok = serial > 0;
    if (!ok) fprintf(stderr, "no instrument found\n");

    /* 51 points from 100 MHz in 10 MHz steps, power 0, bandwidth 10 kHz */
    TLVARIANT plan[] = {Number(100), Number(10), Number(51), Number(0), Text("10000")};
    ok = ok && Call("SetFreqPlan", plan, 5) == TL_S_OK;
    /* The virtual instrument's bench: a thru to calibrate on, then the attenuator. */
    TLVARIANT thru[] = {Text("S21"), Text("THRU")}, apply[] = {Text("S21")};
    ok = ok && TLClientVirtualBench(client, "dut thru") == 0 && Call("MeasCal", thru, 2) == TL_S_OK &&
         Call("AppCal", apply, 1) == TL_S_OK;
    TLVARIANT measure[] = {Text("S21")}, point[] = {Text("S21"), Text("LOGMAG"), Number(26)};
    ok = ok && TLClientVirtualBench(client, "dut attenuator 6") == 0 && Call("Measure", measure, 1) == TL_S_OK &&
         Call("GetData", point, 3) == TL_S_OK;

    /* A run-time error: the frequency is no number. */
    TLVARIANT cw[] = {Text("abc"), Number(101), Number(0), Number(2)};
    ok = ok && Call("SetCWmode", cw, 4) == TL_DISP_E_EXCEPTION;

    tambrex->lpVtbl->Release(tambrex);
    TLClientClose(client);
    return ok ? 0 : 1;
}
