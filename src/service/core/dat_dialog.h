#pragma once
// The file dialog of the service exports and results files: "*.dat" preselected, starting in the
// documents folder, asking before an existing file is replaced.

#include "platform/dialogs.h"
#include "platform/docs_folder.h"

namespace tam {

inline Dialogs::FileRequest DatFileRequest() {
    Dialogs::FileRequest r;
    r.filter = "All Files (*.*)|*.*|data_files(*.dat)|*.dat|";
    r.filterIndex = 2;
    r.initialDir = DocsFolder();
    r.confirmOverwrite = true;
    return r;
}

} // namespace tam
