#include "Start.h"

#include "SemanticNameList.h"
#include "Vyb.h"

namespace sonafex {

TMain* Main = nullptr;

TMain::TMain() : Form(facts::kStartWindow), Image1(control("Image1")), BitBtn1(control("BitBtn1")) {}

void TMain::BitBtn1Click() {
  hide();
  Vybor->show();
  LoadSemanticNames(Vybor->Spisok);
}

void TMain::onClick(HWND button) {
  if (button == BitBtn1) BitBtn1Click();
}

// Only asks the event loop to stop: the handler that closed this window (a
// view's close box, a cancelled dialog) runs to its end first.
void TMain::onClose() {
  hide();
  PostQuitMessage(0);
}

}  // namespace sonafex
