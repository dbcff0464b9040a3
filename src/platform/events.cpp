#include "platform/events.h"

#include <QCoreApplication>

namespace tam {

void DoEvents() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

} // namespace tam
