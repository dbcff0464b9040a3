#pragma once
// What a user sees of a shown window's captions: the labels, buttons, options, check boxes and
// frame titles of the window itself (not of the windows it owns). Header only: the library's
// window suite links Qt's widgets and nothing of the project.

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QWidget>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tam::test {

// Smallest caption a user reads without effort: the 8-point face the windows were designed in.
inline constexpr double kReadablePoints = 8.0;

namespace detail {

// The caption of a control and where it is drawn, in the control's coordinates; no caption: empty.
inline std::pair<QString, QRect> CaptionPlace(QWidget* c) {
    QStyle* st = c->style();
    if (auto* g = qobject_cast<QGroupBox*>(c)) {
        QStyleOptionGroupBox o;
        o.initFrom(g);
        o.text = g->title();
        o.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        o.textAlignment = g->alignment();
        // The title's own rectangle is as wide as its text; the frame bounds it.
        const QRect label = st->subControlRect(QStyle::CC_GroupBox, &o, QStyle::SC_GroupBoxLabel, g);
        return {g->title(), QRect(label.left(), label.top(), g->width() - label.left(), label.height())};
    }
    if (auto* b = qobject_cast<QAbstractButton*>(c)) {
        QStyleOptionButton o;
        o.initFrom(b);
        o.text = b->text();
        QStyle::SubElement e = QStyle::SE_PushButtonContents;
        if (qobject_cast<QRadioButton*>(b)) e = QStyle::SE_RadioButtonContents;
        else if (qobject_cast<QCheckBox*>(b)) e = QStyle::SE_CheckBoxContents;
        else if (!qobject_cast<QPushButton*>(b)) return {};
        return {b->text().remove('&'), st->subElementRect(e, &o, b)};
    }
    if (auto* l = qobject_cast<QLabel*>(c)) {
        if (l->wordWrap() || l->textFormat() == Qt::RichText || !l->pixmap().isNull() || l->text().contains('\n') ||
            Qt::mightBeRichText(l->text()))
            return {};
        const int m = l->margin();
        return {l->text(), l->contentsRect().adjusted(m, m, -m, -m)};
    }
    return {};
}

inline std::string Name(QWidget* c, const QString& text) {
    return (c->window()->objectName() + ": \"" + text + "\"").toStdString();
}

// The part of a control the user sees of it: the window, or the contents of the scroll area it lies
// in, scrolled as far as it takes.
inline QWidget* Canvas(QWidget* c) {
    for (QWidget* p = c->parentWidget(); p && p != c->window(); p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p); area && area->widget() && area->widget()->isAncestorOf(c))
            return area->widget();
    return c->window();
}

// `r` (in c's coordinates) as far as c and its parents up to its canvas show it.
inline QRect Seen(QWidget* c, const QRect& r) {
    QWidget* canvas = Canvas(c);
    const QPoint origin = c->mapTo(canvas, QPoint(0, 0));
    QRect seen = r.translated(origin) & QRect(origin, c->size());
    for (QWidget* p = c->parentWidget(); p && p != canvas; p = p->parentWidget())
        seen &= QRect(p->mapTo(canvas, QPoint(0, 0)), p->size());
    return seen.translated(-origin);
}

// Whether `layout` or one inside it places w.
inline bool Places(QLayout* layout, QWidget* w) {
    if (!layout) return false;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == w || Places(item->layout(), w)) return true;
    }
    return false;
}

} // namespace detail

// The captions drawn below a readable size, and those the user does not see whole: wider or
// taller than the place they are drawn in, or than what the control's parents show of it.
inline std::vector<std::string> UnreadableCaptions(QWidget* window) {
    std::vector<std::string> out;
    for (QWidget* c : window->findChildren<QWidget*>()) {
        if (c->window() != window || !c->isVisibleTo(window)) continue;
        const auto [text, place] = detail::CaptionPlace(c);
        if (text.trimmed().isEmpty()) continue;
        const QFontInfo info(c->font());
        if (info.pointSizeF() < kReadablePoints - 0.01)
            out.push_back(detail::Name(c, text) + " at " + std::to_string(info.pointSizeF()) + " points");
        // A layout gives its controls the room their captions need: none is drawn smaller or
        // narrower than the window's own face.
        const QFontInfo face(window->font());
        if (c->parentWidget() && detail::Places(c->parentWidget()->layout(), c) &&
            (info.pointSizeF() < face.pointSizeF() - 0.01 || info.family() != face.family()))
            out.push_back(detail::Name(c, text) + " shrunk to " + info.family().toStdString() + " " +
                          std::to_string(info.pointSizeF()) + " in a layout");
        const QRect seen = detail::Seen(c, place);
        const QFontMetrics fm(c->font());
        const int wide = fm.horizontalAdvance(text), high = fm.ascent() + fm.descent();
        if (wide > seen.width() || high > seen.height() + 1)
            out.push_back(detail::Name(c, text) + " cut: " + std::to_string(wide) + "x" + std::to_string(high) +
                          " in " + std::to_string(seen.width()) + "x" + std::to_string(seen.height()));
    }
    return out;
}

// The labels, options and check boxes whose background differs from what lies behind them, as the
// window draws itself: a spot of the control beside its caption against a spot of its parent just
// beside the control, where nothing else is drawn.
inline std::vector<std::string> StrayBackgrounds(QWidget* window) {
    std::vector<std::string> out;
    std::map<QWidget*, QImage> shots;
    auto at = [&](QWidget* canvas, QPoint p) {
        QImage& shot = shots[canvas];
        if (shot.isNull()) shot = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const qreal dpr = shot.devicePixelRatio();
        const QPoint q(int(p.x() * dpr), int(p.y() * dpr));
        return shot.valid(q) ? std::optional<QRgb>(shot.pixel(q)) : std::nullopt;
    };
    auto close = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 &&
               std::abs(qBlue(a) - qBlue(b)) <= 2;
    };
    for (QWidget* c : window->findChildren<QWidget*>()) {
        if (c->window() != window || !c->isVisibleTo(window)) continue;
        if (!qobject_cast<QLabel*>(c) && !qobject_cast<QRadioButton*>(c) && !qobject_cast<QCheckBox*>(c)) continue;
        const auto [text, place] = detail::CaptionPlace(c);
        QWidget* parent = c->parentWidget();
        if (text.isEmpty() || !parent) continue;
        // Inside: the middle of the room beside the caption, right and left of it, and the middle of
        // the control's top and bottom rows. A control that paints a background of its own shows it
        // at all of them; one that paints none shows what lies behind it at some.
        const int wide = QFontMetrics(c->font()).horizontalAdvance(text);
        Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
        if (auto* l = qobject_cast<QLabel*>(c)) align = l->alignment();
        const QRect written = QStyle::alignedRect(c->layoutDirection(), align, QSize(wide, place.height()), place);
        std::vector<QPoint> mine = {{c->width() / 2, 1}, {c->width() / 2, c->height() - 2}};
        if (place.right() - written.right() >= 4)
            mine.push_back({(written.right() + place.right()) / 2, place.center().y()});
        if (written.left() - place.left() >= 4)
            mine.push_back({(written.left() + place.left()) / 2, place.center().y()});
        // Beside: the first of left, right, above and below that lies in the parent's own area.
        const QRect g = c->geometry();
        const QPoint sides[] = {{g.left() - 3, g.center().y()},
                                {g.right() + 3, g.center().y()},
                                {g.center().x(), g.top() - 3},
                                {g.center().x(), g.bottom() + 3}};
        for (QPoint p : sides) {
            if (!parent->rect().adjusted(4, 4, -4, -4).contains(p) || parent->childAt(p)) continue;
            // Not on a frame's own lines and title.
            if (auto* f = qobject_cast<QGroupBox*>(parent); f && !f->contentsRect().contains(p)) continue;
            QWidget* canvas = detail::Canvas(c);
            const auto behind = at(canvas, parent->mapTo(canvas, p));
            if (!behind) break;
            std::optional<QRgb> own;
            bool seeThrough = false;
            for (QPoint m : mine)
                if (const auto px = at(canvas, c->mapTo(canvas, m))) {
                    own = px;
                    seeThrough = seeThrough || close(*px, *behind);
                }
            if (own && !seeThrough)
                out.push_back(detail::Name(c, text) + " on " + QColor(*own).name().toStdString() + " over " +
                              QColor(*behind).name().toStdString());
            break;
        }
    }
    return out;
}

} // namespace tam::test
