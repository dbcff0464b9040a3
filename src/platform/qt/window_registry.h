#pragma once
// The program's windows by name: a form is created on first use, shown modal or modeless, and
// closing it only hides it. Menu items and buttons of windows not registered stay disabled.
#include <QString>
#include <QWidget>
#include <functional>
#include <map>

namespace tam {

// A window whose controls show settings of the data model. When the settings all return to their
// defaults (Re-Start), it shows what it would show if it were created now.
class ShowsSettings {
public:
    virtual ~ShowsSettings() = default;
    virtual void ShowAsCreated() = 0;
};

class WindowRegistry {
public:
    using Factory = std::function<QWidget*()>;

    // The main window: every form made afterwards without a parent of its own becomes its owned
    // window, which the window manager keeps above it.
    void SetOwner(QWidget* owner) { owner_ = owner; }

    // Registers the window `name` (the system's window name, e.g. "CalKitForm").
    void Register(const QString& name, Factory make);
    bool Has(const QString& name) const { return factories_.count(name) != 0; }
    // The form, created on first use; null for an unregistered name.
    QWidget* Get(const QString& name);
    // The form if it has been created already, else null (never creates).
    QWidget* Existing(const QString& name) const;
    // Shows the form; modal runs its own event loop until it hides. False when not registered.
    bool Show(const QString& name, bool modal);
    void Hide(const QString& name);
    // Every form created so far, in creation order.
    std::vector<std::pair<QString, QWidget*>> Created() const;
    // Registered names in registration order.
    const std::vector<QString>& Names() const { return order_; }
    // Every created form that shows settings shows them as a form created now would.
    void ShowAllAsCreated();
    // Deletes every created form (at shut-down and between tests).
    void DestroyAll();
    ~WindowRegistry() { DestroyAll(); }

private:
    std::map<QString, Factory> factories_;
    std::vector<QString> order_;
    std::vector<std::pair<QString, QWidget*>> created_;
    QWidget* owner_ = nullptr;
};

} // namespace tam
