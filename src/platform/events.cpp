/*
 * Pumps Qt events for the calling thread; every full pass stamps a thread-local time, which
 * DoPointEvents compares against so that most points skip the costlier full pass.
 */
#include "platform/events.h"

#include <QCoreApplication>

#include <chrono>

namespace tam {

namespace {

using EventClock = std::chrono::steady_clock;

// When the thread last asked the system for input and timers.
thread_local EventClock::time_point lastFullPass;

void FullPass() {
    QCoreApplication::processEvents();
    lastFullPass = EventClock::now();
}

} // namespace

void DoEvents() {
    if (QCoreApplication::instance()) FullPass();
}

void DoPointEvents() {
    if (!QCoreApplication::instance()) return;
    // Example: 0.4 ms after a full pass, only posted events go out; from 1 ms on, a full pass runs
    // again.
    if (EventClock::now() - lastFullPass >= std::chrono::milliseconds(1))
        FullPass();
    else
        QCoreApplication::sendPostedEvents();
}

void WaitForEvents() {
    if (QCoreApplication::instance()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        lastFullPass = EventClock::now();
    }
}

} // namespace tam
