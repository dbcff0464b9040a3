#include "platform/qt/window_placement.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QEvent>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace tam {

QPoint PlacedWithin(const QRect& frame, const QRect& available) {
    const int x = std::max(available.left(), std::min(frame.left(), available.right() + 1 - frame.width()));
    const int y = std::max(available.top(), std::min(frame.top(), available.bottom() + 1 - frame.height()));
    return {x, y};
}

QPoint PlacedAbove(const QSize& frameSize, const QRect& control) {
    return {control.left() + (control.width() - frameSize.width()) / 2, control.top() - frameSize.height()};
}

namespace {

constexpr const char* kOpenAbove = "tamOpenAbove";
constexpr const char* kFitArea = "tamFitArea";

bool Placed(const QWidget* w) {
    if (!w->isWindow()) return false;
    const Qt::WindowType t = w->windowType();
    return t == Qt::Window || t == Qt::Dialog || t == Qt::Tool || t == Qt::SplashScreen;
}

QWidget* OwnerOf(const QWidget* w) { return w->parentWidget() ? w->parentWidget()->window() : nullptr; }

// The window with its frame; before the window manager has framed it, the frame is estimated from
// its owner's. `known` tells whether the frame is the window manager's own.
QRect FrameOf(const QWidget* w, bool& known) {
    QRect frame = w->frameGeometry();
    known = frame != w->geometry();
    if (known) return frame;
    const QWidget* owner = OwnerOf(w);
    if (owner && owner->isVisible()) {
        const QRect of = owner->frameGeometry(), og = owner->geometry();
        frame = w->geometry().adjusted(of.left() - og.left(), of.top() - og.top(), of.right() - og.right(),
                                       of.bottom() - og.bottom());
    }
    return frame;
}

// A row that holds nothing but buttons (and the room between them).
bool ButtonRow(QLayout* row) {
    bool any = false;
    for (int i = 0; i < row->count(); ++i) {
        QWidget* c = row->itemAt(i)->widget();
        if (!c) {
            if (row->itemAt(i)->spacerItem()) continue;
            return false;
        }
        if (!qobject_cast<QAbstractButton*>(c) && !qobject_cast<QDialogButtonBox*>(c)) return false;
        any = true;
    }
    return any;
}

// A window whose layout asks for more than `room` (what its client area has of the screen) gets
// its controls in a scroll area, with a last row of buttons kept below it, and is made as large
// as fits. Windows laid out by hand are not touched: they are all far smaller than any screen.
// Nor is the main window: it scales itself to the screen, and its layout holds its menus and
// status bar.
void FitWithin(QWidget* w, const QSize& room) {
    QLayout* top = w->layout();
    if (!top || w->inherits("QMainWindow")) return;
    if (w->width() <= room.width() && w->height() <= room.height()) return;
    if (w->findChild<QScrollArea*>(kFitArea, Qt::FindDirectChildrenOnly)) return;
    const QMargins margins = top->contentsMargins();
    QLayout* buttons = nullptr;
    if (auto* box = qobject_cast<QBoxLayout*>(top); box && box->direction() == QBoxLayout::TopToBottom &&
                                                    box->count() > 1) {
        QLayout* last = box->itemAt(box->count() - 1)->layout();
        if (last && ButtonRow(last)) {
            box->takeAt(box->count() - 1);
            last->setParent(nullptr);
            buttons = last;
        }
    }
    auto* inner = new QWidget;
    inner->setLayout(top); // takes the layout and its controls along
    auto* area = new QScrollArea(w);
    area->setObjectName(kFitArea);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(inner);
    auto* outer = new QVBoxLayout(w);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(area);
    if (buttons) {
        buttons->setContentsMargins(margins.left(), std::max(top->spacing(), 0), margins.right(), margins.bottom());
        outer->addLayout(buttons);
    }
    w->setMinimumSize(0, 0);
    area->show();

    const QSize content = inner->sizeHint();
    const int bar = area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area);
    const int below = buttons ? buttons->sizeHint().height() : 0;
    int width = content.width(), height = content.height() + below;
    if (height > room.height()) width += bar;
    if (width > room.width()) height += bar;
    if (buttons) width = std::max(width, buttons->sizeHint().width());
    w->resize(std::min(width, room.width()), std::min(height, room.height()));
}

// Moves w inside its screen's available area. Before the window manager has framed it: a window
// placed by its own code is kept where it is, as far as it fits; an owned window without a place
// of its own opens centred over its owner, as dialogs do (where the window manager would put it
// may leave no room); any other is left to the window manager. A window that opens above a
// control of its owner does so when first shown, framed or not. `shown`: the window is being
// shown (else it grew, and framed windows only are checked).
void Keep(QWidget* w, bool shown) {
    if (!w || !Placed(w) || (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) return;
    const QScreen* screen = w->screen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    // Measured as it will open: its layout brought up to date with the captions just fitted.
    if (shown && w->layout()) w->layout()->activate();
    bool known = false;
    QRect frame = FrameOf(w, known);
    if (shown) {
        FitWithin(w, available.size() - (frame.size() - w->size()));
        frame = FrameOf(w, known);
    }
    QRect wanted = frame;
    const QVariant above = w->property(kOpenAbove);
    QWidget* owner = OwnerOf(w);
    QWidget* control = shown && above.isValid() && owner && owner->isVisible()
                           ? owner->findChild<QWidget*>(above.toString())
                           : nullptr;
    if (control && control->isVisible()) {
        w->setProperty(kOpenAbove, QVariant());
        wanted.moveTopLeft(PlacedAbove(frame.size(), QRect(control->mapToGlobal(QPoint(0, 0)), control->size())));
    } else if (!known) {
        if (!shown) return;
        if (!w->testAttribute(Qt::WA_Moved)) {
            if (!owner || !owner->isVisible()) return;
            wanted.moveCenter(owner->frameGeometry().center());
        }
    }
    const QPoint to = PlacedWithin(wanted, available);
    // pos() is the frame's corner once there is a frame, the window's own before.
    if (to != frame.topLeft()) w->move(w->pos() + (to - frame.topLeft()));
}

// Checks a window when it is shown and whenever it grows once framed (its layout may enlarge it
// after the window manager placed it). Moves are left alone: they are the user's or the window
// manager's, and while a frame is being put on, the positions reported are not yet settled.
class WindowPlacer : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override {
        const QEvent::Type t = e->type();
        if ((t != QEvent::Show && t != QEvent::Resize) || !o->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(o);
        if (Placed(w) && (t == QEvent::Show || w->isVisible())) Keep(w, t == QEvent::Show);
        return false;
    }
};

} // namespace

void OpenAboveOwnersControl(QWidget* w, const char* control) { w->setProperty(kOpenAbove, QString(control)); }

void KeepOnScreen(QWidget* w) { Keep(w, true); }

void InstallWindowPlacer(QApplication& app) { app.installEventFilter(new WindowPlacer(&app)); }

} // namespace tam
