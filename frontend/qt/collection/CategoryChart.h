// The category chart: paints the portable layout of ChartLayout.h and
// reports a click on a bar. The geometry is all the layout's.
#pragma once

#include <QWidget>
#include <vector>

#include "ChartLayout.h"

namespace sonafex {

class CategoryChart : public QWidget {
  Q_OBJECT

 public:
  explicit CategoryChart(QWidget* parent = nullptr);

  void setEntries(std::vector<collection::ChartEntry> entries);
  /// The category picked in the category box, its bar marked; 0 for none.
  void setPicked(unsigned number);
  unsigned picked() const { return picked_; }
  /// The layout as painted at the widget's present size.
  collection::ChartLayout currentLayout() const;
  QSize sizeHint() const override;

 signals:
  /// A bar of one category was clicked (never "Other").
  void categoryClicked(unsigned number);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  std::vector<collection::ChartEntry> entries_;
  unsigned picked_ = 0;
};

}  // namespace sonafex
