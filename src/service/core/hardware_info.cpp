#include "service/core/hardware_info.h"

#include "instrument/identity_reader.h"
#include "instrument/usb_link.h"
#include "services/session.h"

namespace tam {

bool HardwareInfoReadOut(Session& s, HardwareInfoControls& c) {
    if (s.m().Inst.DemoActive)
        return false;
    CheckInstrument(s);
    s.shell().SetTimer1Enabled(false);
    IdentityBlock block;
    if (!ReadIdentityBlock(s, block))
        return false;
    c.Text1 = IdentityReadoutText(block);
    s.shell().SetTimer1Enabled(true);
    return true;
}

} // namespace tam
