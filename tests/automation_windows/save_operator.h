#pragma once
// An operator of the library's "Save / Load calibration" window, as a user works it: "Save
// Calibration", the file named in the file dialog, "Yes" to replacing it, then the window closed.
// Called from a timer on the thread that shows the windows, every few milliseconds; each step is
// queued, so that the modal loop it opens runs outside the timer.

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>

#include <atomic>

namespace tam::test {

// Names the file in an open file dialog and accepts it, as a user types it into the name box: select
// alone leaves that box alone once it has the focus (the dialog activated already), and the dialog
// would then open the folder instead.
inline void ChooseInFileDialog(QFileDialog& dialog, const QString& path) {
    dialog.selectFile(path);
    if (auto* name = dialog.findChild<QLineEdit*>("fileNameEdit")) name->setText(path);
    QMetaObject::invokeMethod(&dialog, "accept", Qt::QueuedConnection);
}

struct SaveOperator {
    QString file; // saved over, each time the window comes up
    std::atomic<int> saved{0};
    std::atomic<int> failed{0}; // saves that ended in a message other than the question to replace
    int stage = 0; // 0: the window is up; 1: Save clicked; 2: the file named

    void Step() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || file.isEmpty()) return;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
                QMetaObject::invokeMethod(yes, &QAbstractButton::click, Qt::QueuedConnection);
            } else {
                ++failed;
                QMetaObject::invokeMethod(box, &QDialog::accept, Qt::QueuedConnection);
            }
            return;
        }
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            if (stage == 1) {
                stage = 2;
                ChooseInFileDialog(*dialog, file);
            }
            return;
        }
        auto* window = qobject_cast<QDialog*>(modal);
        if (!window || window->windowTitle() != "Save / Load calibration") return;
        if (stage == 0) {
            for (QPushButton* b : window->findChildren<QPushButton*>())
                if (b->text() == "Save Calibration") {
                    stage = 1;
                    QMetaObject::invokeMethod(b, &QAbstractButton::click, Qt::QueuedConnection);
                }
        } else if (stage == 2) {
            stage = 0;
            ++saved;
            QMetaObject::invokeMethod(window, &QDialog::reject, Qt::QueuedConnection);
        }
    }
};

} // namespace tam::test
