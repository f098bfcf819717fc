// The start window: the title screen and the button that begins a run. It is
// the application's main window: closing it ends the program.
#pragma once

#include <QWidget>

#include "ui_Start.h"

namespace sonafex {

class TMain : public QWidget, public Ui::TMain {
 public:
  explicit TMain(QWidget* parent = nullptr);

  void BitBtn1Click();

 protected:
  void closeEvent(QCloseEvent* event) override;
};

extern TMain* Main;

}  // namespace sonafex
