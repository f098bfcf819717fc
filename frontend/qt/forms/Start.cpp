#include "Start.h"

#include <QCloseEvent>
#include <QCoreApplication>

#include "FormRules.h"
#include "HandlerBoundary.h"
#include "QtFacts.h"
#include "SemanticNameList.h"
#include "Vyb.h"

namespace sonafex {

TMain* Main = nullptr;

TMain::TMain(QWidget* parent) : QWidget(parent) {
  setupUi(this);
  Image1->setPixmap(picture(QStringLiteral(":/title.bmp")));
  BitBtn1->setIcon(maskedPicture(QStringLiteral(":/titlecard.bmp")));
  applyFormRules(this, client, paletteRole(facts::kStartWindow.background), outerSize(facts::kStartWindow));
  move(facts::kStartWindow.left, facts::kStartWindow.top);
  connectClick(BitBtn1, this, &TMain::BitBtn1Click);
}

void TMain::BitBtn1Click() {
  hide();
  Vybor->show();
  LoadSemanticNames(Vybor->Spisok);
}

// Only asks the event loop to stop: the handler that closed this window (a
// view's close box, a cancelled dialog) runs to its end first.
void TMain::closeEvent(QCloseEvent* event) {
  event->accept();
  QCoreApplication::exit(0);
}

}  // namespace sonafex
