/*
 * Tests the store backup and restore against a simulated instrument and its stored memory.
 * EepromRig queues a file answer for each save or open dialog. BackUp writes the memory to a text
 * file of byte values. Restore clears the transcript first, so Commands() shows only the restore's
 * traffic. The tests check the file layout, the byte-identical round trip, parsing strictness,
 * checksum and link failures, erase by firmware version, and the closing guard while writing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/text_file.h"
#include "service/core/eeprom.h"
#include "service_rig.h"

using namespace tam;
using test::ServiceRig;

namespace {

// The stored memory is copied byte by byte from the start of the image.
EepromImage ImageOf(const sim::StoredMemory& m) {
    EepromImage img;
    std::copy(m.begin(), m.end(), img.begin());
    return img;
}

struct EepromRig : ServiceRig {
    EepromRig() { path = docs.path() + "/store.bak"; }
    void BackUp() {
        ts.dialogs.fileAnswers.push_back(path);
        EepromBackUp(s(), bk, w);
    }
    void Restore(const std::string& file) {
        ts.dialogs.fileAnswers.push_back(file);
        vi.ClearTranscript();
        EepromRestore(s(), rest, w);
    }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string p = docs.path() + "/" + name;
        EXPECT_TRUE(SaveTextFile(p, text).error.empty());
        return p;
    }
    test::TempDocs docs;
    std::string path;
    EepromBkControls bk;
    EepromRestControls rest;
};

} // namespace

TEST(EepromBackup, FileOfPrintRecordsAndByteIdenticalRoundTrip) {
    EepromRig r;
    const sim::StoredMemory original = r.vi.Store;
    r.BackUp();
    std::string text, err;
    ASSERT_TRUE(ReadTextFile(r.path, text, err));
    // The file has 8192 lines, and the first line holds eight values, each followed by a space.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8192);
    // Identity record 1 begins with "GT58-72-": 71, 84, 53, 56, 45, 55, 50, 45.
    EXPECT_EQ(text.substr(0, 34), " 71  84  53  56  45  55  50  45 \r\n");
    EXPECT_EQ(r.bk.ProgressBar1, 99); // the last update is at block 1020
    EXPECT_EQ(r.w.hides, 1);

    // Clearing the store means the restore must write every byte back for the comparison to hold.
    r.vi.Store.fill(0); // a write replaces bytes before firmware 3.0
    r.vi.FirmwareVersion = "2.9";
    r.m().Inst.FirmwareVersion = "2.9";
    r.Restore(r.path);
    EXPECT_TRUE(r.vi.Store == original);
    EXPECT_FALSE(r.rest.Writing);
    // One write per block and no erase below firmware 3.0.
    EXPECT_EQ(r.player->Writes, 1024);
    EXPECT_EQ(r.player->Erases, 0);
}

TEST(EepromBackup, WrongChecksumOrShortBlockWritesNoFile) {
    EepromRig r;
    r.vi.Store[100] ^= 1;
    r.BackUp();
    // The expected box appends the checksum computed from the altered image.
    const uint8_t sum = EepromChecksum(ImageOf(r.vi.Store));
    EXPECT_EQ(r.ts.dialogs.MessageTexts().back(),
              "Incorrect CheckSum. Cannot Continue." + std::to_string(sum));
    EXPECT_FALSE(std::filesystem::exists(r.path));

    // An earlier backup survives a failed one.
    EepromRig r2;
    r2.BackUp();
    std::string before, err;
    ASSERT_TRUE(ReadTextFile(r2.path, before, err));
    // The second backup fails its checksum and must leave the first file unchanged.
    r2.vi.Store[5] ^= 0xFF;
    r2.BackUp();
    std::string after;
    ASSERT_TRUE(ReadTextFile(r2.path, after, err));
    EXPECT_EQ(after, before);

    EepromRig r3;
    // Output is dropped partway through the third block, which ends the backup with a link error
    // titled Eeprom Backup.
    r3.vi.DropOutput(2 * 64 + 10, 60);
    r3.BackUp();
    EXPECT_EQ(r3.ts.dialogs.MessageTexts().back(), "Link Error. Re-start Program.");
    EXPECT_EQ(r3.ts.dialogs.shown.back().title, "Eeprom Backup");
}

TEST(EepromRestore, FileIsCheckedWholeBeforeAnyCommand) {
    EepromRig r;
    r.BackUp();
    std::string text, err;
    ASSERT_TRUE(ReadTextFile(r.path, text, err));
    struct Case {
        const char* name;
        std::string content;
    };
    std::string altered = text;
    // The file begins with " 71", so this changes the first byte, and the checksum then fails.
    altered.replace(1, 2, "72"); // 71 becomes 72
    std::string outOfRange = text;
    // 256 in place of 0 keeps the sum modulo 256.
    const size_t zero = outOfRange.find(" 0 ");
    // 256 ≡ 0 modulo 256, so the sum still matches and only a range check can reject it.
    outOfRange.replace(zero, 3, " 256 ");
    std::string fraction = text;
    // 1.5 rounds to 2, not 0, so the checksum catches it.
    fraction.replace(fraction.find(" 0 "), 3, " 1.5 "); // taken as 2
    const std::vector<Case> cases = {
        {"one value changed", altered},
        {"a value above 255 with a matching sum", outOfRange},
        {"a fraction that rounds to another value", fraction},
        {"too few numbers", text.substr(0, text.size() / 2)},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        r.ts.dialogs.Clear();
        r.Restore(r.Write("bad.bak", c.content));
        EXPECT_EQ(r.ts.dialogs.MessageTexts().back(), "Invalid data or file. Aborting.") << c.name;
        EXPECT_TRUE(r.vi.Commands().empty()) << c.name;
        // Every bad file is rejected before any command is sent, and writing is never marked as
        // started.
        EXPECT_FALSE(r.rest.Writing);
    }
}

TEST(EepromRestore, OneNumberALineRestoresTheSameImage) {
    EepromRig r;
    const EepromImage img = ImageOf(r.vi.Store);
    std::string oneALine;
    for (uint8_t b : img)
        oneALine += std::to_string(b) + "\r\n";
    EepromImage parsed{};
    ASSERT_TRUE(ParseEepromFile(oneALine, parsed));
    // The parser takes any whitespace layout, so one value per line gives the same image as the
    // backup layout.
    EXPECT_TRUE(parsed == img);
    ASSERT_TRUE(ParseEepromFile(EepromFileText(img), parsed));
    EXPECT_TRUE(parsed == img);
    // Numbers are taken as whole ones, halves to even: 0.5 is 0 and 2.5 is 2.
    std::string halves = EepromFileText(img);
    // 0.5 rounds to 0, the original value, so the image still matches.
    halves.replace(halves.find(" 0 "), 3, " 0.5 ");
    ASSERT_TRUE(ParseEepromFile(halves, parsed));
    EXPECT_TRUE(parsed == img);
}

TEST(EepromRestore, EraseByFirmwareVersion) {
    // Flash (3.0 and later) only clears bits in a write: without the erase the image would not
    // come back.
    for (const char* fw : {"2.9", "3.0", "3.1"}) {
        EepromRig r;
        const sim::StoredMemory original = r.vi.Store;
        r.BackUp();
        r.vi.FirmwareVersion = fw;
        r.m().Inst.FirmwareVersion = fw;
        r.vi.Store.fill(0x5A);
        r.ts.dialogs.Clear();
        r.Restore(r.path);
        const auto yff = r.CommandsOf("Yff");
        // A string comparison is enough for these three versions: "2.9" < "3.0" <= "3.1".
        const bool erase = std::string(fw) >= "3.0";
        EXPECT_EQ(yff.size(), erase ? 16u : 0u) << fw;
        if (erase) {
            EXPECT_EQ(yff[1], (sim::Bytes{'Y', 'f', 'f', 0, 16, 0}));
            // The erase commands come before any other command of the restore.
            EXPECT_EQ(r.vi.CommandLetters().front(), "Yff");
        }
        EXPECT_TRUE(r.vi.Store == original) << fw;
        // Only the two confirmation questions are shown, with no error box.
        EXPECT_EQ(r.ts.dialogs.MessageTexts().size(), 2u) << fw; // the two questions only
    }
}

TEST(EepromRestore, MissingAcknowledgementOrAnswerEndsWithNoResponse) {
    EepromRig r;
    r.BackUp();
    // The write whose acknowledgement is dropped ends the restore after 7 writes.
    r.player->DropAckOfWrite = 7;
    r.ts.dialogs.Clear();
    r.Restore(r.path);
    EXPECT_EQ(r.player->Writes, 7);
    EXPECT_EQ(r.ts.dialogs.MessageTexts().back(), "No Response");
    EXPECT_FALSE(r.rest.Writing);
    // A failed restore does not hide the window.
    EXPECT_EQ(r.w.hides, 1); // only the backup's

    // Before firmware 3.0 there is no erase: the alive check before the first block finds silence.
    EepromRig q;
    q.vi.FirmwareVersion = "2.9";
    q.m().Inst.FirmwareVersion = "2.9";
    q.BackUp();
    q.OnBox(
        "Data appears valid. Writing to EEPROM will take several minutes. Are you sure you want to continue?",
        [&q] { q.vi.Silent = true; });
    q.ts.dialogs.Clear();
    q.Restore(q.path);
    EXPECT_EQ(q.ts.dialogs.MessageTexts().back(), "No Response");
    EXPECT_EQ(q.ts.dialogs.shown.back().buttons, MsgButtons::OK);
    EXPECT_EQ(q.player->Writes, 0);
    EXPECT_FALSE(q.rest.Writing);
}

TEST(EepromRestore, CloseIsRefusedWhileWriting) {
    EepromRig r;
    r.rest.Writing = true;
    // Close is refused while writing, and the window is not hidden.
    EXPECT_FALSE(EepromRestClose(r.s(), r.rest, r.w));
    EXPECT_EQ(r.ts.dialogs.MessageTexts().back(), "Writing to EEPROM. Cannot Interrupt");
    EXPECT_EQ(r.w.hides, 0);
    r.rest.Writing = false;
    EXPECT_TRUE(EepromRestClose(r.s(), r.rest, r.w));
    EXPECT_EQ(r.w.hides, 1);
}
