#include "app/core/graph_print.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>

namespace tam {

namespace {

// Whole numbers as the system rounds them: halves to the even neighbour.
int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

const std::array<QRgb, 16> kStandard16 = {
    qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
    qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
    qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
    qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};

int Nearest16(QRgb c) {
    int best = 0;
    long bestD = -1;
    for (int i = 0; i < 16; ++i) {
        const long dr = qRed(c) - qRed(kStandard16[i]), dg = qGreen(c) - qGreen(kStandard16[i]),
                   db = qBlue(c) - qBlue(kStandard16[i]);
        const long d = dr * dr + dg * dg + db * db;
        if (bestD < 0 || d < bestD) best = i, bestD = d;
    }
    return best;
}

bool Fits(int pageW, int pageH, int w, int h, double k, int f) {
    return RoundEven(k * f * w) <= pageW && h + RoundEven(k * f * h) <= pageH;
}

} // namespace

GraphPlacement PlaceGraphOnPage(int pageW, int pageH, int w, int h) {
    GraphPlacement g;
    if (w <= 0 || h <= 0 || pageW <= 0 || pageH <= 0) return g;
    g.k = pageW < pageH ? 0.95 : 0.92;
    int f = RoundEven(double(pageW) / w);
    if (double(pageH) / h < f) f = RoundEven(double(pageH) / h);
    // The rounded factor may cut the graph off at the page's edge, and one of 1 or less would
    // print a blank page without a word: the largest whole factor that fits is taken instead.
    while (f >= 1 && !Fits(pageW, pageH, w, h, g.k, f)) --f;
    if (f >= 1) {
        g.f = f;
        g.target = QRect(0, h, RoundEven(g.k * f * w), RoundEven(g.k * f * h));
        return g;
    }
    // Not even at its own size: the graph and its margin are scaled down together to fit.
    const double s = std::min(pageW / (g.k * w), pageH / ((1 + g.k) * h));
    const int top = std::min(pageH - 1, RoundEven(s * h));
    g.target = QRect(0, top, std::clamp(RoundEven(g.k * s * w), 1, pageW),
                     std::clamp(RoundEven(g.k * s * h), 1, std::max(1, pageH - top)));
    return g;
}

QImage QuantiseToStandard16(const QImage& picture) {
    const QImage src = picture.convertToFormat(QImage::Format_RGB32);
    QImage out(src.size(), QImage::Format_Indexed8);
    out.setColorTable(QList<QRgb>(kStandard16.begin(), kStandard16.end()));
    for (int y = 0; y < src.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        uchar* o = out.scanLine(y);
        QRgb last = 0;
        int lastIdx = -1;
        for (int x = 0; x < src.width(); ++x) {
            if (lastIdx < 0 || in[x] != last) last = in[x], lastIdx = Nearest16(in[x]);
            o[x] = static_cast<uchar>(lastIdx);
        }
    }
    return out;
}

GraphPlacement PrintGraphPicture(QPainter& p, const QImage& picture) {
    const QPaintDevice* dev = p.device();
    const GraphPlacement g = PlaceGraphOnPage(dev->width(), dev->height(), picture.width(), picture.height());
    if (g.target.isEmpty()) return g;
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(g.target, QuantiseToStandard16(picture));
    p.restore();
    return g;
}

} // namespace tam
