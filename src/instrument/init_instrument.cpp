/*
 * Resets the instrument twice with "H", 500 ms apart, sends the synthesiser's reference word, then
 * reads both tables; ReadShort records whether either came back short.
 */
#include "instrument/init_instrument.h"

#include "instrument/instrument_tables.h"
#include "instrument/synth_regs.h"
#include "instrument/usb_link.h"
#include "services/session.h"

namespace tam {

bool InitInstrument(Session& s) {
    SendCommand(s, "H");
    WaitAck(s);
    DelayMs(s, 500);
    SendCommand(s, "H");
    WaitAck(s);
    ResetSynthState(s.m());
    SendRefWord(s);
    const bool vcoWhole = ReadVCOTables(s);
    const bool levelWhole = ReadLevelTables(s);
    s.m().Tables.ReadShort = !(vcoWhole && levelWhole);
    return !s.m().Tables.ReadShort;
}

} // namespace tam
