// The application's title, made from the executable's name.
#include <QTest>

#include "Title.h"

// Checks the title derived from an executable's path, one table row per case. The expected values
// drop the directory after a slash or backslash, cut at the first dot, keep the first character
// and lower the rest: "C:\TOOLS\LIBREAD.EXE" gives "Libread", while ".hidden" has nothing before
// its dot and gives an empty title.
class TestTitle : public QObject {
  Q_OBJECT

 private slots:
  void titleFromExecutable_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("upper-case name with extension") << "NAME.EXE" << "Name";
    QTest::newRow("cut before the first dot") << "a.b.exe" << "a";
    QTest::newRow("no extension, already lower case") << "sonafex" << "sonafex";
    QTest::newRow("directory dropped") << "/usr/local/bin/sonafex" << "sonafex";
    QTest::newRow("Windows directory dropped") << "C:\\TOOLS\\LIBREAD.EXE" << "Libread";
    QTest::newRow("first character kept as it is") << "mIXED.exe" << "mixed";
    QTest::newRow("dot in a directory name only") << "/opt/v1.1/Sonafex" << "Sonafex";
    QTest::newRow("nothing before the dot") << ".hidden" << "";
  }
  void titleFromExecutable() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(sonafex::applicationTitle(path), title);
  }
};

QTEST_APPLESS_MAIN(TestTitle)
#include "tst_title.moc"
