/*
 * Lists the picked semantic file in the text box on a click, and ends the program through the
 * start window when closed.
 */
#include "Semantic.h"

#include <QCloseEvent>
#include <QFile>

#include "FormRules.h"
#include "HandlerBoundary.h"
#include "Listings.h"
#include "MemoLines.h"
#include "QtFacts.h"
#include "Start.h"
#include "Vyb.h"

namespace sonafex {

TSeman* Seman = nullptr;

TSeman::TSeman(QWidget* parent) : QWidget(parent) {
  setupUi(this);
  applyFormRules(this, client, paletteRole(facts::kSemanticView.background), outerSize(facts::kSemanticView));
  move(facts::kSemanticView.left, facts::kSemanticView.top);
  connectClick(Button1, this, &TSeman::Button1Click);
}

void TSeman::Button1Click() {
  Vybor->close();
  // Its destructor fills Memo1, even when the listing throws.
  MemoLines lines(Memo1);
  ListSemanticFile(QFile::encodeName(SemanticFileName).toStdString(), lines);
}

void TSeman::FormClose() {
  Main->close();
}

void TSeman::closeEvent(QCloseEvent* event) {
  event->accept();
  // Qt calls closeEvent directly, not through connectClick, so it needs its own runHandler.
  runHandler([this] { FormClose(); });
}

}  // namespace sonafex
