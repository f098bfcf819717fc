// Every byte of a record draws as a real glyph in the views' text boxes, from
// a font the text boxes name: a glyph that only fontconfig's fallback found
// would be an empty box on a machine without that font.
#include <QApplication>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QPlainTextEdit>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>

#include "Application.h"
#include "ByteText.h"
#include "Semantic.h"
#include "Unit1.h"

using namespace sonafex;

namespace {

// Why what Qt draws for character in font is not a real glyph from a family
// the font names (glyph 0 is a font's empty box); empty when it is.
QString glyphProblem(QChar character, const QFont& font) {
  QTextLayout layout(QString(character), font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  const QList<QGlyphRun> runs = layout.glyphRuns();
  if (runs.isEmpty()) return QStringLiteral("no glyph at all");
  for (const QGlyphRun& run : runs) {
    const QString family = run.rawFont().familyName();
    if (!font.families().contains(family))
      return QStringLiteral("drawn from %1, which the text box does not name").arg(family);
    for (const quint32 glyph : run.glyphIndexes())
      if (glyph == 0) return QStringLiteral("empty box of %1").arg(family);
  }
  return {};
}

}  // namespace

class TestTextBoxFont : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    setUpApplication(*qApp);
    createForms();
  }
  void cleanupTestCase() { destroyForms(); }

  // Says which font is missing before the glyph test lists every byte it
  // could not draw.
  void everyNamedFontIsInstalled() {
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : Form1->Memo1->font().families())
      QVERIFY2(installed.contains(family),
               qPrintable(family + " is not installed; scripts/setup-debian.sh installs its package"));
  }

  void everyByteHasAGlyph_data() {
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::newRow("control bytes as control pictures") << 0x00 << 0x1F;
    QTest::newRow("printable ASCII") << 0x20 << 0x7E;
    QTest::newRow("DEL as its symbol") << 0x7F << 0x7F;
    QTest::newRow("Windows-1252 block with its holes") << 0x80 << 0x9F;
    QTest::newRow("Latin-1 with the soft hyphen") << 0xA0 << 0xFF;
  }
  void everyByteHasAGlyph() {
    QFETCH(int, first);
    QFETCH(int, last);
    const QList<std::pair<const char*, QPlainTextEdit*>> boxes = {
        {"library view, left", Form1->Memo1}, {"library view, right", Form1->Memo2}, {"semantic view", Seman->Memo1}};
    QStringList problems;
    for (const auto& [where, box] : boxes) {
      for (int byte = first; byte <= last; ++byte) {
        const QChar character = charForByte(static_cast<unsigned char>(byte));
        const QString problem = glyphProblem(character, box->font());
        if (!problem.isEmpty())
          problems << QStringLiteral("%1: byte 0x%2 (U+%3): %4")
                          .arg(where)
                          .arg(byte, 2, 16, QLatin1Char('0'))
                          .arg(character.unicode(), 4, 16, QLatin1Char('0'))
                          .arg(problem);
      }
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
  }
};

QTEST_MAIN(TestTextBoxFont)
#include "tst_textboxfont.moc"
