// The semantic view: the 255 entries of a semantic file. Closing it ends the
// program.
#pragma once

#include <QWidget>

#include "ui_Semantic.h"

namespace sonafex {

class TSeman : public QWidget, public Ui::TSeman {
 public:
  explicit TSeman(QWidget* parent = nullptr);

  void Button1Click();
  void FormClose();

 protected:
  void closeEvent(QCloseEvent* event) override;
};

extern TSeman* Seman;

}  // namespace sonafex
