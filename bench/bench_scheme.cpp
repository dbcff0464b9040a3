// The colour scheme applied to every window, as a click on the "General background" swatch does:
// the main window, its own windows and one stand-in for each other window of the scheme's table,
// each with the controls of a typical set-up window. Reported in display frames of 16.7 ms; the
// goal is at most three frames, so the click answers without a visible stall.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "app/core/colour_scheme.h"
#include "app/form1.h"
#include "bench/run_benchmarks.h"

namespace {

QWidget* StandIn(const QString& name) {
    auto* d = new QDialog;
    d->setObjectName(name);
    auto* frame = new QGroupBox("Frame1", d);
    for (int i = 0; i < 8; ++i) new QLabel(QString("Label%1").arg(i), frame);
    for (int i = 0; i < 4; ++i) new QRadioButton(QString("Option%1").arg(i), frame);
    for (int i = 0; i < 3; ++i) new QCheckBox(QString("Check%1").arg(i), frame);
    for (int i = 0; i < 4; ++i) new QLineEdit(frame);
    for (int i = 1; i <= 6; ++i) (new QPushButton(QString("Command%1").arg(i), frame))->setObjectName(QString("Command%1").arg(i));
    return d;
}

void BM_SetDefaultSchemeOverAllWindows(benchmark::State& state) {
    tam::Session s;
    s.InitGlobals();
    tam::Form1 w(s, [](int) {});
    for (const tam::SchemeWindow& sw : tam::kSchemeWindows) {
        const QString name = QString::fromUtf8(sw.name.data(), int(sw.name.size()));
        if (name != "Form1" && !w.registry().Has(name)) w.registry().Register(name, [name] { return StandIn(name); });
    }
    w.engine().SetDefaultScheme(); // creates every window once, as start-up does
    const int32_t shades[2] = {0xC0FFEE, 0x00E0E0E0};
    int i = 0;
    for (auto _ : state) {
        s.m().Col.ColFormBack = shades[i++ & 1]; // a new colour each click
        w.engine().SetDefaultScheme();
        QApplication::processEvents();
    }
    // Seconds per click over the 16.7 ms of a display frame.
    state.counters["frames"] =
        benchmark::Counter(double(state.iterations()) * 0.0167, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["windows"] = double(w.registry().Created().size() + 1);
}
BENCHMARK(BM_SetDefaultSchemeOverAllWindows)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    QApplication::setStyle("Fusion");
    return tam::bench::RunBenchmarks(argc, argv);
}
