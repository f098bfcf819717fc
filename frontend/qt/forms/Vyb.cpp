#include "Vyb.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "FormRules.h"
#include "HandlerBoundary.h"
#include "QtFacts.h"
#include "Semantic.h"
#include "Start.h"
#include "Unit1.h"

namespace sonafex {

TVybor* Vybor = nullptr;
QString LibraryFileName;
QString SemanticFileName;

namespace {

const QSize kOuterSize = outerSize(facts::kChooser);

// Returns the picked file's full path, or an empty string when the user
// cancelled. The dialog is Qt's own rather than the platform's: it behaves the
// same everywhere and can be driven by the tests.
QString pickFile(QWidget* parent, const facts::DialogFacts& facts) {
  const auto text = [](std::string_view ascii) { return QString::fromLatin1(ascii.data(), qsizetype(ascii.size())); };
  QFileDialog dialog(parent, text(facts.title), QString(),
                     text(facts.filterName) + QStringLiteral(" (") + text(facts.pattern) + QLatin1Char(')'));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // A typed name of a missing file is returned too; opening it fails later,
  // in the view, with that path in the message.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(text(facts.defaultExtension));
  dialog.setSizeGripEnabled(true);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  const QString path = QFileInfo(dialog.selectedFiles().constFirst()).absoluteFilePath();
  // As the standard Windows dialog does: the exports land beside the picked file.
  QDir::setCurrent(QFileInfo(path).absolutePath());
  return path;
}

void showLabel(QLabel* label, const QString& text) {
  label->setText(text);
  label->adjustSize();
  fitClientToControls(label->parentWidget());
}

}  // namespace

TVybor::TVybor(QWidget* parent) : QWidget(parent) {
  setupUi(this);
  LibBtn->setIcon(maskedPicture(QStringLiteral(":/librarian.bmp")));
  SemBut->setIcon(maskedPicture(QStringLiteral(":/semantic.bmp")));
  QPalette black = SemBut->palette();
  black.setColor(QPalette::ButtonText, Qt::black);
  SemBut->setPalette(black);
  applyFormRules(this, client, paletteRole(facts::kChooser.background), kOuterSize);
  // No file is picked yet, also when the windows are made again in one process.
  LibraryFileName.clear();
  SemanticFileName.clear();
  connectClick(LibBtn, this, &TVybor::LibBtnClick);
  connectClick(SemBut, this, &TVybor::SemButClick);
}

void TVybor::LibBtnClick() {
  pickAndShowView(facts::kLibraryDialog, LibraryFileName, Form1->Label1, Form1);
}

void TVybor::SemButClick() {
  // Qt appends a default suffix after a dot, so a typed "name" becomes
  // "name.*.sem", which no file is likely to match.
  pickAndShowView(facts::kSemanticDialog, SemanticFileName, Seman->Label2, Seman);
}

// A cancel asks the start window to close, which ends the program once the
// handler returns; the label and the view are still set on the way out.
void TVybor::pickAndShowView(const facts::DialogFacts& dialog, QString& fileName, QLabel* label, QWidget* view) {
  const QString picked = pickFile(this, dialog);
  if (picked.isEmpty()) {
    Main->close();
  } else {
    fileName = picked;
  }
  showLabel(label, fileName);
  hide();
  Main->hide();
  view->show();
}

void TVybor::setVisible(bool visible) {
  if (visible && !placed_) {
    placed_ = true;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    move(screen.left() + std::max(0, (screen.width() - kOuterSize.width()) / 2),
         screen.top() + std::max(0, (screen.height() - kOuterSize.height()) / 2));
  }
  QWidget::setVisible(visible);
}

// The views close the chooser while it is hidden, which changes nothing. Its
// own close box, while it is shown, ends the program, so that no run goes on
// with no window on screen.
void TVybor::closeEvent(QCloseEvent* event) {
  event->accept();
  if (isVisible()) Main->close();
}

}  // namespace sonafex
