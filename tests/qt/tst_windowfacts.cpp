// The Designer layouts and the shared window facts say the same: every
// window's caption, size, place and background, and every control's place,
// size, text and tab order. The Win32 windows are built from the facts alone,
// so this is what keeps the two front-ends alike.
#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QWidget>

#include "Application.h"
#include "QtFacts.h"
#include "Semantic.h"
#include "Start.h"
#include "Unit1.h"
#include "Vyb.h"

using namespace sonafex;

// Lets the data table carry pointers to the facts in a column. The macro specialises a Qt
// template, so it stands outside any namespace.
Q_DECLARE_METATYPE(const sonafex::facts::WindowFacts*)

namespace {

// A string_view need not end in a null byte, so the length is passed along with the pointer.
QString text(std::string_view ascii) {
  return QString::fromLatin1(ascii.data(), static_cast<qsizetype>(ascii.size()));
}

// Matches a window's object name against the facts' class name. The forms must exist by now,
// because the four pointers are dereferenced; facts without a window give null, which the test
// reports as a failure.
QWidget* windowFor(const facts::WindowFacts& facts) {
  for (QWidget* window : {static_cast<QWidget*>(Main), static_cast<QWidget*>(Vybor), static_cast<QWidget*>(Form1),
                          static_cast<QWidget*>(Seman)}) {
    if (window->objectName() == text(facts.className)) return window;
  }
  return nullptr;
}

}  // namespace

class TestWindowFacts : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    setUpApplication(*qApp);
    createForms();
  }
  void cleanupTestCase() { destroyForms(); }

  void layoutMatchesFacts_data() {
    QTest::addColumn<const facts::WindowFacts*>("facts");
    // newRow takes a C string, so instanceName has to view null-terminated text.
    for (const facts::WindowFacts* window : facts::allWindows()) QTest::newRow(window->instanceName.data()) << window;
  }

  void layoutMatchesFacts() {
    QFETCH(const facts::WindowFacts*, facts);
    QWidget* window = windowFor(*facts);
    QVERIFY(window != nullptr);
    QCOMPARE(window->windowTitle(), text(facts->caption));
    QCOMPARE(window->frameGeometry().size(), outerSize(*facts));
    // Other placements leave the position open, so it is compared just for Fixed.
    if (facts->placement == facts::Placement::Fixed) QCOMPARE(window->pos(), QPoint(facts->left, facts->top));
    QCOMPARE(window->backgroundRole(), paletteRole(facts->background));

    QList<QWidget*> tabStops;
    QList<QString> expectedTabOrder(static_cast<qsizetype>(facts->controls.size()));
    for (const facts::ControlFacts& control : facts->controls) {
      auto* widget = window->findChild<QWidget*>(text(control.name));
      QVERIFY2(widget != nullptr, control.name.data());
      const facts::Rect& g = control.geometry;
      QCOMPARE(widget->geometry(), QRect(g.left, g.top, g.width, g.height));
      if (control.kind == facts::ControlKind::PushButton) {
        QCOMPARE(qobject_cast<QAbstractButton*>(widget)->text(), text(control.text));
      } else if (!control.picture.empty()) {
        // A picture control paints no text, so its words are looked for in the accessible name.
        QCOMPARE(widget->accessibleName(), text(control.text));
      }
      if (control.tabOrder != facts::kNoTabStop) {
        QVERIFY(widget->focusPolicy() & Qt::TabFocus);
        tabStops.append(widget);
      }
    }
    // The tab chain visits the tab stops in the facts' order.
    std::ranges::sort(tabStops, {}, [facts](QWidget* widget) {
      return facts->control(widget->objectName().toStdString())->tabOrder;
    });
    // Compares neighbours: three stops give 0 to 1 and 1 to 2, and the step from the last back to
    // the first is not checked.
    for (qsizetype i = 0; i + 1 < tabStops.size(); ++i) {
      // The focus chain is a ring that also holds widgets outside the list. Skipping those must
      // end, at the latest back at tabStops[i] itself.
      QWidget* next = tabStops[i]->nextInFocusChain();
      while (!tabStops.contains(next)) next = next->nextInFocusChain();
      QCOMPARE(next->objectName(), tabStops[i + 1]->objectName());
    }
  }
};

QTEST_MAIN(TestWindowFacts)
#include "tst_windowfacts.moc"
