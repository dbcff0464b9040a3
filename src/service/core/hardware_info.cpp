#include "service/core/hardware_info.h"

#include "instrument/identity_reader.h"
#include "services/session.h"

namespace tam {

bool HardwareInfoReadOut(Session& s, HardwareInfoControls& c) {
    // Demo mode keeps the text the start-up reader wrote, whatever runs.
    if (s.m().Inst.DemoActive)
        return false;
    // The window is not modal: its Refresh can come while START's loop reads the sweep, whose
    // bytes the alive check would take for its answer. Refused as the menu entry refuses.
    if (!s.m().Run.SweepStopped) {
        s.dialogs().MsgBox("Stop Sweep First", MsgButtons::OK, MsgIcon::Exclamation, "VNA Hardware Info");
        return false;
    }
    s.shell().SetTimer1Enabled(false);
    IdentityBlock block;
    // Its alive check comes first, then each record and its own check.
    if (!ReadIdentityBlock(s, block))
        return false;
    c.Text1 = IdentityReadoutText(block);
    s.shell().SetTimer1Enabled(true);
    return true;
}

} // namespace tam
