#include "app/form1.h"

namespace tam {

Form1::Form1(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle("GT58-72-61 VNA Control");
    resize(1024, 720);
}

} // namespace tam
