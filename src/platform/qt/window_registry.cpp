/*
 * Keeps named factories and makes each window lazily through Get, which records it once in
 * created_, so Existing, Hide, ShowAllAsCreated and DestroyAll see only windows already made. Show
 * builds on Get and then shows the window modelessly, runs a QDialog's exec, or runs a local event
 * loop for a plain widget. SetOwner has to come before a window's first Get for that window to be
 * reparented under the owner.
 */
#include "platform/qt/window_registry.h"

#include <QDialog>
#include <QEventLoop>
#include <QPointer>

namespace tam {

void WindowRegistry::Register(const QString& name, Factory make) {
    // Registering a name again replaces its factory but keeps its first place in order_, so Names
    // holds no duplicates; a window already created is still returned as it is.
    if (!factories_.count(name)) order_.push_back(name);
    factories_[name] = std::move(make);
}

QWidget* WindowRegistry::Existing(const QString& name) const {
    // Linear search over created_ in creation order; the first window with the name wins.
    for (const auto& [n, w] : created_)
        if (n == name) return w;
    return nullptr;
}

QWidget* WindowRegistry::Get(const QString& name) {
    if (QWidget* w = Existing(name)) return w;
    auto it = factories_.find(name);
    if (it == factories_.end()) return nullptr;
    QWidget* w = it->second();
    if (!w) return nullptr;
    w->setObjectName(name);
    // Still a window of its own, only owned. A plain window becomes a dialog window: the window
    // manager keeps only those (and tool windows) above their owner.
    if (owner_ && !w->parentWidget() && w != owner_) {
        Qt::WindowFlags flags = w->windowFlags();
        // Only the type bits are swapped: a Qt::Window keeps its hint flags and becomes
        // Qt::Dialog, while a Qt::Tool keeps its own type.
        if (w->windowType() == Qt::Window) flags = (flags & ~Qt::WindowType_Mask) | Qt::Dialog;
        w->setParent(owner_, flags);
    }
    created_.push_back({name, w});
    return w;
}

bool WindowRegistry::Show(const QString& name, bool modal) {
    QWidget* w = Get(name);
    if (!w) return false;
    if (!modal) {
        w->show();
        w->raise();
        return true;
    }
    if (auto* d = qobject_cast<QDialog*>(w)) {
        d->exec();
        return true;
    }
    // A plain widget shown modally: block other windows and wait until it hides.
    w->setWindowModality(Qt::ApplicationModal);
    w->show();
    // The guard turns null if the widget is deleted while the loop runs, which ends the loop and
    // skips the reset below.
    QPointer<QWidget> guard(w);
    QEventLoop loop;
    while (guard && guard->isVisible()) loop.processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
    if (guard) guard->setWindowModality(Qt::NonModal);
    return true;
}

void WindowRegistry::Hide(const QString& name) {
    if (QWidget* w = Existing(name)) w->hide();
}

std::vector<std::pair<QString, QWidget*>> WindowRegistry::Created() const { return created_; }

void WindowRegistry::ShowAllAsCreated() {
    for (const auto& [name, w] : created_)
        if (auto* shows = dynamic_cast<ShowsSettings*>(w)) shows->ShowAsCreated();
}

void WindowRegistry::DestroyAll() {
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) delete it->second;
    created_.clear();
}

} // namespace tam
