#pragma once
// The windows' sizes were laid out for a narrower face than the one this machine has: a caption
// that would be cut off takes the condensed cut of its face and, when still too wide, a smaller
// size (never below 6 points). The size each control was given stays its design size, so fitting
// again after a resize can grow it back.

class QApplication;
class QWidget;

namespace tam {

// Fits the captions of w and of every control inside it.
void FitCaptions(QWidget* w);
// Fits every window's captions when it is shown.
void InstallCaptionFitter(QApplication& app);

} // namespace tam
