/*
 * Copies the instrument's EEPROM to a text file and writes such a file back to it. Memory moves in
 * blocks of kEepromBlock bytes, each addressed by a command with a length byte and a two-byte
 * address: "P" reads a block back and "EE" carries the block's bytes. The last byte of the image
 * must equal the checksum of all the others. A backup checks it before saving, and a restore
 * checks it while parsing, before anything is sent. The file holds eight numbers per line. The
 * Writing flag is set while a restore is writing and makes EepromRestClose refuse to close.
 */
#include "service/core/eeprom.h"

#include "instrument/command_bytes.h"
#include "instrument/usb_link.h"
#include "model/byte_pack.h"
#include "model/textfmt.h"
#include "platform/text_file.h"
#include "services/service_windows.h"
#include "services/session.h"

namespace tam {

namespace {

// The number of block transfers in one backup or restore.
constexpr int kBlocks = kEepromBytes / kEepromBlock;
constexpr const char* kBakFilter = "All Files (*.*)|*.*|bak_files(*.bak)|*.bak|";

// For example, "P", then the block length, then the address as two bytes.
std::string BlockCommand(const char* letters, int address) {
    std::string cmd = letters;
    AppendByte(cmd, kEepromBlock);
    AppendBytes(cmd, Split2Bytes(address));
    return cmd;
}

// Blanks, commas and line ends separate the numbers.
bool IsSeparator(char c) {
    return c == ' ' || c == ',' || c == '\r' || c == '\n' || c == '\t';
}

} // namespace

// Sums every byte but the last and keeps the low 8 bits; bytes summing to 300 give 44.
uint8_t EepromChecksum(const EepromImage& image) {
    uint32_t sum = 0;
    for (int i = 0; i < kEepromBytes - 1; ++i)
        sum += image[static_cast<size_t>(i)];
    return static_cast<uint8_t>(sum % 256);
}

std::string EepromFileText(const EepromImage& image) {
    std::string out;
    out.reserve(kEepromBytes * 5);
    // kEepromBytes / 8 lines of eight decimal numbers; the reserve allows about five characters
    // per byte.
    for (int n = 0; n < kEepromBytes / 8; ++n) {
        PrintRecord r;
        for (int k = 0; k < 8; ++k)
            r.Num(static_cast<int>(image[static_cast<size_t>(8 * n + k)]));
        out += r.Line();
    }
    return out;
}

bool ParseEepromFile(const std::string& content, EepromImage& image) {
    size_t pos = 0, count = 0;
    // Reads exactly kEepromBytes numbers. A file that ends early fails, and text after the last
    // number is ignored.
    while (count < static_cast<size_t>(kEepromBytes)) {
        while (pos < content.size() && IsSeparator(content[pos]))
            ++pos;
        if (pos >= content.size())
            return false;
        size_t end = pos;
        while (end < content.size() && !IsSeparator(content[end]))
            ++end;
        const std::optional<double> v = ParseNumber(std::string_view(content).substr(pos, end - pos));
        if (!v)
            return false;
        // Rounding is half-to-even, so 12.5 becomes 12 and 13.5 becomes 14. A NaN fails the range
        // test below.
        const double whole = RoundHalfEven(*v);
        // A byte outside 0 to 255 is found here, before anything is erased.
        if (!(whole >= 0 && whole <= 255))
            return false;
        image[count++] = static_cast<uint8_t>(whole);
        pos = end;
    }
    return EepromChecksum(image) == image[kEepromBytes - 1];
}

void EepromBackUp(Session& s, EepromBkControls& c, ServiceWindowServices& w) {
    Dialogs& d = s.dialogs();
    if (d.MsgBox("This will create a copy of EEPROM data to your hard disk. Continue?", MsgButtons::YesNo) !=
        MsgResult::Yes)
        return;
    // Unlike DatFileRequest, this request sets no starting folder.
    Dialogs::FileRequest req;
    req.filter = kBakFilter;
    req.filterIndex = 2;
    req.confirmOverwrite = true;
    const std::string path = d.ChooseFileToSave(req);
    if (path.empty()) {
        w.Hide();
        return;
    }
    c.ProgressBar1 = 0;
    w.Refresh();
    EepromImage image{};
    // i counts from 1, so block i starts at kEepromBlock * (i - 1). The alive check runs before
    // every block, and the progress bar is updated every fifth block.
    for (int i = 1; i <= kBlocks; ++i) {
        const int a = kEepromBlock * (i - 1);
        CheckInstrument(s);
        if (s.m().Inst.NoResponse) {
            d.MsgBox("No Response");
            return;
        }
        SendCommand(s, BlockCommand("P", a));
        const std::string block = ReadBytes(s, kEepromBlock);
        // A short read leaves the image part-filled, so the backup stops and saves nothing.
        if (block.size() < static_cast<size_t>(kEepromBlock)) {
            d.MsgBox("Link Error. Re-start Program.", MsgButtons::OK, MsgIcon::Critical, "Eeprom Backup");
            return;
        }
        for (int k = 0; k < kEepromBlock; ++k)
            image[static_cast<size_t>(a + k)] = static_cast<uint8_t>(block[k]);
        if (i % 5 == 0) {
            c.ProgressBar1 = 100 * i / kBlocks;
            w.Refresh();
        }
    }
    const uint8_t sum = EepromChecksum(image);
    if (sum != image[kEepromBytes - 1]) {
        // The message ends with the computed sum; no file is written.
        d.MsgBox("Incorrect CheckSum. Cannot Continue." + Format(static_cast<int>(sum), "##0"));
        return;
    }
    const SaveOutcome out = SaveTextFile(path, EepromFileText(image));
    if (!out.error.empty())
        d.MsgBox(out.error, MsgButtons::OK, MsgIcon::Exclamation, "Eeprom Backup");
    // The window is hidden after the save whether or not it reported an error.
    w.Hide();
}

void EepromRestore(Session& s, EepromRestControls& c, ServiceWindowServices& w) {
    Dialogs& d = s.dialogs();
    if (d.MsgBox("This will restore the EEPROM data in your VNA from data in your hard disk. Continue?",
                 MsgButtons::YesNo) != MsgResult::Yes)
        return;
    Dialogs::FileRequest req;
    req.filter = kBakFilter;
    req.filterIndex = 2;
    const std::string path = d.ChooseFileToOpen(req);
    w.Refresh();
    std::string content, error;
    EepromImage image{};
    // A cancelled dialog, an unreadable file and an invalid image all end with the same message,
    // before anything is sent to the instrument.
    if (path.empty() || !ReadTextFile(path, content, error) || !ParseEepromFile(content, image)) {
        d.MsgBox("Invalid data or file. Aborting.");
        c.Writing = false;
        return;
    }
    if (d.MsgBox("Data appears valid. Writing to EEPROM will take several minutes. Are you sure you want to "
                 "continue?",
                 MsgButtons::YesNo) != MsgResult::Yes)
        return;
    c.Writing = true;
    c.ProgressBar1 = 0;
    w.Refresh();
    // A missing acknowledgement ends the restore as a missing answer does: going on would end as
    // if the memory had been written whole.
    auto fail = [&] {
        d.MsgBox("No Response");
        c.Writing = false;
        w.Refresh();
    };
    const DataModel& m = s.m();
    // Only versions at or above "3.0" (compared as text) outside the demo get the 16 "Yff"
    // commands, whose middle byte runs 0, 16, ... 240. Each must be acknowledged before the next
    // is sent.
    if (m.Inst.FirmwareVersion >= "3.0" && !m.Inst.DemoActive) {
        for (int k = 0; k < 16; ++k) {
            std::string cmd = "Yff";
            AppendBytes(cmd, std::array<uint8_t, 3>{0, static_cast<uint8_t>(16 * k), 0});
            SendCommand(s, cmd);
            if (!WaitAck(s))
                return fail();
        }
    }
    for (int i = 1; i <= kBlocks; ++i) {
        const int a = kEepromBlock * (i - 1);
        CheckInstrument(s);
        if (s.m().Inst.NoResponse)
            return fail();
        std::string cmd = BlockCommand("EE", a);
        // The block's raw bytes follow the header directly.
        cmd.append(reinterpret_cast<const char*>(image.data() + a), kEepromBlock);
        SendCommand(s, cmd);
        if (!WaitAck(s))
            return fail();
        if (i % 5 == 0) {
            c.ProgressBar1 = 100 * i / kBlocks;
            w.Refresh();
        }
    }
    // Writing is cleared only when every block has been acknowledged.
    c.Writing = false;
    w.Hide();
}

// Returns false while a restore is writing, so the window stays open.
bool EepromRestClose(Session& s, const EepromRestControls& c, ServiceWindowServices& w) {
    if (c.Writing) {
        RefuseWhileWriting(s);
        return false;
    }
    w.Hide();
    return true;
}

void RefuseWhileWriting(Session& s) {
    s.dialogs().MsgBox("Writing to EEPROM. Cannot Interrupt");
}

} // namespace tam
