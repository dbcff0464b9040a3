#pragma once
// A window's picture as the user sees it: showing a window fits its captions, which a grab of a
// window never shown does not do by itself.

#include <QPixmap>
#include <QWidget>

#include "platform/qt/fit_captions.h"

namespace tam::test {

inline QPixmap GrabAsShown(QWidget& w) {
    FitCaptions(&w);
    return w.grab();
}

} // namespace tam::test
