/*
 * Implements the session's settings services by working on the settings windows through the window
 * registry, and registers the factories of five windows. Each setter finds its window with Form;
 * unless the window reports Acting, it calls Pull, changes the engine's controls, then calls Push.
 * Getters call Pull the same way and then read the engine's controls, answering a neutral value
 * when there is no window. One services object per session lives in a static map, and the session
 * is given a pointer to it.
 */
#include "settings/register_windows.h"

#include <map>
#include <memory>

#include "platform/qt/window_registry.h"
#include "services/session.h"
#include "settings/settings_windows.h"

namespace tam {

namespace {

// The settings services of a session, answered by its windows.
class SettingsWindowServices final : public SettingsServices {
  public:
    // Only a reference to the registry is kept, so the registry must outlive this object.
    explicit SettingsWindowServices(WindowRegistry& reg) : reg_(reg) {}

    void SetEnhanceCWTimeText(const std::string& t) override {
        Enhance([&](auto& c) { c.Text3 = t; });
    }
    void SetEnhanceSettleText(const std::string& t) override {
        Enhance([&](auto& c) { c.Text5 = t; });
    }
    void SetEnhanceTimeInputText(const std::string& t) override {
        Enhance([&](auto& c) { c.TimeInput = t; });
    }
    void SetEnhanceLevelText(const std::string& t) override {
        Enhance([&](auto& c) { c.Text2 = t; });
    }
    // No window gives an empty text; otherwise controls are refreshed by Pull before TimeInput is
    // read.
    std::string TimeInputText() const override {
        auto* w = Form<EnhancePara>("EnhancePara");
        if (!w)
            return "";
        if (!w->Acting())
            w->Pull();
        return w->engine().c.TimeInput;
    }
    void SetEnhanceErTexts(const std::string& er, const std::string& velocity) override {
        Enhance([&](auto& c) {
            c.Text4 = er;
            c.Text6 = velocity;
        });
    }
    void SetEnhanceSmoothingText(const std::string& t) override {
        Enhance([&](auto& c) { c.InputSmoothing = t; });
    }
    void SetEnhanceAveragesText(const std::string& t) override {
        Enhance([&](auto& c) { c.InputAverages = t; });
    }
    void SetEnhanceSmoothAperText(const std::string& t) override {
        Enhance([&](auto& c) { c.SmoothAper = t; });
    }
    // The list index is stored as given, without a range check.
    void SelectEnhanceBandwidth(int i) override {
        Enhance([&](auto& c) { c.ListDwell = i; });
    }
    void SetEnhanceConvertZoCheck(int tick) override {
        // Any nonzero tick counts as checked.
        Enhance([&](auto& c) { c.Check3 = tick != 0; });
    }
    void SetEnhanceZoText(const std::string& t) override {
        Enhance([&](auto& c) { c.Text1 = t; });
    }
    void SetEnhanceExtZoMatchCheck(int tick) override {
        Enhance([&](auto& c) { c.Check4 = tick != 0; });
    }
    void SelectEnhanceRefPlaneUnits(int i) override {
        Enhance([&](auto& c) { c.ListRefPlaneInput = i; });
    }
    void SetEnhanceChannelCaption(const std::string& t) override {
        Enhance([&](auto& c) { c.Label4 = t; });
    }
    // No Pull here: the engine updates its own embedding state, and only the result is pushed to
    // the window.
    void EmbeddingStateChanged() override {
        if (auto* w = Form<EnhancePara>("EnhancePara")) {
            w->engine().SyncEmbedding();
            if (!w->Acting())
                w->Push();
        }
    }

    // With no memory window, Hold() answers Off, so the hold reads as off and not as max.
    bool TraceHoldOffSelected() const override { return Hold() == TraceHold::Off; }
    bool TraceHoldMaxSelected() const override { return Hold() == TraceHold::Max; }
    void SelectHoldOff() override {
        if (auto* w = Form<MemoryPara>("MemoryPara")) {
            w->engine().c.Hold = TraceHold::Off;
            if (!w->Acting())
                w->Push();
        }
    }

    void ShowMemoryMath() override {
        if (auto* w = Form<MemoryPara>("MemoryPara")) {
            w->engine().ShowMathInForce();
            if (!w->Acting())
                w->Push();
        }
    }

    // Numbers outside 1 to 16, or no window, give an empty text.
    std::string LimitsSetText(int n) const override {
        auto* w = Form<LimitsSet>("LimitsSet");
        if (!w || n < 1 || n > 16)
            return "";
        if (!w->Acting())
            w->Pull();
        return w->engine().c.Text[n];
    }
    void SetLimitsSetText(int n, const std::string& t) override {
        if (n >= 1 && n <= 16)
            Limits([&](auto& c) { c.Text[n] = t; });
    }
    // Numbers outside 1 to 19, or no window, give 0; otherwise the stored flag is answered as 1 or
    // 0.
    int LimitsSetCheck(int n) const override {
        auto* w = Form<LimitsSet>("LimitsSet");
        if (!w || n < 1 || n > 19)
            return 0;
        if (!w->Acting())
            w->Pull();
        return w->engine().c.Check[n] ? 1 : 0;
    }
    void SetLimitsSetCheck(int n, int tick) override {
        if (n >= 1 && n <= 19)
            Limits([&](auto& c) { c.Check[n] = tick != 0; });
    }
    // Unticks box 5 with the same Pull, change, Push steps as the other limit setters.
    void ClearShowLimits() override {
        Limits([](auto& c) { c.Check[5] = false; });
    }

    void SetDisplayValuesCheck(int tick) override {
        Display([&](DisplayPara& w) { w.engine().c.Check1 = tick != 0; });
    }
    void RestoreDisplay(int channel) override {
        Display([&](DisplayPara& w) { w.engine().RestoreDisplay(channel); });
    }
    void ShowDisplaySettings(int channel) override {
        Display([&](DisplayPara& w) { w.engine().ShowDisplaySettings(channel); });
    }
    void SetDisplayActiveChannelList(int i) override {
        Display([&](DisplayPara& w) { w.engine().c.ActChSel = i; });
    }
    // A panel not created yet selects no channel: its load shows channel 1 under "CH1".
    bool DisplayChannelSelected(int channel) const override {
        // Existing is used here instead of Form, so asking this question does not make the panel.
        auto* w = qobject_cast<DisplayPara*>(reg_.Existing("DisplayPara"));
        if (!w)
            return false;
        if (!w->Acting())
            w->Pull();
        // True only when the panel's selected channel number equals the one asked for.
        return w->engine().c.ChannelSel == channel;
    }

  private:
    // qobject_cast gives null when the registry answers null or an object of another type, so
    // every caller checks the result.
    template <class W> W* Form(const char* name) const { return qobject_cast<W*>(reg_.Get(name)); }
    // Enhance, Limits and Display share one order: Pull, change, Push. While the window reports
    // Acting, both Pull and Push are skipped and only the change is made.
    template <class F> void Enhance(F f) {
        if (auto* w = Form<EnhancePara>("EnhancePara")) {
            if (!w->Acting())
                w->Pull();
            f(w->engine().c);
            if (!w->Acting())
                w->Push();
        }
    }
    template <class F> void Limits(F f) {
        if (auto* w = Form<LimitsSet>("LimitsSet")) {
            if (!w->Acting())
                w->Pull();
            f(w->engine().c);
            if (!w->Acting())
                w->Push();
        }
    }
    template <class F> void Display(F f) {
        if (auto* w = Form<DisplayPara>("DisplayPara")) {
            if (!w->Acting())
                w->Pull();
            // Display passes the whole window, not only its controls, so callers can call engine
            // methods such as RestoreDisplay.
            f(*w);
            if (!w->Acting())
                w->Push();
        }
    }
    // No memory window counts as hold off.
    TraceHold Hold() const {
        auto* w = Form<MemoryPara>("MemoryPara");
        if (!w)
            return TraceHold::Off;
        if (!w->Acting())
            w->Pull();
        return w->engine().c.Hold;
    }
    WindowRegistry& reg_;
};

// One set of services per session, replaced when the session registers again.
std::map<Session*, std::unique_ptr<SettingsWindowServices>>& Services() {
    // A function-local static, made on first use and keyed by the session's address.
    static std::map<Session*, std::unique_ptr<SettingsWindowServices>> services;
    return services;
}

} // namespace

void RegisterSettingsWindows(WindowRegistry& registry, Session& s) {
    // The factories hold the session by reference, so the session must outlive the registry's use
    // of them.
    registry.Register("DisplayPara", [&s] { return new DisplayPara(s); });
    registry.Register("EnhancePara", [&s] { return new EnhancePara(s); });
    registry.Register("MemoryPara", [&s] { return new MemoryPara(s); });
    registry.Register("LimitsSet", [&s] { return new LimitsSet(s); });
    registry.Register("Updating2", [] { return new Updating2; });
    // operator[] makes an empty slot for a new session; assigning destroys any earlier services
    // object of this session before the session is pointed at the new one.
    auto& slot = Services()[&s];
    slot = std::make_unique<SettingsWindowServices>(registry);
    s.SetSettings(slot.get());
}

} // namespace tam
