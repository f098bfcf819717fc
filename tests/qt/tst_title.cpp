// The application's title, made from the executable's name.
#include <QTest>

#include "Title.h"

// Feeds each path of the table to applicationTitle and compares the result exactly, so a row pins
// one rule: drop the directory, cut at the first dot, keep the first character and lower-case the
// rest.
class TestTitle : public QObject {
  Q_OBJECT

  static void addRow(const char* name, const char* path, const char* title) {
    QTest::newRow(name) << QString::fromLatin1(path) << QString::fromLatin1(title);
  }

 private slots:
  void titleFromExecutable_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    addRow("upper-case name with extension", "NAME.EXE", "Name");
    addRow("cut before the first dot", "a.b.exe", "a");
    addRow("no extension, already lower case", "sonafex", "sonafex");
    addRow("directory dropped", "/usr/local/bin/sonafex", "sonafex");
    addRow("Windows directory dropped", "C:\\TOOLS\\LIBREAD.EXE", "Libread");
    addRow("first character kept as it is", "mIXED.exe", "mixed");
    // The directory has to go before the cut at the first dot; cutting first would leave
    // "/opt/v1".
    addRow("dot in a directory name only", "/opt/v1.1/Sonafex", "Sonafex");
    addRow("nothing before the dot", ".hidden", "");
  }
  void titleFromExecutable() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(sonafex::applicationTitle(path), title);
  }
};

QTEST_APPLESS_MAIN(TestTitle)
#include "tst_title.moc"
