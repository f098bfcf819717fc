/*
 * Fills two text boxes on request, one from the picked library file and the category names, the
 * other from the names alone. Both handlers read the chooser's Spisok, which the start button must
 * have loaded first. Closing goes through the start window, which stops the event loop.
 */
#include "Unit1.h"

#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "FormRules.h"
#include "HandlerBoundary.h"
#include "Listings.h"
#include "MemoLines.h"
#include "QtFacts.h"
#include "Start.h"
#include "Vyb.h"

namespace sonafex {

TForm1* Form1 = nullptr;

namespace {
const QSize kOuterSize = outerSize(facts::kLibraryView);
}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
  setupUi(this);
  applyFormRules(this, client, paletteRole(facts::kLibraryView.background), kOuterSize);
  connectClick(Button1, this, &TForm1::Button1Click);
  connectClick(Button2, this, &TForm1::Button2Click);
}

void TForm1::Button1Click() {
  Vybor->close();
  MemoLines lines(Memo1);
  ListLibrary(QFile::encodeName(LibraryFileName).toStdString(), Vybor->Spisok, lines);
}

void TForm1::Button2Click() {
  MemoLines lines(Memo2);
  ExportSemanticList(Vybor->Spisok, lines);
}

void TForm1::FormClose() {
  Main->close();
}

// Centred on the desktop that spans all displays, counted from the primary
// display's corner rather than the desktop's own.
void TForm1::setVisible(bool visible) {
  // Only the first show places the window, so later shows leave it where the user moved it.
  if (visible && !placed_) {
    placed_ = true;
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QSize desktop = primary->virtualGeometry().size();
    // On a 3840-pixel-wide desktop a window 800 wide, say, gets an offset of 1520; one larger than
    // the desktop gets 0, not a negative offset.
    move(primary->geometry().topLeft() + QPoint(std::max(0, (desktop.width() - kOuterSize.width()) / 2),
                                                std::max(0, (desktop.height() - kOuterSize.height()) / 2)));
  }
  QWidget::setVisible(visible);
}

void TForm1::closeEvent(QCloseEvent* event) {
  event->accept();
  runHandler([this] { FormClose(); });
}

}  // namespace sonafex
