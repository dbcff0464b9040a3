#pragma once
// Saves a picture as PNG into $TAMBREL_GRAB_DIR for a reviewer to open; nothing when unset.

#include <QImage>
#include <QString>

#include <cstdlib>
#include <string>

namespace tam::test {

inline bool SaveGrab(const QImage& image, const std::string& name) {
    const char* dir = std::getenv("TAMBREL_GRAB_DIR");
    if (!dir || !*dir) return false;
    return image.save(QString::fromStdString(std::string(dir) + "/" + name + ".png"), "PNG");
}

} // namespace tam::test
