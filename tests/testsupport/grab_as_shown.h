#pragma once
// Window pictures for looking at without a display: saved as <name>.png into $TAMBREL_GRAB_DIR
// when that is set. A window's picture is taken as the user sees it: showing a window fits its
// captions, which a grab of a window never shown does not do by itself.

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/qt/fit_captions.h"

namespace tam::test {

inline QPixmap GrabAsShown(QWidget& w) {
    w.grab(); // lays a window never shown out, so the captions are fitted to their final sizes
    FitCaptions(&w);
    return w.grab();
}

inline void SaveGrab(QWidget& w, const std::string& name) {
    const char* dir = std::getenv("TAMBREL_GRAB_DIR");
    if (!dir || !*dir) return;
    std::filesystem::create_directories(dir);
    GrabAsShown(w).save(QString::fromUtf8(dir) + "/" + QString::fromStdString(name) + ".png");
}

} // namespace tam::test
