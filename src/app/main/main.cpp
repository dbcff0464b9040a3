#include <QApplication>

#include "app/form1.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    tam::Form1 w;
    w.show();
    return app.exec();
}
