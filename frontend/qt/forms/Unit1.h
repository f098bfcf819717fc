// The library view: the library's patches on the left, the numbered category
// names on the right. Closing it ends the program.
#pragma once

#include <QWidget>

#include "ui_Unit1.h"

namespace sonafex {

class TForm1 : public QWidget, public Ui::TForm1 {
 public:
  explicit TForm1(QWidget* parent = nullptr);

  void Button1Click();
  void Button2Click();
  void FormClose();

 public:
  // Places the window the first time it is shown, before it is mapped, so
  // that the window manager takes the position as that of the frame.
  void setVisible(bool visible) override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  bool placed_ = false;
};

extern TForm1* Form1;

}  // namespace sonafex
