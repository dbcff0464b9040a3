/*
 * Tests the USB link layer against a simulated instrument: opening and configuring the bridge,
 * writes, reads with time-outs and recovery, acknowledgement waits, queue counts and purges, the
 * alive check and the millisecond delay. Each test builds a SimRig whose virtual instrument
 * records what the link did, such as opens, closes, writes, purges and recovery cycles. The
 * instrument can be told to fail opens, settings or writes, to go silent, to drop or corrupt its
 * output, or to be unplugged. Elapsed time is read from a test clock, so time expectations such as
 * kSilentReadMs are exact. Many tests loop over Profile::Program and Profile::Library because the
 * two profiles write, read and recover differently.
 */
#include <gtest/gtest.h>

#include "instrument/sim_rig.h"

using namespace tam;
using test::SimRig;
using test::Str;
using FS = sim::VirtualInstrument::FailingSetting;

// Time a read of a silent instrument costs: a 4000 ms pass, the recovery (waits of more than
// 100 ms and 2000 ms around the close and reopen), and a second 4000 ms pass.
constexpr uint32_t kSilentReadMs = 4000 + 101 + 2001 + 4000;

// The rig is built with false, so OpenUSB does the open itself. Afterwards the handle is non-zero,
// the description is kept, and the link carries 4000 ms time-outs, 512-byte transfer sizes,
// latency 1 and the shown flow-control and XON/XOFF values.
TEST(OpenUSB, ConfiguresTheDeviceAndKeepsItsDescription) {
    SimRig r(Profile::Program, false);
    EXPECT_EQ(OpenUSB(r.s(), kUSBDescription), "OK");
    EXPECT_EQ(r.m().Inst.USBDescription, kUSBDescription);
    EXPECT_NE(r.m().Inst.USBHandle, 0u);
    const auto& l = r.vi.link;
    EXPECT_EQ(l.ReadTimeout, 4000u);
    EXPECT_EQ(l.WriteTimeout, 4000u);
    EXPECT_EQ(l.InSize, 512u);
    EXPECT_EQ(l.OutSize, 512u);
    EXPECT_EQ(l.Latency, 1);
    EXPECT_EQ(l.Flow, 0x0100);
    EXPECT_EQ(l.Xon, 0x11);
    EXPECT_EQ(l.Xoff, 0x13);
}

// Each case arms one failure before OpenUSB. Only the case where the second attempt succeeds ends
// with a handle and one open device. Every other case returns its own text with the handle zero
// and nothing open, and no driver call is refused.
TEST(OpenUSB, FailuresGiveTheirTextAndLeaveNothingOpen) {
    struct Case {
        const char* name;
        int failOpens;
        FS failSetting;
        bool unplugged;
        const char* expected;
        bool stayOpen;
    } cases[] = {
        {"first open fails, second succeeds", 1, FS::None, false, "OK", true},
        {"both opens fail", 2, FS::None, false, "Open Failed", false},
        {"no device", 0, FS::None, true, "Open Failed", false},
        {"time-outs", 0, FS::Timeouts, false, "SetTimeouts Failed", false},
        {"transfer sizes", 0, FS::USBParameters, false, "Set USB Failed", false},
        {"latency", 0, FS::Latency, false, "Latency Timer Set Failed", false},
        {"flow control", 0, FS::FlowControl, false, "Flow Control Set Failed", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh rig per case, so one case's armed failures and open state cannot leak into the
        // next.
        SimRig r(Profile::Program, false);
        r.vi.FailNextOpens = c.failOpens;
        r.vi.FailSetting = c.failSetting;
        if (c.unplugged) r.vi.Unplug();
        EXPECT_EQ(OpenUSB(r.s(), kUSBDescription), c.expected);
        EXPECT_EQ(r.s().ftdi().OpenCount(), c.stayOpen ? 1u : 0u);
        EXPECT_EQ(r.m().Inst.USBHandle != 0, c.stayOpen);
        EXPECT_EQ(r.s().ftdi().RefusedCalls(), 0u);
    }
}

// The default rig is already open, so OpenUSB finds the device busy. It closes the link and opens
// again by the same description, which gives two OpenArgs entries, one close and one successful
// open. The V exchange afterwards shows that the reopened link works.
TEST(OpenUSB, OverTheOpenLinkTheBusyDeviceIsClosedAndOpenedAgain) {
    SimRig r;
    EXPECT_EQ(OpenUSB(r.s(), kUSBDescription), "OK");
    EXPECT_EQ(r.vi.link.OpenArgs, (std::vector<std::string>{kUSBDescription, kUSBDescription}));
    EXPECT_EQ(r.vi.link.Closes, 1);
    EXPECT_EQ(r.vi.link.Opens, 1);
    EXPECT_EQ(r.s().ftdi().OpenCount(), 1u);
    SendCommand(r.s(), "V");
    EXPECT_EQ(ReadBytes(r.s(), 3), "3.0");
}

// No SimRig here: the session talks to the real back end. Closing a handle that never opened
// reports Close Failed rather than reaching the driver.
TEST(OpenUSB, WithoutAnyDeviceTheUsbBackEndReportsOpenFailed) {
    test::TestSession ts; // the libftdi back end; no bridge of that description is attached
    EXPECT_EQ(OpenUSB(ts.s, "FT240X USB FIFO (absent)"), "Open Failed");
    EXPECT_EQ(CloseUSB(ts.s), "Close Failed");
    EXPECT_EQ(ts.s.ftdi().RefusedCalls(), 0u);
}

// YW with its argument byte is three bytes. Program sends one write per byte and Library sends one
// write for the whole string, while the instrument receives identical bytes either way.
TEST(SendCommand, ProgramWritesByteByByteLibraryInOneCall) {
    for (Profile p : {Profile::Program, Profile::Library}) {
        SimRig r(p);
        EXPECT_EQ(SendCommand(r.s(), std::string("YW\x03", 3)), "OK");
        EXPECT_EQ(Str(r.vi.Received()), std::string("YW\x03", 3));
        EXPECT_EQ(r.vi.link.Writes, p == Profile::Program ? 3 : 1);
    }
}

// One failed write costs one close-and-reopen cycle and a retry that delivers the command exactly
// once. Two failed writes exhaust the retry, so the call returns Error and nothing arrives.
TEST(SendCommand, AWriteErrorRecoversAndRetries) {
    for (Profile p : {Profile::Program, Profile::Library}) {
        SimRig r(p);
        r.vi.FailNextWrites = 1;
        EXPECT_EQ(SendCommand(r.s(), "YL"), "OK");
        EXPECT_EQ(Str(r.vi.Received()), "YL"); // nothing lost, nothing doubled
        EXPECT_EQ(r.vi.link.Cycles, 1);
        EXPECT_EQ(r.vi.link.Opens, 1);

        r.vi.FailNextWrites = 2;
        r.vi.ClearTranscript();
        EXPECT_EQ(SendCommand(r.s(), "YL"), "Error");
        EXPECT_EQ(Str(r.vi.Received()), "");
    }
}

TEST(ReadBytes, RepliesShortRepliesAndSilence) {
    for (Profile p : {Profile::Program, Profile::Library}) {
        SimRig r(p);
        SendCommand(r.s(), std::string("P\x0b\x00\x00", 4));
        // P with count 11 at address 0 returns the 11-byte identity field. A whole reply comes
        // back at once, and the clock stays at 0.
        EXPECT_EQ(ReadBytes(r.s(), 11), "GT58-72-61 ");
        EXPECT_EQ(r.Now(), 0u);

        // A partial reply comes back short after the time-out, without recovery (the library
        // asks once more for the missing bytes, which costs it a second time-out).
        r.vi.DropOutput(5, 6);
        SendCommand(r.s(), std::string("P\x0b\x00\x00", 4));
        EXPECT_EQ(ReadBytes(r.s(), 11), "GT58-");
        // Program gives up after one 4000 ms time-out. Library asks again for the missing six
        // bytes and waits a second time-out, for 8000 ms.
        EXPECT_EQ(r.Now(), p == Profile::Program ? 4000u : 8000u);
        EXPECT_EQ(r.vi.link.Cycles, 0);

        // Silence: two passes with a recovery between them, in test-clock time.
        const uint32_t t0 = r.Now();
        EXPECT_EQ(ReadBytes(r.s(), 3), "");
        // The read returns empty after the full silent-read cost. It causes exactly one recovery
        // cycle, and that cycle reopens by the stored description.
        EXPECT_EQ(r.Now() - t0, kSilentReadMs);
        EXPECT_EQ(r.vi.link.Cycles, 1);
        EXPECT_EQ(r.vi.link.OpenArgs, std::vector<std::string>{kUSBDescription});
        EXPECT_EQ(ReadBytes(r.s(), 0), "");
    }
}

// Corrupting the one ack byte makes WaitAck false at once, with the clock still at 0. Silence
// makes it false after the full silent-read cost. With InstrumentOpen cleared, WaitAck returns
// false without reading, so the reply byte stays queued.
TEST(WaitAck, AcknowledgeGarbageSilenceAndClosedInstrument) {
    SimRig r;
    SendCommand(r.s(), std::string("YT\x00", 3));
    EXPECT_TRUE(WaitAck(r.s()));
    r.vi.CorruptOutput(0, 1);
    SendCommand(r.s(), std::string("YT\x00", 3));
    EXPECT_FALSE(WaitAck(r.s()));
    EXPECT_EQ(r.Now(), 0u);

    r.vi.Silent = true;
    SendCommand(r.s(), std::string("YT\x00", 3));
    EXPECT_FALSE(WaitAck(r.s()));
    EXPECT_EQ(r.Now(), kSilentReadMs);

    r.m().Inst.InstrumentOpen = false;
    r.vi.Silent = false;
    SendCommand(r.s(), std::string("YT\x00", 3));
    EXPECT_FALSE(WaitAck(r.s()));
    EXPECT_EQ(RxQueueCount(r.s()), 1); // nothing was read
}

TEST(RxQueueCountAndPurge, CountWaitingBytesAndEmptyTheQueue) {
    SimRig r;
    SendCommand(r.s(), std::string("P\x0b\x00\x00", 4));
    // The 11-byte P reply is counted while it waits unread, and a successful count leaves
    // USBStatus at OK.
    EXPECT_EQ(RxQueueCount(r.s()), 11);
    EXPECT_EQ(r.m().Inst.USBStatus, "OK");
    EXPECT_EQ(PurgeUSB(r.s()), "OK");
    EXPECT_EQ(r.vi.link.Purges, 2); // receive, then transmit
    EXPECT_EQ(RxQueueCount(r.s()), 0);

    EXPECT_EQ(CloseUSB(r.s()), "OK");
    // Once the link is closed, counting reports 0 and sets USBStatus to Error, and purging or
    // closing again reports failure.
    EXPECT_EQ(RxQueueCount(r.s()), 0);
    EXPECT_EQ(r.m().Inst.USBStatus, "Error");
    EXPECT_EQ(PurgeUSB(r.s()), "Error");
    EXPECT_EQ(CloseUSB(r.s()), "Close Failed");
    EXPECT_EQ(r.s().ftdi().RefusedCalls(), 0u); // a closed handle never reaches the driver
}

// The check sends a single Q and returns the one-byte answer. R clears a NoResponse flag set
// beforehand, without any time-out.
TEST(CheckInstrument, AliveInstrumentAnswersQ) {
    for (Profile p : {Profile::Program, Profile::Library}) {
        SimRig r(p);
        r.m().Inst.NoResponse = true;
        EXPECT_EQ(CheckInstrument(r.s()), "R");
        EXPECT_FALSE(r.m().Inst.NoResponse);
        EXPECT_EQ(Str(r.vi.Received()), "Q");
        EXPECT_EQ(r.Now(), 0u);
    }
}

TEST(CheckInstrument, SilentInstrumentIsTriedByTheModelNameAndLeavesTheLinkClosed) {
    for (Profile p : {Profile::Program, Profile::Library}) {
        SCOPED_TRACE(p == Profile::Program ? "program" : "library");
        SimRig r(p);
        r.vi.Silent = true;
        EXPECT_EQ(CheckInstrument(r.s()), "E");
        EXPECT_TRUE(r.m().Inst.NoResponse);
        EXPECT_EQ(Str(r.vi.Received()), "Q");
        EXPECT_EQ(r.Now(), kSilentReadMs);
        // The read's recovery reopens by the description; the check's open by the model name
        // finds no such device, closes the link and tries once more.
        EXPECT_EQ(r.vi.link.OpenArgs,
                  (std::vector<std::string>{kUSBDescription, "GT58-72-61", "GT58-72-61"}));
        // After the failed check no device is left open, but USBDescription still holds the
        // description, so a later recovery can reopen by it.
        EXPECT_EQ(r.s().ftdi().OpenCount(), 0u);
        EXPECT_EQ(r.m().Inst.USBDescription, kUSBDescription);

        // Once it answers again, the next write's recovery reopens it by its description.
        r.vi.Silent = false;
        r.vi.ClearTranscript();
        EXPECT_EQ(CheckInstrument(r.s()), "R");
        EXPECT_FALSE(r.m().Inst.NoResponse);
        EXPECT_EQ(Str(r.vi.Received()), "Q");
        EXPECT_EQ(r.s().ftdi().OpenCount(), 1u);
    }
}

// The bridge now reports the model name as its description and the first Q is dropped. The open by
// the model name succeeds, and a second Q is answered. The check returns an empty string, yet
// NoResponse stays false and the model name becomes the stored description.
TEST(CheckInstrument, AnswerAfterTheOpenByTheModelNameCountsAsAlive) {
    SimRig r(Profile::Library);
    r.vi.Description = "GT58-72-61"; // the bridge now describes itself by the model name
    r.vi.DropOutput(0, 1);            // the first "Q" gets no answer
    EXPECT_EQ(CheckInstrument(r.s()), "");
    EXPECT_FALSE(r.m().Inst.NoResponse);
    EXPECT_EQ(Str(r.vi.Received()), "QQ");
    EXPECT_EQ(r.m().Inst.USBDescription, "GT58-72-61");
    EXPECT_EQ(r.s().ftdi().OpenCount(), 1u);
}

// With DemoActive set, the check only clears NoResponse and sends nothing to the instrument.
TEST(CheckInstrument, DemoModeOnlyClearsNoResponse) {
    SimRig r;
    r.m().Inst.DemoActive = true;
    r.m().Inst.NoResponse = true;
    CheckInstrument(r.s());
    EXPECT_FALSE(r.m().Inst.NoResponse);
    EXPECT_TRUE(r.vi.Received().empty());
}

TEST(RecoverUSB, CablePulledMidReplyAndPluggedBackInTime) {
    SimRig r;
    // The cable drops after four reply bytes and is back before the reopen. The read returns those
    // four bytes without showing any dialog.
    r.vi.UnplugAfterOutput(4, 1000);
    SendCommand(r.s(), std::string("P\x0b\x00\x00", 4));
    EXPECT_EQ(ReadBytes(r.s(), 11), "GT58");
    EXPECT_TRUE(r.ts.dialogs.shown.empty());
    // The cable is back by the time the link reopens; the next exchange works.
    SendCommand(r.s(), "V");
    EXPECT_EQ(ReadBytes(r.s(), 3), "3.0");
}

// With the cable gone for good, the write returns Error and the read returns empty. Only Program
// shows the replug message, and neither profile has a driver call refused.
TEST(RecoverUSB, CableGoneForGoodAsksTheUserOnlyInTheProgram) {
    for (Profile p : {Profile::Program, Profile::Library}) {
        SimRig r(p);
        r.vi.Unplug();
        EXPECT_EQ(SendCommand(r.s(), "V"), "Error");
        EXPECT_EQ(ReadBytes(r.s(), 3), "");
        const auto texts = r.ts.dialogs.MessageTexts();
        if (p == Profile::Program) {
            ASSERT_FALSE(texts.empty());
            EXPECT_EQ(texts[0], "USB error. Unplug and replug the USB connector to continue");
        } else {
            EXPECT_TRUE(texts.empty());
        }
        EXPECT_EQ(r.s().ftdi().RefusedCalls(), 0u);
    }
}

// With 100 bytes waiting, ReadBlock128 returns all 100. With 130 waiting, it returns 128 and
// leaves 2 in the queue.
TEST(ReadBlock128, ShortBlockIsTopUpReadOnce) {
    SimRig r;
    r.vi.Reply(sim::Bytes(100, 7));
    const std::string b = ReadBlock128(r.s());
    EXPECT_EQ(b, std::string(100, '\x07'));
    r.vi.Reply(sim::Bytes(130, 9));
    EXPECT_EQ(ReadBlock128(r.s()).size(), 128u);
    EXPECT_EQ(RxQueueCount(r.s()), 2);
}

// DelayMs waits one millisecond more than asked: 0 gives 1, 500 gives 501 and 32767 gives 32768.
// It does the same when the clock wraps from 0xFFFFFF00, and a negative count waits nothing.
// Unsigned subtraction of the start keeps the wrap case exact.
TEST(DelayMs, WaitsMoreThanTheGivenTimeAcrossTheClockWrap) {
    struct Case {
        uint32_t start;
        int16_t ms;
        uint32_t waited;
    } cases[] = {{0, 0, 1}, {0, 500, 501}, {0xFFFFFF00u, 500, 501}, {10, -5, 0}, {0, 32767, 32768}};
    for (const Case& c : cases) {
        test::TestSession ts;
        ts.clock.Advance(c.start);
        DelayMs(ts.s, c.ms);
        EXPECT_EQ(ts.clock.Now() - c.start, c.waited) << c.ms;
    }
}
