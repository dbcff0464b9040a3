/*
 * Drives the demo-mode simulator through SendCommand and ReadBytes using hand-written support
 * files. Memory reads take the next values from their file whatever address is sent, and go back
 * to the start once the file has been read through. Sweeps loop over a recording chosen by data
 * set and bandwidth, and a reply is replaced by the next command. A file that is missing or
 * unreadable ends the program with a single message. The Demo helper sets up a fresh documents
 * folder and demo session that each case writes its files into.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "instrument/demo_sim.h"
#include "instrument/usb_link.h"
#include "platform/docs_folder.h"
#include "testsupport/fakes.h"

using namespace tam;

namespace {

// A session in demo mode over a fresh documents folder.
struct Demo {
    // The support folder is created before demo mode starts, and 101 points give sweep replies of
    // 101 * 64 = 6464 bytes.
    Demo() {
        std::filesystem::create_directories(docs.path() + "Support");
        ts.m().Plan.NumPoints = 101;
        StartDemoMode(ts.s);
    }
    // A data file of byte values, eight to a line.
    void Write(const std::string& name, const std::vector<int>& values) {
        // Values are separated by commas, with CRLF after every eighth value and after the last.
        // Ten values therefore make one line of eight and one line of two.
        std::ofstream f(docs.path() + "Support/" + name, std::ios::binary);
        for (size_t i = 0; i < values.size(); ++i) f << values[i] << ((i % 8 == 7 || i + 1 == values.size()) ? "\r\n" : ",");
    }
    void WriteText(const std::string& name, const std::string& text) {
        std::ofstream(docs.path() + "Support/" + name, std::ios::binary) << text;
    }
    std::string Send(const std::string& c) { return SendCommand(ts.s, c); }
    std::string Read(int n) { return ReadBytes(ts.s, n); }

    // docs is declared before ts, so the temporary documents folder exists before the session is
    // built and outlives it.
    test::TempDocs docs;
    test::TestSession ts;
};

// Values wrap at 256, so Ramp(3, 254) is 254, 255, 0.
std::vector<int> Ramp(int n, int from = 0) {
    std::vector<int> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = (from + i) % 256;
    return v;
}

// Takes n values from index from as raw bytes; from + n must not pass the end of v.
std::string Bytes(const std::vector<int>& v, size_t from, size_t n) {
    std::string s;
    for (size_t i = from; i < from + n; ++i) s += static_cast<char>(v[i]);
    return s;
}

} // namespace

TEST(DemoSimulator, MemoryReadsTakeTheNextValuesWhateverTheAddress) {
    Demo d;
    const auto mem = Ramp(30, 40);
    d.Write(kDemoMemoryFile, mem);
    // The count byte 0x0b asks for 11 values; the two address bytes differ between reads and are
    // ignored.
    d.Send(std::string("P\x0b\x00\x00", 4));
    EXPECT_EQ(d.Read(11), Bytes(mem, 0, 11));
    d.Send(std::string("P\x0b\x12\x34", 4));
    EXPECT_EQ(d.Read(11), Bytes(mem, 11, 11));
    // 11 + 11 + 8 = 30 values read, so the file has been used up.
    d.Send(std::string("P\x08\x00\x00", 4)); // the last eight values: the file is closed
    EXPECT_EQ(d.Read(8), Bytes(mem, 22, 8));
    d.Send(std::string("P\x0b\x00\x00", 4)); // and starts again from its beginning
    EXPECT_EQ(d.Read(11), Bytes(mem, 0, 11));
}

TEST(DemoSimulator, VersionIsAlwaysTheFirstThreeValues) {
    Demo d;
    d.Write(kDemoVersionFile, {'3', '.', '0', '9', '9'});
    for (int k = 0; k < 2; ++k) {
        d.Send("V");
        EXPECT_EQ(d.Read(3), "3.0");
    }
}

TEST(DemoSimulator, SweepsLoopOverTheRecording) {
    Demo d;
    d.ts.m().Enh.BWIndex = 3;
    // Two sweeps of 6464 values each, with the second ramp starting at 100 so that it differs from
    // the first. BWIndex 3 selects the 15k file of data set 2.
    std::vector<int> two = Ramp(6464, 0), second = Ramp(6464, 100);
    two.insert(two.end(), second.begin(), second.end());
    d.Write("Demo_dat2_15k.dat", two);
    std::vector<std::string> sweeps;
    for (int k = 0; k < 3; ++k) {
        d.Send("A");
        // The whole sweep is queued as soon as "A" is sent.
        EXPECT_EQ(RxQueueCount(d.ts.s), 6464);
        sweeps.push_back(d.Read(6464));
    }
    EXPECT_EQ(sweeps[0], Bytes(two, 0, 6464));
    EXPECT_EQ(sweeps[1], Bytes(two, 6464, 6464));
    EXPECT_EQ(sweeps[2], sweeps[0]);
}

TEST(DemoSimulator, TwoPortSweepsGetRepliesOfTheirOwnSizeBeyond1024Points) {
    // 1024 points fill 65536 bytes exactly; a larger plan is served whole, without the data-folder
    // message that would close the program.
    for (const int points : {1024, 1025, 10001}) {
        SCOPED_TRACE(points);
        Demo d;
        d.ts.m().Plan.NumPoints = points;
        // Each point takes 64 bytes, so 1024 points make 65536 and 1025 points make 65600.
        const size_t size = static_cast<size_t>(points) * 64;
        // The file holds 64 values more than one sweep, so the reply must stop at exactly size
        // bytes.
        const auto data = Ramp(static_cast<int>(size) + 64, 7);
        d.Write("Demo_dat2_140k.dat", data);
        d.Send("A");
        EXPECT_EQ(RxQueueCount(d.ts.s), static_cast<int>(size));
        const std::string got = d.Read(static_cast<int>(size));
        EXPECT_EQ(got.size(), size);
        EXPECT_EQ(got.substr(size - 64), Bytes(data, size - 64, 64));
        EXPECT_TRUE(d.ts.dialogs.shown.empty());
    }
}

TEST(DemoSimulator, BandwidthChangeKeepsTheOpenFileUntilReset) {
    Demo d;
    // One point means 64-byte sweeps, so the 128-value file holds two sweeps.
    d.ts.m().Plan.NumPoints = 1;
    d.Write("Demo_dat2_140k.dat", Ramp(128, 0));
    d.Write("Demo_dat2_70k.dat", Ramp(128, 50));
    d.Send("A");
    d.ts.m().Enh.BWIndex = 1;
    // The new bandwidth has no effect while the 140k file is open. This second sweep replaces the
    // first reply, so the queue holds values 64 to 127.
    d.Send("A");
    EXPECT_EQ(d.Read(64), Bytes(Ramp(128, 0), 64, 64)); // still the 140k recording
    d.Send("A");
    // The 70k ramp starts at 50, which is 0x32.
    EXPECT_EQ(d.Read(1), std::string(1, '\x32')); // its end reached: now the 70k one
    d.ts.m().Inst.DemoDataSet = 3;
    d.Write("Demo_dat3_70k.dat", Ramp(64, 200));
    // The reset empties the queue and drops the open file, so the next sweep opens the file for
    // data set 3 at 70k.
    DemoReset(d.ts.s);
    EXPECT_EQ(RxQueueCount(d.ts.s), 0);
    d.Send("A");
    EXPECT_EQ(d.Read(2), Bytes(Ramp(64, 200), 0, 2));
}

TEST(DemoSimulator, ReadsQueueAndPurgeStayWithinTheReply) {
    Demo d;
    d.Send("O");
    EXPECT_EQ(RxQueueCount(d.ts.s), 2);
    EXPECT_EQ(d.Read(1), "X");
    EXPECT_EQ(RxQueueCount(d.ts.s), 1);
    // A read longer than what is left returns only the rest of the reply.
    EXPECT_EQ(d.Read(5), "X"); // never bytes beyond the reply
    EXPECT_EQ(RxQueueCount(d.ts.s), 0);
    EXPECT_EQ(d.Read(4), "");

    d.Send("O");
    EXPECT_EQ(PurgeUSB(d.ts.s), "OK");
    EXPECT_EQ(RxQueueCount(d.ts.s), 0);

    // Other commands are taken without a reply; the pending reply goes.
    d.Send("O");
    // Each of these commands answers "OK" and queues nothing. The "XX" reply from "O" is dropped.
    for (const char* c : {"F", "H", "Q", "YT\x01", "W"}) EXPECT_EQ(d.Send(c), "OK") << c;
    EXPECT_EQ(RxQueueCount(d.ts.s), 0);
    // An empty command is rejected.
    EXPECT_EQ(DemoSend(d.ts.s, ""), "Error");
    // The link reports acknowledges and an alive instrument without any exchange.
    EXPECT_TRUE(WaitAck(d.ts.s));
    d.ts.m().Inst.NoResponse = true;
    CheckInstrument(d.ts.s);
    EXPECT_FALSE(d.ts.m().Inst.NoResponse);
    EXPECT_TRUE(d.ts.dialogs.shown.empty());
}

TEST(DemoSimulator, BadOrMissingFilesEndTheProgramWithTheMessage) {
    struct Case {
        const char* name;
        const char* memoryText; // nullptr: no file
        const char* command;
    } cases[] = {
        {"missing memory file", nullptr, "P\x03"},
        {"value above 255", "1,2,256\r\n", "P\x03"},
        {"not a number", "1,x,3\r\n", "P\x03"},
        {"file shorter than the read", "1,2\r\n", "P\x03"},
        {"missing sweep file", "1,2,3\r\n", "A"},
        {"missing version file", "1,2,3\r\n", "V"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Demo d;
        // Only the memory file is written, so the sweep and version cases fail for lack of their
        // own files.
        if (c.memoryText) d.WriteText(kDemoMemoryFile, c.memoryText);
        EXPECT_EQ(d.Send(c.command), "Error");
        ASSERT_EQ(d.ts.dialogs.MessageTexts().size(), 1u);
        EXPECT_EQ(d.ts.dialogs.MessageTexts()[0], "Unexpected erorr encountered. Check folder " + SupportFolder() +
                                                      " is installed. Program will close");
        EXPECT_EQ(d.ts.shell.events.back(), "EndProgram");
        EXPECT_EQ(RxQueueCount(d.ts.s), 0);
    }
    // Values before a bad item can still be read.
    Demo d;
    // Spaces around values are accepted. The read of three values stops before 300, so no error is
    // raised.
    d.WriteText(kDemoMemoryFile, " 7 , 8\r\n9,300\r\n");
    EXPECT_EQ(d.Send("P\x03"), "OK");
    EXPECT_EQ(d.Read(3), "\x07\x08\x09");
}

TEST(DemoSimulator, FileNamesFollowDataSetAndBandwidth) {
    EXPECT_EQ(DemoSweepFileName(1, 0), "Demo_dat1_140k.dat");
    EXPECT_EQ(DemoSweepFileName(4, 6), "Demo_dat4_1k.dat");
    EXPECT_EQ(DemoSweepFileName(2, 10), "Demo_dat2_10.dat");
    // Data set 0 and bandwidth index 11 give an empty name.
    EXPECT_EQ(DemoSweepFileName(0, 0), "");
    EXPECT_EQ(DemoSweepFileName(2, 11), "");
}

TEST(DemoSelect, ChoosesTheDemonstrationAndEntersDemoMode) {
    test::TestSession ts;
    DemoSelect w;
    w.Selected = 4;
    // Load replaces both the session's choice and Selected with 2, even though Selected was set to
    // 4.
    w.Load(ts.s);
    EXPECT_EQ(ts.m().Inst.DemoChoice, 2);
    EXPECT_EQ(w.Selected, 2);
    w.Selected = 3;
    w.ButtonClick(ts.s);
    EXPECT_EQ(ts.m().Inst.DemoChoice, 3);
    // Choices 1 and 3 keep their own data set; 0, 5 and -1 fall back to set 2. Each of them turns
    // demo mode and the instrument on.
    for (auto [choice, set] : {std::pair{3, 3}, {1, 1}, {0, 2}, {5, 2}, {-1, 2}}) {
        ts.m().Inst.DemoChoice = static_cast<int16_t>(choice);
        StartDemoMode(ts.s);
        EXPECT_EQ(ts.m().Inst.DemoDataSet, set) << choice;
        EXPECT_TRUE(ts.m().Inst.DemoActive);
        EXPECT_TRUE(ts.m().Inst.InstrumentOpen);
    }
}

TEST(DemoSimulator, TheLibraryHasNoDemoMode) {
    test::TestSession ts(Profile::Library);
    ts.m().Inst.DemoActive = true;
    ts.m().Inst.InstrumentOpen = true;
    // In the Library profile the command goes to the device path even with the demo flags set, and
    // no demo reply is queued.
    EXPECT_EQ(SendCommand(ts.s, "O"), "Error"); // to the (absent) device, not the simulator
    EXPECT_EQ(ts.m().Demo.ReplyLength, 0);
}
