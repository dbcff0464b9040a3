#include "app/core/factory_cal.h"

#include <algorithm>
#include <cmath>

#include "instrument/usb_link.h"
#include "instrument/command_bytes.h"
#include "model/byte_pack.h"
#include "platform/docs_folder.h"
#include "platform/events.h"
#include "platform/text_file.h"

namespace tam {

namespace {

// "p", count, 24-bit flash address (most significant byte first).
void SendFlashRead(Session& s, int count, int32_t address) {
    std::string cmd = "p";
    AppendByte(cmd, count);
    AppendBytes(cmd, Split3Bytes(address));
    SendCommand(s, cmd);
}

// The whole download; false when it ended without a file.
bool Download(Session& s, bool showProgress) {
    SendFlashRead(s, 3, kFactoryCalAddress);
    const std::string lengthBytes = ReadBytes(s, 3);
    if (lengthBytes.size() < 3) return false; // silent: nothing to copy
    const auto byte = [&](int i) { return static_cast<int32_t>(static_cast<uint8_t>(lengthBytes[i])); };
    const int32_t length = byte(0) * 65536 + byte(1) * 256 + byte(2);
    if (showProgress) s.shell().SetSplashProgress(0);
    if (length > kFactoryCalMaxLength) {
        s.dialogs().MsgBox("Factory cal data appears corrupt. Aborting cal read.", MsgButtons::OK, MsgIcon::None, "");
        return false;
    }
    std::string data;
    data.reserve(static_cast<size_t>(length) + kFactoryCalBlock);
    int32_t address = kFactoryCalAddress + 3;
    while (static_cast<int32_t>(data.size()) < length) {
        SendFlashRead(s, kFactoryCalBlock, address);
        std::string block;
        while (static_cast<int>(block.size()) < kFactoryCalBlock) {
            const std::string b = ReadBytes(s, 1);
            if (b.empty()) return false; // fell silent mid-block: keep no partial copy
            block += b;
        }
        data += block;
        address += kFactoryCalBlock;
        if (showProgress) {
            const double pct = std::nearbyint(static_cast<double>(data.size()) * 100.0 / length);
            s.shell().SetSplashProgress(static_cast<int>(std::min(pct, 100.0)));
        }
        DoEvents();
    }
    data.resize(static_cast<size_t>(length));
    // A failed save leaves no file behind; start-up goes on without one.
    return SaveTextFile(DocsPath(kFactoryCalFile), data).error.empty();
}

} // namespace

void DownloadFactoryCal(Session& s, bool showProgress) {
    s.shell().SetHourglass(true);
    DoEvents();
    Download(s, showProgress);
    s.shell().SetHourglass(false);
}

} // namespace tam
