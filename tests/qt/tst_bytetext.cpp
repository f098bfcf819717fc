// How record bytes appear in the text boxes.
#include <QTest>

#include "ByteText.h"

using sonafex::charForByte;

// Checks the one character that stands for a record byte in a text box. The table pins single
// bytes, mostly at the edges of the control, ASCII and 1252 ranges, and a second test runs all 256
// values through the string version.
class TestByteText : public QObject {
  Q_OBJECT

 private slots:
  void showsByte_data() {
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("codePoint");
    QTest::newRow("zero byte as the picture of NUL") << 0x00 << 0x2400;
    QTest::newRow("tab does not jump") << 0x09 << 0x2409;
    QTest::newRow("LF does not end the line") << 0x0A << 0x240A;
    QTest::newRow("CR does not end the line") << 0x0D << 0x240D;
    QTest::newRow("Ctrl-Z") << 0x1A << 0x241A;
    QTest::newRow("last control byte") << 0x1F << 0x241F;
    QTest::newRow("blank") << 0x20 << 0x20;
    QTest::newRow("tilde, last of ASCII") << 0x7E << 0x7E;
    QTest::newRow("DEL") << 0x7F << 0x2421;
    QTest::newRow("euro sign") << 0x80 << 0x20AC;
    QTest::newRow("unassigned 0x81") << 0x81 << 0xFFFD;
    QTest::newRow("unassigned 0x8D") << 0x8D << 0xFFFD;
    QTest::newRow("unassigned 0x8F") << 0x8F << 0xFFFD;
    QTest::newRow("unassigned 0x90") << 0x90 << 0xFFFD;
    QTest::newRow("unassigned 0x9D") << 0x9D << 0xFFFD;
    QTest::newRow("left double quote") << 0x93 << 0x201C;
    QTest::newRow("Y with diaeresis in the 1252 block") << 0x9F << 0x0178;
    QTest::newRow("no-break space") << 0xA0 << 0x00A0;
    QTest::newRow("soft hyphen stays visible") << 0xAD << 0x2010;
    QTest::newRow("u umlaut") << 0xFC << 0x00FC;
    QTest::newRow("y with diaeresis, last byte") << 0xFF << 0x00FF;
  }
  void showsByte() {
    QFETCH(int, byte);
    QFETCH(int, codePoint);
    // The cast keeps 0xFF as 255; as a signed char it could reach the function as a negative
    // number.
    QCOMPARE(charForByte(static_cast<unsigned char>(byte)).unicode(), codePoint);
  }

  // A line of all 256 bytes stays one line of 256 printable characters.
  void everyByteIsOnePrintableCharacter() {
    std::string all;
    // The counter is an int because an unsigned char wraps from 255 to 0 and the loop would never
    // end.
    for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
    QString text;
    sonafex::appendBytesAsText(text, all);
    QCOMPARE(text.size(), 256);
    for (const QChar c : text) {
      QVERIFY2(c.isPrint(), qPrintable(QString::number(c.unicode(), 16)));
      // isPrint rejects control and format characters, so 0xAD passed on as a soft hyphen would
      // fail above. Line and paragraph separators do count as printable, yet they break a line,
      // hence this second test.
      QVERIFY(c.category() != QChar::Separator_Line && c.category() != QChar::Separator_Paragraph);
    }
  }
};

QTEST_APPLESS_MAIN(TestByteText)
#include "tst_bytetext.moc"
