#include "platform/events.h"

#include <QCoreApplication>

namespace tam {

void DoEvents() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

void WaitForEvents() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace tam
