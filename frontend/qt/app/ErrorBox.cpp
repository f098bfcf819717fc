#include "ErrorBox.h"

#include <QApplication>
#include <QMessageBox>

#include "Failures.h"

namespace sonafex {

void ErrorBox(const std::string& message) {
  // A message carries a path and the system's words, both in the system's
  // own encoding, unlike the record bytes the text boxes show one by one.
  QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(),
                  QString::fromLocal8Bit(errorBoxText(message)), QMessageBox::Ok, QApplication::activeWindow());
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

}  // namespace sonafex
