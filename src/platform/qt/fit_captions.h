#pragma once
// The windows' sizes were laid out for a narrower face than the one this machine has: a caption
// that would be cut off first takes free room beside its control (an option, check box or label
// placed by hand reaches further right, up to the next control), then the condensed cut of its
// face and, when still too wide, a smaller size, never below a readable 8 points. The font and
// width each control was given stay its design, so fitting again after a resize can grow it back.
// A window's captions are fitted when it is shown, at the sizes its controls then have.

class QApplication;
class QWidget;

namespace tam {

// Fits the captions of w and of every control of its window inside it (not those of the windows
// it owns).
void FitCaptions(QWidget* w);
// How many pixels wider w must be, at the faces fitting gave the captions, for its own caption
// and those of the controls directly in it to show whole and for a frame's buttons to lie wholly
// inside it (0: they do). A window whose controls are placed by hand gives a frame that room where
// the smallest readable face is still too wide.
int WidthWanted(QWidget* w);
// Fits every window's captions when it is shown.
void InstallCaptionFitter(QApplication& app);

} // namespace tam
