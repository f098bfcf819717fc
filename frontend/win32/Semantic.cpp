/*
 * Lists the picked semantic file in the text box when the button is clicked. Closing the view
 * hides it and asks the start window to close, which ends the event loop.
 */
#include "Semantic.h"

#include "EditLines.h"
#include "Listings.h"
#include "Start.h"
#include "Vyb.h"
#include "WideText.h"

namespace sonafex {

TSeman* Seman = nullptr;

TSeman::TSeman()
    : Form(facts::kSemanticView), Label2(control("Label2")), Memo1(control("Memo1")), Button1(control("Button1")) {}

void TSeman::Button1Click() {
  Vybor->close();
  EditLines lines(Memo1);
  ListSemanticFile(utf8FromWide(SemanticFileName), lines);
}

void TSeman::FormClose() {
  Main->close();
}

void TSeman::onClick(HWND button) {
  if (button == Button1) Button1Click();
}

void TSeman::onClose() {
  hide();
  FormClose();
}

}  // namespace sonafex
