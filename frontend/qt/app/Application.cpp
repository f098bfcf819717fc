#include "Application.h"

#include <QApplication>
#include <QIcon>

#include "ErrorBox.h"
#include "FormRules.h"
#include "HandlerBoundary.h"
#include "Semantic.h"
#include "Start.h"
#include "Title.h"
#include "Unit1.h"
#include "Vyb.h"

namespace sonafex {

void setUpApplication(QApplication& application) {
  // Only the plain name: a display name would be appended to every caption.
  QCoreApplication::setApplicationName(applicationTitle(QCoreApplication::applicationFilePath()));
  QCoreApplication::setApplicationVersion(QStringLiteral("1.1"));
  QGuiApplication::setDesktopFileName(QStringLiteral("sonafex"));
  QApplication::setFont(formFont());
  application.setWindowIcon(QIcon(QStringLiteral(":/sonafex.svg")));
  // The program ends when the start window closes, even while a view it has
  // just shown is on screen (a cancelled dialog), and not merely because the
  // last visible window went away.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  setFailureDisplay(ErrorBox);
}

void createForms() {
  Main = new TMain;
  Main->show();
  Form1 = new TForm1;
  Vybor = new TVybor;
  Seman = new TSeman;
}

void destroyForms() {
  delete Seman;
  delete Vybor;
  delete Form1;
  delete Main;
  Seman = nullptr;
  Vybor = nullptr;
  Form1 = nullptr;
  Main = nullptr;
}

}  // namespace sonafex
