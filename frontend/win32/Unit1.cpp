/*
 * Fills two text boxes, one with the picked library and one with the category names, both from the
 * name list the chooser holds. The chooser must therefore exist before either button is clicked.
 * Closing the view closes the start window as well.
 */
#include "Unit1.h"

#include <algorithm>

#include "EditLines.h"
#include "Listings.h"
#include "Start.h"
#include "Vyb.h"
#include "WideText.h"

namespace sonafex {

TForm1* Form1 = nullptr;

TForm1::TForm1()
    : Form(facts::kLibraryView),
      Label1(control("Label1")),
      Button1(control("Button1")),
      Button2(control("Button2")),
      Memo1(control("Memo1")),
      Memo2(control("Memo2")) {}

void TForm1::Button1Click() {
  Vybor->close();
  EditLines lines(Memo1);
  ListLibrary(utf8FromWide(LibraryFileName), Vybor->Spisok, lines);
}

void TForm1::Button2Click() {
  EditLines lines(Memo2);
  ExportSemanticList(Vybor->Spisok, lines);
}

void TForm1::FormClose() {
  Main->close();
}

void TForm1::onClick(HWND button) {
  if (button == Button1) {
    Button1Click();
  } else if (button == Button2) {
    Button2Click();
  }
}

void TForm1::onClose() {
  hide();
  FormClose();
}

// Centred on the desktop that spans all displays, counted from the primary
// display's corner rather than the desktop's own.
void TForm1::placeFirstTime() {
  // A 3840 pixel wide desktop and an 800 pixel wide window give 1520. A window wider than the
  // desktop would give a negative value, so it starts at 0.
  const int left = std::max(0, (GetSystemMetrics(SM_CXVIRTUALSCREEN) - facts_.outerWidth) / 2);
  const int top = std::max(0, (GetSystemMetrics(SM_CYVIRTUALSCREEN) - facts_.outerHeight) / 2);
  SetWindowPos(handle(), nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace sonafex
