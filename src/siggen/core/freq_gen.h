#pragma once
// Engine of the CW window "Signal Generator" (FreqGen): one frequency and one level written as
// the CW point and played, and an ON/OFF button that rewrites the point silent and back.

#include <cstdint>
#include <string>

namespace tam {

class Session;

struct FreqGenControls {
    std::string Text1 = "1000.0000"; // frequency, MHz
    std::string Text2 = "0.0";       // level, dBm
    std::string Command3 = "ON";     // caption of the ON/OFF button
};

class FreqGenEngine {
  public:
    explicit FreqGenEngine(Session& s) : s_(s) {}

    FreqGenControls c;
    int16_t OutputOn = 1;
    bool HideRequested = false; // Close asks the window to hide

    void Form_Load();
    void Command1_Click(); // Apply
    void Command3_Click(); // ON/OFF
    void Command2_Click(); // Close

  private:
    bool InDemo();
    Session& s_;
};

} // namespace tam
