#pragma once
// Reading a printout back: the first page of a PDF file as a reader shows it, and what is on it.
// Header only: the suites that print link Qt's widgets, the library's window suite nothing else.

#include <gtest/gtest.h>

#include <QImage>
#include <QRect>
#include <QString>

#include <cmath>
#include <cstdlib>
#include <string>

namespace tam::test {

// The first page of a PDF file at `dpi`, rendered by pdftoppm (poppler-utils).
inline QImage RenderedPage(const std::string& pdf, int dpi) {
    const std::string png = pdf + ".page";
    const std::string cmd = "pdftoppm -r " + std::to_string(dpi) + " -png -singlefile '" + pdf + "' '" + png + "'";
    if (std::system(cmd.c_str()) != 0) {
        ADD_FAILURE() << "pdftoppm (poppler-utils) could not render " << pdf;
        return {};
    }
    return QImage(QString::fromStdString(png + ".png")).convertToFormat(QImage::Format_RGB32);
}

// The part of the page that is not white.
inline QRect Printed(const QImage& page) {
    QRect r;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (page.pixel(x, y) != qRgb(255, 255, 255)) r |= QRect(x, y, 1, 1);
    return r;
}

// Mean difference per colour channel of two pictures of one size, 0 to 255.
inline double MeanDifference(const QImage& a, const QImage& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

} // namespace tam::test
