#include "instrument/sweep_loops.h"

#include <string>

#include "instrument/instrument_settings.h"
#include "instrument/plan_upload.h"
#include "instrument/point_processing.h"
#include "instrument/usb_link.h"
#include "model/embed_network.h"
#include "platform/events.h"

namespace tam {

namespace {

// How the four loops differ.
struct LoopTraits {
    bool guardOnThru; // MeasureS21 needs a thru calibration, the others any calibration
    const char* guardMessage;
    const char* guardTitle;
    const char* setupTitle; // of the set-up "No Response"
    MsgIcon setupIcon;
    const char* timeoutTitle;
    MsgIcon timeoutIcon;
    const char* preSweepCommand; // sent once before the first sweep, or nullptr
    const char* sweepCommand;
    int averagingObjects;
    const char* limitSet;
    bool clearsTimer1Flag;
    bool purgeAtEnd;
    bool restPointAtEnd;
    bool stopsOnTimeout = false; // the full two-port loop presses STOP itself after a time-out
};

constexpr MsgIcon kWarning = MsgIcon::Exclamation;
constexpr MsgIcon kError = MsgIcon::Critical;

// True once the clock has passed the deadline; sound across the wrap of the 32-bit clock.
bool Passed(uint32_t now, uint32_t deadline) {
    return static_cast<int32_t>(now - deadline) > 0;
}

class SweepLoop {
  public:
    SweepLoop(Session& s, const LoopTraits& traits, int16_t& counter, std::string (*processor)(Session&))
        : s_(s), m_(s.m()), t_(traits), counter_(counter), processor_(processor) {}

    void Run() {
        if (SetUp())
            Sweeps();
        // The Calibration button's request is served however the loop ended (a time-out too), so
        // that it never opens the window at the end of some later sweep.
        if (m_.Run.CalFormAfterSweep) {
            m_.Run.CalFormAfterSweep = false;
            s_.shell().ShowCalibrationWindow();
        }
    }

  private:
    Session& s_;
    DataModel& m_;
    const LoopTraits& t_;
    int16_t& counter_;
    std::string (*processor_)(Session&); // the full two-port loop picks it anew from UTCalOn
    std::string panel5_;                 // what this loop last wrote to panel 5

    void Panel5(const std::string& text) {
        if (text == panel5_)
            return;
        panel5_ = text;
        s_.shell().SetStatusPanel(5, text);
    }

    void Message(const char* text, MsgIcon icon, const char* title) {
        s_.dialogs().MsgBox(text, MsgButtons::OK, icon, title);
    }

    void InitAveraging() {
        if (m_.Enh.NumAverages <= 1)
            return;
        for (int i = 0; i < t_.averagingObjects; ++i) {
            std::optional<MovingAver>& av = m_.MovAvObjects[i];
            if (!av)
                av.emplace();
            av->init(m_.Plan.NumPoints, m_.Enh.NumAverages);
        }
    }

    void ReturnIdle() {
        PurgeUSB(s_);
        m_.Run.SweepStatusText = "Sweep Off";
        Panel5(m_.Run.SweepStatusText);
        m_.Run.SweepRunning = false;
        m_.Run.SweepStopped = true;
        s_.shell().StopMeasurementClick();
    }

    bool SetUp() {
        const bool calibrated = t_.guardOnThru ? m_.Cal.ThruCalDone : m_.Cal.CalOn;
        if (!calibrated) {
            Message(t_.guardMessage, kWarning, t_.guardTitle);
            ReturnIdle();
            return false;
        }
        s_.shell().SetTimer1Enabled(false);
        // Bytes left over from an earlier exchange (a timed-out sweep) would be taken for the
        // alive answer.
        if (RxQueueCount(s_) > 0)
            PurgeUSB(s_);
        CheckInstrument(s_);
        if (m_.Inst.NoResponse) {
            Message("No Response", t_.setupIcon, t_.setupTitle);
            s_.shell().SetTimer1Enabled(true);
            ReturnIdle();
            return false;
        }
        s_.shell().SetTimer1Enabled(true);
        // A write outside the measurement plan (the generator's CW point) may have damaged it.
        if (!EnsurePlanLoaded(s_, t_.guardTitle)) {
            ReturnIdle();
            return false;
        }
        RegridEmbedNetworks();
        if (t_.preSweepCommand) {
            SendCommand(s_, t_.preSweepCommand);
            const bool forward = std::string(t_.preSweepCommand) == "Ye";
            DelayMs(s_, forward ? 500 : (m_.Enh.BWIndex >= 6 ? 1000 : 350));
        }
        m_.Run.SweepRunning = true;
        m_.Run.SweepStatusText = "SWEEP ON";
        Panel5(m_.Run.SweepStatusText);
        InitAveraging();
        return true;
    }

    // Fixture networks read for another plan are resampled onto this one: arrays kept per point
    // would otherwise remove at each point the network of another frequency. Where the sweep
    // reaches beyond a network's file its end intervals are extrapolated.
    void RegridEmbedNetworks() {
        const bool wasOn[2] = {m_.Emb.Port1NetOn, m_.Emb.Port2NetOn};
        RegridNetworks(m_.Emb, m_.Plan);
        if (wasOn[0] != m_.Emb.Port1NetOn || wasOn[1] != m_.Emb.Port2NetOn)
            s_.settings().EmbeddingStateChanged();
    }

    void Sweeps() {
        while (m_.Run.SweepRunning) {
            if (!OneSweep())
                return; // timed out: the end steps do not run
            AfterSweep();
        }
        End();
    }

    // One sweep; false when it timed out.
    bool OneSweep() {
        // Late surplus of the previous sweep must not be read as this sweep's first point.
        if (RxQueueCount(s_) > 0)
            PurgeUSB(s_);
        SendCommand(s_, t_.sweepCommand);
        Clock& clock = s_.clock();
        const uint32_t d =
            250u * static_cast<uint32_t>(m_.Enh.BWIndex) + 10u * static_cast<uint32_t>(m_.Plan.NumPoints);
        counter_ = 0;
        uint32_t deadline = clock.timeGetTime() + d;
        m_.Inst.NoResponse = false;
        for (;;) {
            if (RxQueueCount(s_) > 0) {
                processor_(s_);
                deadline = clock.timeGetTime() + d;
                Panel5(m_.Run.SweepStatusText);
            } else if (m_.Enh.TriggerMode > 0) {
                Panel5("Trig?");
            }
            if (m_.Enh.TriggerMode > 0)
                deadline = clock.timeGetTime() + d;
            if (Passed(clock.timeGetTime(), deadline)) {
                TimeOut();
                return false;
            }
            if (counter_ >= m_.Plan.NumPoints)
                return true;
            DoEvents();
            if (!m_.Run.SweepRunning) {
                if (RxQueueCount(s_) > 0) {
                    PurgeUSB(s_);
                    SendCommand(s_, "O");
                    AbortWait();
                    return true;
                }
                if (m_.Enh.TriggerMode > 0) {
                    SendCommand(s_, "O");
                    AbortWait();
                    return true;
                }
            }
        }
    }

    // Reads what the instrument still sends until its "XX", for at most 1000 ms.
    void AbortWait() {
        Clock& clock = s_.clock();
        const uint32_t deadline = clock.timeGetTime() + 1000;
        std::string stopBuffer;
        for (;;) {
            if (RxQueueCount(s_) > 0)
                stopBuffer += ReadBytes(s_, 1);
            if (stopBuffer.size() > 1 && stopBuffer.compare(stopBuffer.size() - 2, 2, "XX") == 0)
                break;
            if (Passed(clock.timeGetTime(), deadline))
                break;
        }
        counter_ = static_cast<int16_t>(m_.Plan.NumPoints);
        s_.shell().SetTimer4Enabled(false);
        PurgeUSB(s_);
        DelayMs(s_, 100);
    }

    void AfterSweep() {
        EnhancementSettings& e = m_.Enh;
        if (t_.clearsTimer1Flag && m_.Run.Timer1Flag)
            m_.Run.Timer1Flag = false;
        if (e.AveragesPending) {
            if (s_.shell().AverOnSelected()) {
                e.NumAverages = e.AverSetting;
                RestartAveraging(s_);
            } else if (e.AverOffPending) {
                e.NumAverages = 1;
                RestartAveraging(s_);
                e.AverOffPending = false;
            }
            InitAveraging();
        }
        ApplyPendingTriggerAndCWTime(s_);
        s_.shell().HideUpdatingNotice();
        if (m_.Lim.LimitAlarm && m_.Lim.LimitsOn)
            s_.graph().LimitTest(t_.limitSet);
        ApplyPendingBandwidthAndLevel(s_);
        if (m_.Disp.DisplayMode == "Data+" && !s_.settings().TraceHoldOffSelected())
            s_.graph().RedrawGraphs(true);
    }

    void TimeOut() {
        m_.Inst.NoResponse = true;
        PurgeUSB(s_);
        if (m_.Run.SweepRunning)
            Message("No Response", t_.timeoutIcon, t_.timeoutTitle);
        // Whatever arrived while the message was up would corrupt the next exchange.
        PurgeUSB(s_);
        m_.Run.SweepStatusText = "Sweep Off";
        Panel5(m_.Run.SweepStatusText);
        m_.Run.SweepRunning = false;
        m_.Run.SweepStopped = true;
        if (t_.stopsOnTimeout)
            s_.shell().StopMeasurementClick();
    }

    void End() {
        if (t_.purgeAtEnd)
            PurgeUSB(s_);
        m_.Run.SweepStopped = true;
        m_.Run.SweepStatusText = "Sweep Off";
        s_.shell().HideSweepStoppingNotice();
        Panel5(m_.Run.SweepStatusText);
        s_.graph().RedrawGraphs(true);
        s_.shell().SetTimer1Enabled(false);
        if (t_.restPointAtEnd)
            SendYNWord(s_);
        s_.shell().SetTimer1Enabled(true);
    }
};

const LoopTraits kS11{false,         "No Calibration",
                      "Measure S11", "Measure S11",
                      kWarning,      "Measure S11",
                      kWarning,      nullptr,
                      "F",           1,
                      "S11",         true,
                      false,         true};
const LoopTraits kS11S21{false,
                         "No Calibration",
                         "Measure S11+S21",
                         "Measure S11+S21",
                         kError,
                         "Measure S11+S21",
                         kError,
                         nullptr,
                         "F",
                         2,
                         "S121",
                         true,
                         false,
                         true};
const LoopTraits kS21{true,
                      "No Thru Calibration",
                      "Measure S21.",
                      "Measure S21..",
                      kError,
                      "Measure S21...",
                      kError,
                      "Ye",
                      "F",
                      2,
                      "S21",
                      true,
                      false,
                      false};
const LoopTraits kAll{false,         "No Calibration",
                      "Measure All", "Measure All",
                      kError,        "Measure All",
                      kError,        "YE",
                      "A",           4,
                      "ALL",         false,
                      true,          true,
                      true};

} // namespace

void MeasureS11(Session& s) {
    SweepLoop(s, kS11, s.m().Run.PointIndex, ProcessS11Data).Run();
}

void MeasureS11S21(Session& s) {
    SweepLoop(s, kS11S21, s.m().Run.PointIndex2, ProcessS11S21Data).Run();
}

void MeasureS21(Session& s) {
    SweepLoop(s, kS21, s.m().Run.PointIndexS21, ProcessS21Data).Run();
}

void MeasureAll(Session& s) {
    auto pick = [](Session& ss) { return ss.m().Cal.UTCalOn ? ProcessAllDataUT(ss) : ProcessAllData(ss); };
    SweepLoop(s, kAll, s.m().Run.PointIndex2, +pick).Run();
}

} // namespace tam
