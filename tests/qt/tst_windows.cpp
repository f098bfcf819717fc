// The two roads through the four windows, driven by clicks on the real
// buttons, answering the real file dialogs and error boxes.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>

#include "Application.h"
#include "Semantic.h"
#include "Start.h"
#include "Unit1.h"
#include "Vyb.h"

using namespace sonafex;

namespace {

// Creates the parent folders first, so a test can name "lib/demo.lib" directly, and replaces an
// existing file. The file is closed on return, so the bytes are on disk before the next click
// reads them. A failed check leaves just this helper: the test is marked as failed but runs on.
void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(bytes), bytes.size());
}

// The marker keeps a file that cannot be opened apart from an empty one;
// failedActionLeavesWindowUsable relies on that to see that an empty export was created.
QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// "d20sem.hru" with the names Name1 .. NameN.
QByteArray nameList(int count) {
  QByteArray bytes;
  for (int k = 1; k <= count; ++k) bytes += "Name" + QByteArray::number(k) + "\r\n";
  return bytes;
}

// Builds 256 bytes: the name in 0 to 9, filler in 10 to 247 and the numbers in 248 to 255. name10
// must be exactly 10 bytes, or the replace changes the record's length and shifts what follows.
// Give eight numbers: more would write past the end, and fewer would leave filler, which reads as
// 85.
QByteArray libraryRecord(const QByteArray& name10, std::initializer_list<int> semantics) {
  QByteArray record(256, '\x55');
  record.replace(0, 10, name10);
  int offset = 248;
  for (int number : semantics) record[offset++] = static_cast<char>(number);
  return record;
}

// Entry i (0 to 254) is named "Entry<i>" padded with blanks and has the number i.
QByteArray semanticFile() {
  QByteArray bytes;
  for (int i = 0; i < 255; ++i) {
    // 16 name bytes, one filler byte and the number make 18 bytes a record, so 255 records are
    // 4590 bytes. "Entry254" is 8 characters long and gets 8 blanks.
    QByteArray record = ("Entry" + QByteArray::number(i)).leftJustified(16, ' ');
    record += '\xAA';
    record += static_cast<char>(i);
    bytes += record;
  }
  return bytes;
}

// An empty text box gives a list with one empty string, not an empty list, so tests for emptiness
// look at toPlainText() instead.
QStringList memoLines(const QPlainTextEdit* memo) {
  return memo->toPlainText().split(QLatin1Char('\n'));
}

// A modal dialog runs its own event loop inside the click that opened it, so
// the test answers it from a timer that waits for it to appear.
template <typename Dialog>
void answer(std::function<void(Dialog*)> reply) {
  // The application owns the timer, and the name lets cleanup() find one whose dialog did not
  // appear.
  auto* timer = new QTimer(qApp);
  timer->setObjectName(QStringLiteral("answer"));
  QObject::connect(timer, &QTimer::timeout, timer, [timer, reply] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<Dialog*>(widget);
      if (dialog != nullptr && dialog->isVisible()) {
        // Stopped before the reply, because the reply may process events and a second tick would
        // answer the same dialog again. The timer is deleted later since its own signal is still
        // being delivered.
        timer->stop();
        timer->deleteLater();
        reply(dialog);
        return;
      }
    }
  });
  // Looks every 10 ms. It has to be started before the click that opens the dialog, as that click
  // does not return until the dialog is closed.
  timer->start(10);
}

// What a file dialog showed when it was answered; seen stays false if none appeared.
struct SeenDialog {
  bool seen = false;
  QString caption;
  QStringList filters;
  QString defaultSuffix;
};

// Types name into the next file dialog and presses Enter, as a user would.
std::shared_ptr<SeenDialog> pick(const QString& name) {
  // The result is shared because it is filled in after this function has returned. The timer's
  // callback holds its own reference, so a caller may drop the result, as openLibraryView does.
  auto seen = std::make_shared<SeenDialog>();
  answer<QFileDialog>([seen, name](QFileDialog* dialog) {
    *seen = {true, dialog->windowTitle(), dialog->nameFilters(), dialog->defaultSuffix()};
    // This is the object name of the line edit in Qt's own file dialog; a native dialog has no
    // such child.
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(edit != nullptr);
    edit->setText(name);
    QTest::keyClick(edit, Qt::Key_Return);
  });
  return seen;
}

// Dismisses the next file dialog with Escape. Only seen is recorded; the caption, filters and
// suffix stay empty.
std::shared_ptr<SeenDialog> cancelPick() {
  auto seen = std::make_shared<SeenDialog>();
  answer<QFileDialog>([seen](QFileDialog* dialog) {
    seen->seen = true;
    QTest::keyClick(dialog, Qt::Key_Escape);
  });
  return seen;
}

// What an error box showed, copied while it was still open, so that a test can check it after the
// click has returned.
struct SeenBox {
  bool seen = false;
  QString caption;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  qsizetype buttons = 0;
  bool modal = false;
};

// Reads the next error box and presses its OK button.
std::shared_ptr<SeenBox> closeErrorBox() {
  auto seen = std::make_shared<SeenBox>();
  answer<QMessageBox>([seen](QMessageBox* box) {
    *seen = {true, box->windowTitle(), box->text(), box->icon(), box->buttons().size(), box->isModal()};
    // The facts are copied before this click, which ends the box. A box without an OK button would
    // give a null pointer here.
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
  });
  return seen;
}

// Returns after the button's handler has finished, including any modal dialog it ran, so pick,
// cancelPick or closeErrorBox must be called first.
void click(QAbstractButton* button) {
  QTest::mouseClick(button, Qt::LeftButton);
}

}  // namespace

// Each test function, and each row of a data-driven one, runs between init() and cleanup() with
// its own temporary folder and new forms. A test writes its fixtures, queues the answer to the
// dialog it expects, clicks, and then checks windows and exported files. The forms are globals, so
// pointers to their controls must not be kept from one row to the next.
class TestWindows : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  QString startFolder_;

  QString inDir(const QString& name) const { return dir_->filePath(name); }

  // Start button, then the chooser's library button with name typed in its dialog.
  void openLibraryView(const QString& name) {
    click(Main->BitBtn1);
    pick(name);
    click(Vybor->LibBtn);
  }

 private slots:
  void initTestCase() {
    setUpApplication(*qApp);
    startFolder_ = QDir::currentPath();
  }

  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // The program looks for d20sem.hru in the current folder, so every test starts in its own
    // empty one and sees no leftovers.
    QVERIFY(QDir::setCurrent(dir_->path()));
    createForms();
  }

  void cleanup() {
    // A timer left waiting would answer a dialog of the next test and spoil it.
    for (QTimer* timer : qApp->findChildren<QTimer*>(QStringLiteral("answer"), Qt::FindDirectChildrenOnly))
      delete timer;
    destroyForms();
    // Leaves the temporary folder before it is deleted, since some systems refuse to remove a
    // current directory. A test may also have moved into a subfolder by picking a file there.
    QDir::setCurrent(startFolder_);
    dir_.reset();
  }

  void libraryRoad() {
    writeFile(inDir("d20sem.hru"), nameList(255));
    const QString library = inDir("lib/demo.lib");
    // The length is given because the name holds a zero byte, at which a plain C string would end
    // after "Zero".
    const QByteArray oddName("Zero\0\x01\x1A\x7F\x80\xFF", 10);
    // Two whole records and 44 stray bytes, 556 in all. The listing must show two lines, so the
    // incomplete third record is dropped.
    writeFile(library, libraryRecord("Fat Bass  ", {3, 0, 0, 0, 0, 0, 0, 12}) +
                           libraryRecord(oddName, {255, 1, 0, 0, 0, 0, 0, 0}) + QByteArray(44, 'x'));

    click(Main->BitBtn1);
    QVERIFY(Main->isHidden());
    QVERIFY(Vybor->isVisible());
    const auto dialog = pick(library);
    click(Vybor->LibBtn);
    QVERIFY(dialog->seen);
    QCOMPARE(dialog->caption, "Choose library file");
    QCOMPARE(dialog->filters, QStringList{"Library files (*.lib)"});
    QCOMPARE(dialog->defaultSuffix, "LIB");
    QVERIFY(Form1->isVisible());
    QVERIFY(Vybor->isHidden());
    QVERIFY(Main->isHidden());
    QCOMPARE(Form1->Label1->text(), library);
    QCOMPARE(LibraryFileName, library);
    // The picked file's folder is the working directory from now on.
    QCOMPARE(QDir::currentPath(), QFileInfo(library).absolutePath());

    const QStringList libraryLines{
        "Fat Bass  :3,0,0,0,0,0,0,12.",
        QString::fromUtf16(u"Zero\u2400\u2401\u241A\u2421\u20AC\u00FF:255,1,0,0,0,0,0,0."),
    };
    // The second press must replace the lines and the export, not append to them.
    for (int press = 1; press <= 2; ++press) {
      click(Form1->Button1);
      QCOMPARE(memoLines(Form1->Memo1), libraryLines);
      // The text box shows numbers, the export shows names: 3 becomes Name3, so numbers count from
      // 1, and 0 becomes None. The odd name is written with its raw bytes, not with the symbols
      // seen on screen.
      QCOMPARE(readFile(inDir("lib/spisok.lbr")),
               QByteArray("Fat Bass  :Name3,None,None,None,None,None,None,Name12.\r\n") + oddName +
                   ":Name255,Name1,None,None,None,None,None,None.\r\n");
    }
    QVERIFY(Form1->Memo2->toPlainText().isEmpty());

    click(Form1->Button2);
    const QStringList names = memoLines(Form1->Memo2);
    QCOMPARE(names.size(), 255);
    QCOMPARE(names.first(), "1 - Name1");
    QCOMPARE(names.last(), "255 - Name255");
    QCOMPARE(memoLines(Form1->Memo1), libraryLines);
    QVERIFY(readFile(inDir("lib/spisem.hru")).startsWith("1 - Name1\r\n2 - Name2\r\n"));
    // The exports follow the picked file into lib, so none may appear in the folder the program
    // started in.
    QVERIFY(!QFile::exists(inDir("spisok.lbr")));
  }

  void semanticRoad() {
    // Three names are enough here, because this view lists the entries' own names from the .sem
    // file.
    writeFile(inDir("d20sem.hru"), nameList(3));
    const QString file = inDir("sem/demo.sem");
    writeFile(file, semanticFile());

    click(Main->BitBtn1);
    const auto dialog = pick(file);
    click(Vybor->SemBut);
    QCOMPARE(dialog->caption, "Choose semantic file");
    QCOMPARE(dialog->filters, QStringList{"Semantic files (*.sem)"});
    QCOMPARE(dialog->defaultSuffix, "*.sem");
    QVERIFY(Seman->isVisible());
    QVERIFY(Vybor->isHidden());
    QVERIFY(Main->isHidden());
    QCOMPARE(Seman->Label2->text(), file);

    click(Seman->Button1);
    const QStringList lines = memoLines(Seman->Memo1);
    QCOMPARE(lines.size(), 255);
    QCOMPARE(lines.first(), "0 - Entry0          ");
    QCOMPARE(lines.last(), "254 - Entry254        ");
    const QByteArray exported = readFile(inDir("sem/semspi.hru"));
    // The export writes None for number 0, while the text box shows the 0 itself.
    QVERIFY(exported.startsWith("None - Entry0          \r\n1 - Entry1          \r\n"));
    QCOMPARE(exported.count("\r\n"), 255);
  }

  void missingNameListShowsErrorBoxAndChooser() {
    // Queued before the start button is clicked, because the missing list is reported during that
    // click.
    const auto box = closeErrorBox();
    click(Main->BitBtn1);
    QVERIFY(box->seen);
    QCOMPARE(box->text, "File not found.");
    QCOMPARE(box->caption, "tst_windows");
    QCOMPARE(box->icon, QMessageBox::Critical);
    QCOMPARE(box->buttons, 1);
    QVERIFY(box->modal);
    QVERIFY(Vybor->isVisible());
    // The chooser still opens, with an empty name list.
    QCOMPARE(Vybor->Spisok.count(), 0u);
  }

  void failedActionLeavesWindowUsable() {
    writeFile(inDir("d20sem.hru"), nameList(3));
    // A typed name of a missing file is taken; it fails only when listed.
    const QString library = inDir("later.lib");
    openLibraryView(library);
    QCOMPARE(Form1->Label1->text(), library);

    auto box = closeErrorBox();
    click(Form1->Button1);
    QVERIFY(box->seen);
    QCOMPARE(box->text, QString("Cannot open file \"%1\". No such file or directory.").arg(library));
    QVERIFY(Form1->isVisible());
    // Empty, not "<missing>": the export has already been created when opening the library fails.
    QCOMPARE(readFile(inDir("spisok.lbr")), QByteArray());

    writeFile(library, libraryRecord("Pad       ", {1, 2, 3, 0, 0, 0, 0, 0}));
    click(Form1->Button1);
    QCOMPARE(memoLines(Form1->Memo1), QStringList{"Pad       :1,2,3,0,0,0,0,0."});

    // Three names where 255 are listed: the lines before the gap stay, and a
    // message ending in ")" gets no full stop.
    box = closeErrorBox();
    click(Form1->Button2);
    // The list has indexes 0 to 2, so the fourth name is the one that fails, reported as index 3.
    QCOMPARE(box->text, "List index out of bounds (3)");
    QCOMPARE(memoLines(Form1->Memo2), (QStringList{"1 - Name1", "2 - Name2", "3 - Name3"}));
    QCOMPARE(memoLines(Form1->Memo1), QStringList{"Pad       :1,2,3,0,0,0,0,0."});
  }

  void failedActionInEachViewLeavesItUsable_data() {
    QTest::addColumn<QString>("failure");
    for (const char* failure :
         {"library: number past the list", "library: full disk", "semantic: missing file", "semantic: full disk"}) {
      QTest::newRow(failure) << QString::fromLatin1(failure);
    }
  }
  // Each failure shows its box and leaves the view as the handler left it;
  // once the cause is gone, the next press of the same button works.
  void failedActionInEachViewLeavesItUsable() {
    QFETCH(QString, failure);
    const bool library = failure.startsWith("library");
    const bool fullDisk = failure.endsWith("full disk");
    // On Linux, writes to /dev/full fail with error 28, no space left, which gives a full disk
    // without filling one.
    if (fullDisk && !QFile::exists("/dev/full")) QSKIP("no /dev/full here");
    writeFile(inDir("d20sem.hru"), nameList(3));
    const QString file = inDir(library ? "a.lib" : "a.sem");
    const QByteArray good = library ? libraryRecord("Pad       ", {1, 0, 0, 0, 0, 0, 0, 0}) : semanticFile();
    const QString exportFile = inDir(library ? "spisok.lbr" : "semspi.hru");
    if (failure == "library: number past the list") {
      // The good record comes first, so its line must survive the failure. Number 200 is looked up
      // at index 199, far past the three names.
      writeFile(file, good + libraryRecord("Far       ", {200, 0, 0, 0, 0, 0, 0, 0}));
    } else if (failure != "semantic: missing file") {
      writeFile(file, good);
    }
    // The export's name becomes a link to the device, so the handler's own writes run into the
    // error.
    if (fullDisk) QVERIFY(QFile::link("/dev/full", exportFile));

    click(Main->BitBtn1);
    pick(file);
    click(library ? Vybor->LibBtn : Vybor->SemBut);
    QWidget* view = library ? static_cast<QWidget*>(Form1) : Seman;
    QAbstractButton* button = library ? Form1->Button1 : Seman->Button1;
    QPlainTextEdit* memo = library ? Form1->Memo1 : Seman->Memo1;

    const auto box = closeErrorBox();
    click(button);
    QVERIFY(box->seen);
    const QMap<QString, QString> words{
        {"library: number past the list", "List index out of bounds (199)"},
        {"library: full disk", "I/O error 28."},
        {"semantic: missing file", QString("Cannot open file \"%1\". No such file or directory.").arg(file)},
        {"semantic: full disk", "I/O error 28."},
    };
    QCOMPARE(box->text, words.value(failure));
    QVERIFY(view->isVisible());
    QVERIFY(view->isEnabled());
    if (failure == "library: number past the list")
      QCOMPARE(memoLines(memo), QStringList{"Pad       :1,0,0,0,0,0,0,0."});
    if (failure == "semantic: missing file") QVERIFY(memo->toPlainText().isEmpty());

    // Removes the link, not the device, so the next press can create a real file.
    if (fullDisk) QVERIFY(QFile::remove(exportFile));
    // Also replaces the library with the far number and supplies the semantic file that was
    // missing.
    writeFile(file, good);
    click(button);
    QCOMPARE(memoLines(memo).size(), library ? 1 : 255);
    QCOMPARE(readFile(exportFile).count("\r\n"), library ? 1 : 255);
  }

  void programEnds_data() {
    QTest::addColumn<QString>("road");
    for (const char* road : {"start window closed", "chooser closed by its close box", "library view closed",
                             "library view closed after a failure", "semantic view closed", "library dialog cancelled",
                             "semantic dialog cancelled"}) {
      QTest::newRow(road) << QString::fromLatin1(road);
    }
  }
  // Each road runs inside the real event loop, which must stop by itself;
  // the guard stops it with another status if the road hangs.
  void programEnds() {
    QFETCH(QString, road);
    writeFile(inDir("d20sem.hru"), nameList(3));
    writeFile(inDir("demo.lib"), libraryRecord("Pad       ", {1, 0, 0, 0, 0, 0, 0, 0}));
    writeFile(inDir("demo.sem"), semanticFile());
    // Taken before the loop runs, to show that closing the start window leaves no new files
    // behind.
    const QStringList fixtures = QDir(dir_->path()).entryList(QDir::Files);

    // A zero timer puts the steps inside exec(); a quit requested before the loop has started
    // would be lost and the loop would run on.
    QTimer::singleShot(0, this, [this, road] {
      if (road == "start window closed") {
        Main->close();
      } else if (road == "chooser closed by its close box") {
        click(Main->BitBtn1);
        Vybor->close();
      } else if (road == "library view closed") {
        openLibraryView(inDir("demo.lib"));
        click(Form1->Button1);
        Form1->close();
      } else if (road == "library view closed after a failure") {
        openLibraryView(inDir("missing.lib"));
        // Queued after the view is open, as the missing library is reported at the listing and not
        // when its name is typed.
        closeErrorBox();
        click(Form1->Button1);
        Form1->close();
      } else if (road == "semantic view closed") {
        click(Main->BitBtn1);
        pick(inDir("demo.sem"));
        click(Vybor->SemBut);
        Seman->close();
      } else if (road == "library dialog cancelled") {
        click(Main->BitBtn1);
        cancelPick();
        click(Vybor->LibBtn);
      } else if (road == "semantic dialog cancelled") {
        click(Main->BitBtn1);
        cancelPick();
        click(Vybor->SemBut);
      }
    });
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(10000);
    // 0 means the program ended by itself; 99 means the guard stopped it after ten seconds.
    QCOMPARE(QApplication::exec(), 0);

    if (road == "start window closed") QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), fixtures);
    // A cancel still runs the handler's last two steps before the loop stops.
    if (road == "library dialog cancelled") {
      QVERIFY(Form1->isVisible());
      QCOMPARE(Form1->Label1->text(), QString());
    }
    if (road == "semantic dialog cancelled") {
      QVERIFY(Seman->isVisible());
      QCOMPARE(Seman->Label2->text(), QString());
    }
  }

  void focusFollowsTabOrder_data() {
    QTest::addColumn<QString>("window");
    for (const char* window : {"start window", "chooser", "library view", "semantic view"}) {
      QTest::newRow(window) << QString::fromLatin1(window);
    }
  }
  // Focus starts on the first in the tab order (the text box in the semantic
  // view); Tab leaves the text boxes instead of typing a tab into them, and
  // passes over the scroll area that carries the controls.
  void focusFollowsTabOrder() {
    QFETCH(QString, window);
    // Built inside the test because init() creates new forms for each row. The order is the
    // expected one, starting with the control that has focus first.
    const std::map<QString, std::pair<QWidget*, QWidgetList>> orders{
        {"start window", {Main, {Main->BitBtn1}}},
        {"chooser", {Vybor, {Vybor->LibBtn, Vybor->SemBut}}},
        {"library view", {Form1, {Form1->Button1, Form1->Button2, Form1->Memo1, Form1->Memo2}}},
        {"semantic view", {Seman, {Seman->Memo1, Seman->Button1}}},
    };
    const auto& [form, order] = orders.at(window);
    if (form != Main) Main->hide();
    form->show();
    form->activateWindow();
    // focusWidget() is reliable once the window is active, and activation arrives through the
    // event loop.
    QVERIFY(QTest::qWaitForWindowActive(form));
    // The first control is added again at the end, so the last Tab must wrap around. The start
    // window, with one button, must keep its focus.
    for (QWidget* expected : order + QWidgetList{order.first()}) {
      QCOMPARE(QApplication::focusWidget(), expected);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
  }

  void picturesShowWithWhiteTransparent_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QSize>("size");
    QTest::newRow("title card on the start button") << "start button" << QSize(84, 119);
    QTest::newRow("Access LIBRARIAN") << "library button" << QSize(138, 19);
    QTest::newRow("Semantic") << "semantic button" << QSize(72, 24);
  }
  // The pictures come from resources linked into a static library, which the
  // linker drops unless something holds on to them.
  void picturesShowWithWhiteTransparent() {
    QFETCH(QString, window);
    QFETCH(QSize, size);
    const std::map<QString, QAbstractButton*> buttons{
        {"start button", Main->BitBtn1}, {"library button", Vybor->LibBtn}, {"semantic button", Vybor->SemBut}};
    // An icon may return a smaller pixmap than asked for, or an empty one if the resource is
    // missing. The size check catches both and keeps the pixel loop within the image.
    const QImage shown = buttons.at(window)->icon().pixmap(size).toImage();
    QCOMPARE(shown.size(), size);
    int transparent = 0;
    int black = 0;
    for (int y = 0; y < size.height(); ++y) {
      for (int x = 0; x < size.width(); ++x) {
        const QColor pixel = shown.pixelColor(x, y);
        if (pixel.alpha() == 0) {
          ++transparent;
        } else {
          // A pixel is either fully transparent or opaque black; a leftover white or a blended
          // edge fails here.
          QCOMPARE(pixel, QColor(Qt::black));
          ++black;
        }
      }
    }
    // Both must occur, since a blank or a solid black picture would pass the loop.
    QVERIFY(transparent > 0 && black > 0);
    QCOMPARE(Main->Image1->pixmap().size(), QSize(640, 400));
  }

  void smallerWindowScrollsAndKeepsControls() {
    Form1->show();
    // A very wide label must not push the other controls aside.
    Form1->Label1->setText(QString(200, QLatin1Char('W')));
    Form1->Label1->adjustSize();
    const QRect button = Form1->Button2->geometry();
    Form1->resize(200, 150);
    // Lets pending layout events run, so the scroll bars are up to date when checked.
    QTest::qWait(0);
    // The geometry is relative to the button's parent, so it stays the same when the area scrolls
    // instead of rearranging its controls.
    QCOMPARE(Form1->Button2->geometry(), button);
    auto* area = Form1->findChild<QScrollArea*>(QStringLiteral("clientArea"));
    QVERIFY(area->horizontalScrollBar()->isVisible());
    QVERIFY(area->verticalScrollBar()->isVisible());
  }
};

QTEST_MAIN(TestWindows)
#include "tst_windows.moc"
