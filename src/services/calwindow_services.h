#pragma once
#include <string>

namespace tam {

// What the calibration engine uses of the calibration window's own controls.
class CalWindowServices {
public:
    virtual ~CalWindowServices() = default;
    virtual void SetProgress(double value) {}       // ProgressBar1, 0 to 100
    virtual int Check3Value() const { return 0; }   // "Enhanced isolation": 1 ticked, 0 not
    virtual void SetText7(const std::string& text) {} // CW time box of the sweep settings
    virtual void SelectCalType(const std::string& type) {}
    virtual void SetKitNames(const std::string& p1, const std::string& p2) {}
};

} // namespace tam
