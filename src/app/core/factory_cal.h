#pragma once
// The factory calibration kept in the instrument's flash memory, copied into "FacCal.cal".

#include "services/session.h"

namespace tam {

inline constexpr const char* kFactoryCalFile = "FacCal.cal";
inline constexpr int32_t kFactoryCalAddress = 0x10000; // 3 length bytes, then the text
inline constexpr int32_t kFactoryCalMaxLength = 1000000;
inline constexpr int kFactoryCalBlock = 250;

// Reads the length and then the text in blocks of 250 bytes and writes the text, byte for byte,
// as "FacCal.cal" in the documents folder. showProgress drives the splash's progress bar. A
// length above 1 000 000 is refused with a message. An instrument that falls silent ends the
// copy without a file (the link has waited out its time-out), so the next start-up tries again;
// the file is only ever complete.
void DownloadFactoryCal(Session& s, bool showProgress);

} // namespace tam
