/*
 * Reads the identity block one 11-byte record at a time with "P", checking for an answer after
 * each, then the firmware version with "V". Helpers take the serial number and its text from
 * record 2 and lay out the read-out. The start-up and library readers share ReadIdentityBlock and
 * differ in what they store.
 */
#include "instrument/identity_reader.h"

#include "instrument/command_bytes.h"
#include "instrument/usb_link.h"
#include "model/byte_pack.h"
#include "services/session.h"

namespace tam {

namespace {

// Takes characters from a 1-based position and is empty when the start lies past the text. A from1
// of 0 wraps to the largest size_t, so it is empty too.
std::string Chars(const std::string& text, size_t from1, size_t count) {
    if (from1 - 1 >= text.size()) return "";
    return text.substr(from1 - 1, count);
}

// "P", count, address high, address low: count bytes of stored memory.
std::string ReadStoredBytes(Session& s, int count, int address) {
    std::string cmd = "P";
    AppendByte(cmd, count);
    // Split2Bytes gives the address high byte first, so record 3 at address 22 sends 0 then 22.
    AppendBytes(cmd, Split2Bytes(address));
    SendCommand(s, cmd);
    return ReadBytes(s, count);
}

} // namespace

bool ReadIdentityBlock(Session& s, IdentityBlock& block) {
    CheckInstrument(s);
    for (int k = 1; k <= kIdentityRecords; ++k) {
        // Record k starts at 11 × (k − 1): record 1 at 0, and record 15 at 154, the
        // kHardwareSerialAddr.
        block.records[k - 1] = ReadStoredBytes(s, kIdentityRecordBytes, kIdentityRecordBytes * (k - 1));
        CheckInstrument(s);
        if (s.m().Inst.NoResponse) {
            s.dialogs().MsgBox("No Response", MsgButtons::OK, MsgIcon::Critical, "Hardware Info");
            return false;
        }
    }
    SendCommand(s, "V");
    block.version = ReadBytes(s, 3);
    return true;
}

int32_t SerialDigitsValue(const std::string& record2) {
    const std::string digits = Chars(record2, 6, 5);
    int32_t v = 0;
    bool any = false;
    for (char c : digits) {
        // Blanks are skipped anywhere, so " 12 4" gives 124, while "12A45" stops at the A and
        // gives 12.
        if (c == ' ') continue;
        if (c < '0' || c > '9') break;
        v = v * 10 + (c - '0');
        any = true;
    }
    return any ? v : 0;
}

int16_t SerialNumberOf(const std::string& record2) {
    const int32_t v = SerialDigitsValue(record2);
    // 30000 fits and is kept; 40000 exceeds 32767 and gives 0.
    return v <= INT16_MAX ? static_cast<int16_t>(v) : 0;
}

std::string SerialTextOf(const std::string& record2) { return Chars(record2, 1, 5) + "/" + Chars(record2, 6, 5); }

std::string IdentityReadoutText(const IdentityBlock& b) {
    const auto& r = b.records;
    const std::string nl = "\r\n";
    std::string t;
    t += " Model: \t\t" + r[0] + nl;
    t += " S/N: \t\t" + SerialTextOf(r[1]) + nl;
    t += " DWG: \t\t" + r[2] + "Iss: " + r[3] + nl;
    t += " Main board S/N: \t" + r[4] + nl;
    t += " N/A: \t\t" + r[5] + nl;
    t += " N/A: \t\t" + r[6] + nl;
    t += " Controller DWG: \t" + r[7] + "Iss:" + r[8] + nl;
    t += " Embedded S/W:\tV" + b.version + nl;
    t += " N/A:\t\t" + r[10] + nl;
    t += " N/A:\t\t" + r[11] + nl;
    t += " N/A:\t\t" + r[12] + nl;
    t += " Build Date: \t" + r[13] + nl;
    t += " Hardware S/N: \t" + r[14] + nl;
    return t;
}

void ReadHardwareInfo(Session& s, int16_t& serial) {
    IdentityBlock b;
    if (!ReadIdentityBlock(s, b)) return;
    b.records[9] = b.version;
    serial = SerialNumberOf(b.records[1]);
    s.m().Inst.SerialText = SerialTextOf(b.records[1]);
}

void ReadHardwareInfo(Session& s, int32_t& serial) {
    IdentityBlock b;
    if (!ReadIdentityBlock(s, b)) return;
    serial = SerialDigitsValue(b.records[1]);
    s.m().Inst.SerialText = SerialTextOf(b.records[1]);
    // The identity window reads nothing itself in demo mode: it shows this read's text.
    if (s.m().Inst.DemoActive) s.shell().SetHardwareInfoText(IdentityReadoutText(b));
}

void ReadFirmwareVersion(Session& s, std::string& version) {
    CheckInstrument(s);
    if (s.m().Inst.NoResponse) {
        version = "0.0";
        return;
    }
    SendCommand(s, "V");
    version = ReadBytes(s, 3).substr(0, 3);
}

void RemoteHardwareSN(Session& s, int16_t& serial) {
    IdentityBlock b;
    if (ReadIdentityBlock(s, b)) serial = SerialNumberOf(b.records[1]);
}

void RemoteHardwareSN(Session& s, int32_t& serial) {
    // Starts from the low 16 bits of serial and writes back only a changed number. A failed read
    // leaves serial untouched, and a serial above 32767 becomes 0.
    int16_t narrow = static_cast<int16_t>(serial);
    const int16_t before = narrow;
    RemoteHardwareSN(s, narrow);
    if (narrow != before) serial = narrow;
}

void RemoteHardwareSN(Session& s, std::string& serial) {
    IdentityBlock b;
    if (ReadIdentityBlock(s, b)) serial = std::to_string(SerialDigitsValue(b.records[1]));
}

void RemoteSerialText(Session& s, std::string& text) {
    CheckInstrument(s);
    if (s.m().Inst.NoResponse) {
        text = "0";
        return;
    }
    text = ReadStoredBytes(s, 8, kHardwareSerialAddr);
}

std::string QueryIdentity(Session& s) {
    // CheckInstrument answers "E" for a silent instrument, and only then is the reply empty.
    if (CheckInstrument(s) == "E") return "";
    SendCommand(s, "*IDN?");
    return ReadBytes(s, 10);
}

} // namespace tam
