// The chooser: picks a library or a semantic file and swaps itself for the
// matching view. It holds the category names for the whole run.
#pragma once

#include <QString>
#include <QWidget>

#include "SemanticNameList.h"
#include "WindowFacts.h"
#include "ui_Vyb.h"

class QLabel;

namespace sonafex {

class TVybor : public QWidget, public Ui::TVybor {
 public:
  explicit TVybor(QWidget* parent = nullptr);

  void LibBtnClick();
  void SemButClick();

  /// The names the start button loads and the library view's actions read.
  SemanticNameList Spisok;

 public:
  // Places the window the first time it is shown, before it is mapped, so
  // that the window manager takes the position as that of the frame.
  void setVisible(bool visible) override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void pickAndShowView(const facts::DialogFacts& dialog, QString& fileName, QLabel* label, QWidget* view);

  bool placed_ = false;
};

extern TVybor* Vybor;

/// Full paths of the files picked last; empty until a file is picked.
extern QString LibraryFileName;
extern QString SemanticFileName;

}  // namespace sonafex
