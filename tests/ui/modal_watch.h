// A dialog that nobody answers would hold a test program in its modal loop for
// ever. The watch fails the running test and closes a dialog left open for
// LeftOpenSeconds; tests that answer their own dialogs do so within a second.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>

namespace halvorn::test {

class TModalWatch {
 public:
  static constexpr int LeftOpenSeconds = 30;

  TModalWatch() : mTimer(std::make_unique<QTimer>()) {
    mTimer->setInterval(1000);
    QObject::connect(mTimer.get(), &QTimer::timeout, [this] { Look(); });
    mTimer->start();
  }

 private:
  void Look() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != mModal.data()) {
      mModal = modal;
      mSeconds = 0;
      return;
    }
    if (modal == nullptr || ++mSeconds < LeftOpenSeconds) return;
    const auto* box = qobject_cast<QMessageBox*>(modal);
    ADD_FAILURE() << "A dialog was left open for " << LeftOpenSeconds << " s and is closed: \""
                  << modal->windowTitle().toStdString() << "\" "
                  << (box != nullptr ? box->text().toStdString() : std::string());
    if (auto* dialog = qobject_cast<QDialog*>(modal))
      dialog->reject();
    else
      modal->close();
    mModal = nullptr;
    mSeconds = 0;
  }

  std::unique_ptr<QTimer> mTimer;
  QPointer<QWidget> mModal;
  int mSeconds = 0;
};

}  // namespace halvorn::test
