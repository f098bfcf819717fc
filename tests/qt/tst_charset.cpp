// The windows-1252 conversion of sonafex-list's csv and json output shows each
// byte as the windows draw it: the same character for all 256 byte values.
#include <QtTest>

#include "ByteText.h"
#include "Charset.h"

class TestCharset : public QObject {
  Q_OBJECT

 private slots:
  void windows1252IsWhatTheWindowsShow();
};

void TestCharset::windows1252IsWhatTheWindowsShow() {
  for (int byte = 0; byte < 256; ++byte) {
    const auto value = static_cast<unsigned char>(byte);
    QCOMPARE(static_cast<uint>(sonafex::characterFor(value, sonafex::Charset::Windows1252)),
             static_cast<uint>(sonafex::charForByte(value).unicode()));
  }
}

QTEST_GUILESS_MAIN(TestCharset)
#include "tst_charset.moc"
