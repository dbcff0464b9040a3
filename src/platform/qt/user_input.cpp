#include "platform/qt/user_input.h"

#include <QShortcut>
#include <QWidget>

namespace tam {

QWidget* InputWindow(QObject* target) {
    // A shortcut's event goes to its QShortcut, which sits on the widget it serves.
    if (auto* shortcut = qobject_cast<QShortcut*>(target))
        target = shortcut->parent();
    auto* w = qobject_cast<QWidget*>(target);
    return w ? w->window() : nullptr;
}

} // namespace tam
