#pragma once
#include <string>

namespace tam {

// What the engines use of the settings panels.
class SettingsServices {
public:
    virtual ~SettingsServices() = default;
    virtual void SetEnhanceCWTimeText(const std::string& text) {}      // EnhancePara.Text3
    virtual void SetEnhanceSettleText(const std::string& text) {}      // EnhancePara.Text5
    virtual bool TraceHoldOffSelected() const { return true; }         // MemoryPara.Holdoff
    virtual bool TraceHoldMaxSelected() const { return false; }        // MemoryPara.Holdmax
};

} // namespace tam
