#include "platform/qt/fit_captions.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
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

void FitOne(QWidget* w) {
    const auto [text, room] = CaptionRoom(w);
    if (text.isEmpty() || room <= 0) return;
    QVariant design = w->property(kDesignFont);
    if (!design.isValid()) {
        w->setProperty(kDesignFont, w->font());
        design = w->font();
    }
    QFont f = design.value<QFont>();
    auto fits = [&] { return QFontMetrics(f).horizontalAdvance(text) <= room; };
    if (!fits()) {
        f.setFamily("DejaVu Sans Condensed");
        while (f.pointSizeF() > 6 && !fits()) f.setPointSizeF(f.pointSizeF() - 0.25);
    }
    if (f != w->font()) w->setFont(f);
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
    for (QWidget* c : w->findChildren<QWidget*>()) FitOne(c);
}

void InstallCaptionFitter(QApplication& app) { app.installEventFilter(new CaptionFitter(&app)); }

} // namespace tam
