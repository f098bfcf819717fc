/*
 * Draws the category counts as a bar chart and turns a click on a bar into a category number. The
 * setters only store state and ask for a repaint. Painting and hit testing both compute the layout
 * afresh from the same entries, size and font, so a click is judged against the bars as they are
 * drawn.
 */
#include "CategoryChart.h"

#include "QtText.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "CollectionTexts.h"

namespace sonafex {

namespace {

QRect toRect(const collection::ChartRect& rect) {
  return {rect.left, rect.top, rect.width, rect.height};
}

}  // namespace

CategoryChart::CategoryChart(QWidget* parent) : QWidget(parent) {
  setAccessibleName(QString::fromUtf8(collection::kChartName));
  setBackgroundRole(QPalette::Base);
  setAutoFillBackground(true);
  setCursor(Qt::PointingHandCursor);
}

// The accessible description is rebuilt with the entries, because a screen reader cannot read
// painted bars.
void CategoryChart::setEntries(std::vector<collection::ChartEntry> entries) {
  entries_ = std::move(entries);
  setAccessibleDescription(QString::fromStdString(collection::chartDescription(entries_)));
  update();
}

void CategoryChart::setPicked(unsigned number) {
  if (picked_ == number) return;
  picked_ = number;
  update();
}

collection::ChartLayout CategoryChart::currentLayout() const {
  // Measured in bold, as the picked bar's name is drawn.
  QFont boldFont = font();
  boldFont.setBold(true);
  const QFontMetrics bold(boldFont);
  int widestLabel = 0;
  int widestCount = 0;
  for (const collection::ChartEntry& entry : entries_) {
    widestLabel = std::max(widestLabel, bold.horizontalAdvance(QString::fromStdString(entry.label)));
    widestCount = std::max(widestCount, fontMetrics().horizontalAdvance(QString::number(entry.count)));
  }
  return collection::layoutChart(entries_, width(), height(), fontMetrics().height(), widestLabel, widestCount);
}

// Scales with the font: room for about 50 average characters across and 30 text lines down.
QSize CategoryChart::sizeHint() const {
  return {fontMetrics().averageCharWidth() * 50, fontMetrics().height() * 30};
}

void CategoryChart::paintEvent(QPaintEvent*) {
  const collection::ChartLayout layout = currentLayout();
  QPainter painter(this);
  const QPalette colours = palette();
  painter.setPen(colours.color(QPalette::Mid));
  // The tick lines go first so that the bars are painted over them; each runs from the top of the
  // plot down to its label.
  for (const collection::ChartTick& tick : layout.ticks) {
    painter.drawLine(tick.x, layout.plot.top, tick.x, layout.tickLabelTop);
  }
  painter.setPen(colours.color(QPalette::Text));
  for (const collection::ChartTick& tick : layout.ticks) {
    // A zero-sized rectangle with the text centred on it: centred on the tick.
    painter.drawText(QRect(tick.x, layout.tickLabelTop, 0, 0), Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip,
                     QString::fromStdString(tick.label));
  }
  QFont boldFont = font();
  boldFont.setBold(true);
  // 0 stands for no pick and is also the number of the "Other" bar, so without the test for 0 that
  // bar would look picked whenever nothing is.
  for (const collection::ChartBar& bar : layout.bars) {
    // The picked bar stands out by more than its colour: a frame and bold words.
    const bool picked = picked_ != 0 && bar.entry.number == picked_;
    painter.fillRect(toRect(bar.bar), colours.color(picked ? QPalette::Link : QPalette::Highlight));
    if (picked) {
      painter.setPen(QPen(colours.color(QPalette::Text), 2));
      // The pen is 2 wide and straddles the outline, so the outline is drawn 1 further in: a bar
      // from 10 to 30 gets its frame line at 11 and 29, and the ink stays within 10 to 30.
      painter.drawRect(toRect(bar.bar).adjusted(1, 1, -1, -1));
      painter.setPen(colours.color(QPalette::Text));
    }
    painter.setFont(picked ? boldFont : font());
    const QFontMetrics metrics = painter.fontMetrics();
    const QString label = QString::fromStdString(bar.entry.label);
    // Cut as a library's name is: "Warm P…" could be any of two categories.
    painter.drawText(toRect(bar.label), Qt::AlignRight | Qt::AlignVCenter,
                     elidedLibrary(label, {}, metrics, bar.label.width));
    painter.drawText(toRect(bar.count), Qt::AlignLeft | Qt::AlignVCenter, QString::number(bar.entry.count));
  }
}

void CategoryChart::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const collection::ChartLayout layout = currentLayout();
  const auto bar = collection::barAt(layout, at.x(), at.y());
  // A click beside the bars finds none, and the "Other" bar has no single category to report, so
  // neither sends the signal.
  if (bar && layout.bars[*bar].entry.number != 0) emit categoryClicked(layout.bars[*bar].entry.number);
}

}  // namespace sonafex
