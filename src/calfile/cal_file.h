#pragma once
// Calibration files ("calfile04") and status files ("statusfile04"): the one writer and reader
// that the start-up, the Load and Save commands and Exit use.

#include <string>

#include "platform/text_file.h"
#include "services/session.h"

namespace tam {

enum class CalFileKind { Cal, Status };

// The complete text of a calibration file (WriteCalFile) or a status file (WriteStatusFile) of
// the session's state, header to "EOF", records ended by CR LF. They read the model and the
// windows without changing them, except that the marker points are synchronised from graph 1
// first. In the library profile the calibration file leaves out the display sections and
// writes the kit delays and losses in single precision.
std::string WriteCalFile(Session& s);
std::string WriteStatusFile(Session& s);

// Writes the session's calibration or status file as `path`; on failure shows the
// description with an exclamation icon, titled "Save Cal" or "Save Status". True when saved.
bool SaveCalFile(Session& s, const std::string& path, CalFileKind kind);

// The main window's "Save Cal and Status" and "Save Status" commands: the file dialog, then
// SaveCalFile. A cancelled dialog ends silently. `dialogFileName`, when given, is the name the
// window's file dialog keeps between uses: offered, then replaced by the name chosen.
void SaveCalAndStatus(Session& s, std::string* dialogFileName = nullptr);
void SaveStatus(Session& s, std::string* dialogFileName = nullptr);

// "DefCal.cal" in the documents folder, written at Exit. A folder that has gone is created
// again; when the file still cannot be written, the old file stays and the failure is shown.
void SaveDefaultCal(Session& s);

// How a read ended. The load commands go on the same way whatever it was.
enum class CalReadResult {
    Loaded,          // read to the end and refreshed
    InvalidHeader,   // neither header: nothing changed
    NotForInstrument,// the sweep plan reaches above MaxFreq: nothing changed
    Failed,          // reported: a read failure, nothing changed
    RefreshFailed    // reported: read to the end, but the refresh after it failed at a step
                     // that RefreshFailure does not foresee (the file's values and the steps
                     // before stay)
};

// Reads a calibration or status file's content into the model and the windows' controls,
// reporting its own failures, and refreshes the windows after a complete read. Only a file read
// to its end, with values the refresh can take (RefreshFailure), is taken: a refused or failing
// file leaves the model and every control as they were, and sends nothing to the instrument.
// In the library profile only "calfile04" is taken (its header comes back in `header` when
// refused, with no box), the plan is not compared with MaxFreq, EffEr is held to 1..50,
// "[limits]" is passed over, "[display]" gives the label history only, a failure shows the
// "VNA Initialisation" box, and the windows are left to the caller's post-load steps.
// The model as it was is kept in `aside` when given (else in a copy of the read's own): a caller
// that reads file after file passes the same one each time, and its tables' storage is reused
// instead of the whole model being allocated afresh per read.
CalReadResult ReadCalFile(Session& s, std::string content, std::string* header = nullptr,
                          DataModel* aside = nullptr);

// Why the steps after a read cannot take the values in the model, or "" when they can: a bandwidth
// index that is none of the instrument's eleven, a plan without a span, of fewer than two points or
// with a step of 0, and in the program an active channel other than 1 to 4, a dielectric constant
// that is not positive and, for a reference-plane unit the refresh does not convert, a length box
// that holds no number.
// ReadCalFile asks before it sets a control; the program's refresh asks before its first step.
std::string RefreshFailure(Session& s);

} // namespace tam
