#include "platform/qt/fit_captions.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

#include <algorithm>

namespace tam {

namespace {

constexpr const char* kDesignFont = "tamDesignFont";

// The caption and the room it has inside what the control's parent shows of it; no caption: the
// control is left alone.
std::pair<QString, int> CaptionRoom(QWidget* w) {
    int width = w->width();
    if (QWidget* p = w->parentWidget(); p && !w->isWindow()) width = std::min(width, p->width() - w->x());
    const QStyle* st = w->style();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return {g->title(), width - 8};
    if (auto* r = qobject_cast<QRadioButton*>(w))
        return {r->text(), width - st->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, w) -
                               st->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, w) - 2};
    if (auto* c = qobject_cast<QCheckBox*>(w))
        return {c->text(), width - st->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w) -
                               st->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, w) - 2};
    if (auto* b = qobject_cast<QPushButton*>(w)) return {b->text().remove('&'), width - 6};
    if (auto* l = qobject_cast<QLabel*>(w))
        if (!l->wordWrap() && l->textFormat() != Qt::RichText && l->pixmap().isNull() && !l->text().contains('\n'))
            return {l->text(), width - 2 * l->margin() - 2 * l->frameWidth()};
    return {QString(), 0};
}

// Below this a caption is hard to read: it never shrinks further. Where its face is still too wide
// at this size, its window gives it the room it needs.
constexpr double kReadablePoints = 8;

constexpr const char* kDesignWidth = "tamDesignWidth";
constexpr const char* kFittedWidth = "tamFittedWidth";

bool Places(QLayout* layout, QWidget* w) {
    if (!layout) return false;
    for (int i = 0; i < layout->count(); ++i)
        if (layout->itemAt(i)->widget() == w || Places(layout->itemAt(i)->layout(), w)) return true;
    return false;
}

// An option, check box or left-aligned label placed by hand (not by a layout) may reach further
// right over the free part of its frame or window, up to the next control beside it.
bool Widens(QWidget* w) {
    QWidget* p = w->parentWidget();
    if (!p || w->isWindow() || w->layoutDirection() != Qt::LeftToRight || Places(p->layout(), w)) return false;
    if (qobject_cast<QRadioButton*>(w) || qobject_cast<QCheckBox*>(w)) return true;
    if (auto* l = qobject_cast<QLabel*>(w)) return (l->alignment() & Qt::AlignHorizontal_Mask) == Qt::AlignLeft;
    return false;
}

// The width the control was given, before any widening of ours.
int DesignWidth(QWidget* w) {
    const QVariant fitted = w->property(kFittedWidth);
    if (fitted.isValid() && fitted.toInt() == w->width()) return w->property(kDesignWidth).toInt();
    return w->width();
}

// The free room right of the control: to its parent's inner edge, before the next control that
// shares any of its rows.
int FreeRight(QWidget* w, int width) {
    QWidget* p = w->parentWidget();
    int limit = qobject_cast<QGroupBox*>(p) ? p->contentsRect().right() - 1 : p->width() - 2;
    for (QObject* o : p->children()) {
        auto* sib = qobject_cast<QWidget*>(o);
        if (!sib || sib == w || sib->isWindow() || !sib->isVisibleTo(p)) continue;
        const QRect g = sib->geometry();
        if (g.bottom() < w->y() || g.top() > w->geometry().bottom() || g.left() <= w->x()) continue;
        limit = std::min(limit, g.left() - 2);
    }
    return std::max(0, limit - (w->x() + width - 1));
}

void FitOne(QWidget* w) {
    // A control hidden in a layout has never been given its room: it is fitted once it has.
    if (!w->isVisibleTo(w->window()) && !w->testAttribute(Qt::WA_Resized)) return;
    QVariant design = w->property(kDesignFont);
    if (!design.isValid()) {
        w->setProperty(kDesignFont, w->font());
        design = w->font();
    }
    QFont f = design.value<QFont>();
    if (Widens(w)) {
        const int width = DesignWidth(w);
        if (width != w->width()) w->resize(width, w->height());
        const auto [text, room] = CaptionRoom(w);
        const int more = std::min(QFontMetrics(f).horizontalAdvance(text) - room, FreeRight(w, width));
        if (!text.isEmpty() && room > 0 && more > 0) {
            w->resize(width + more, w->height());
            w->setProperty(kDesignWidth, width);
            w->setProperty(kFittedWidth, width + more);
        }
    }
    const auto [text, room] = CaptionRoom(w);
    if (text.isEmpty() || room <= 0) return;
    auto fits = [&] { return QFontMetrics(f).horizontalAdvance(text) <= room; };
    if (!fits()) {
        f.setFamily("DejaVu Sans Condensed");
        while (f.pointSizeF() - 0.25 >= kReadablePoints && !fits()) f.setPointSizeF(f.pointSizeF() - 0.25);
    }
    if (f != w->font()) w->setFont(f);
}

// How many pixels further right the control's parent must show it for its caption to show whole in
// the face it has now; a button wants its whole face inside its frame.
int Shortfall(QWidget* w) {
    if (!w->isVisibleTo(w->window()) && !w->testAttribute(Qt::WA_Resized)) return 0;
    const auto [text, room] = CaptionRoom(w);
    int more = text.isEmpty() ? 0 : QFontMetrics(w->font()).horizontalAdvance(text) - room;
    QWidget* p = w->parentWidget();
    if (qobject_cast<QPushButton*>(w) && qobject_cast<QGroupBox*>(p))
        more = std::max(more, w->geometry().right() - p->contentsRect().right());
    return std::max(0, more);
}

class CaptionFitter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show && o->isWidgetType())
            if (auto* w = static_cast<QWidget*>(o); w->isWindow()) FitCaptions(w);
        return false;
    }
};

} // namespace

void FitCaptions(QWidget* w) {
    if (!w) return;
    FitOne(w);
    // Only w's own window: the windows it owns are fitted when they are shown, laid out at their
    // own sizes (hidden, never laid out, every control has a default size far too small).
    for (QWidget* c : w->findChildren<QWidget*>())
        if (c->window() == w->window()) FitOne(c);
}

int WidthWanted(QWidget* w) {
    int more = Shortfall(w);
    for (QObject* o : w->children())
        if (auto* c = qobject_cast<QWidget*>(o); c && !c->isWindow() && c->isVisibleTo(w))
            more = std::max(more, Shortfall(c));
    return more;
}

void InstallCaptionFitter(QApplication& app) { app.installEventFilter(new CaptionFitter(&app)); }

} // namespace tam
