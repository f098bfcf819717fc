// sonafex: shows the libraries and semantic files of the Atari editor in four
// windows and exports them as text.
#include <QApplication>

#include "Application.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  sonafex::setUpApplication(application);
  sonafex::createForms();
  const int status = QApplication::exec();
  sonafex::destroyForms();
  return status;
}
