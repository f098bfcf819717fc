// The collection window driven through its widgets: opening, searching,
// sorting, editing in place, saving to the bytes of the files, the close
// question, new libraries and the chart.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <deque>
#include <map>
#include <functional>
#include <memory>
#include <optional>

#include "CategoryChart.h"
#include "CollectionTexts.h"
#include "CollectionWindow.h"
#include "DropViews.h"
#include "PatchDelegate.h"
#include "TestFiles.h"

using namespace sonafex;
using sonafex::testing::libraryRecord;
using sonafex::testing::readFile;
using sonafex::testing::ScratchFolder;
using sonafex::testing::writeFile;

namespace {

// Drives a real collection window with simulated keys, clicks and drops, then compares what its
// widgets show and which bytes end up in the files. A typical test builds a Collection in a
// scratch folder, opens it through Window, waits for the scan, acts, and reads the table, title,
// status bar or files. The scan must be over before rows are read. Dialogs run their own event
// loop inside the call that opens them, so a ModalAnswers object has to exist before that call.
// Settings are redirected before every test, so remembered choices do not leak between them.
constexpr int kNameColumn = static_cast<int>(Column::Name);
// The second category slot, taken as the column right after the first one. This holds only while
// the slots stay next to each other in the Column enumeration.
constexpr int kCategory2Column = static_cast<int>(Column::Category1) + 1;

// The record bytes after the name tell the sound: 'A' in both libraries
// makes "Deep Bass" and "Bass Twin" twins.
std::string deepBass() {
  return libraryRecord("Deep Bass", {1}, 'A');
}
std::string warmPad() {
  return libraryRecord("Warm Pad", {2}, 'B');
}
// The only fixture patch with two categories. Its second slot holds 1, so a search for Bass must
// find it there, and the chart counts Bass=3 from Deep Bass, Lead One and Bass Twin.
std::string leadOne() {
  return libraryRecord("Lead One", {3, 1}, 'C');
}
std::string bassTwin() {
  return libraryRecord("Bass Twin", {1}, 'A');
}
// Has no category at all: its first slot shows as "None", and the chart has no bar for it.
std::string bell() {
  return libraryRecord("Bell", {}, 'D');
}

// col/a.lib (3 patches) and col/sub/b.lib (2), with col/d20sem.hru.
struct Collection {
  // Must stay the first member. The paths below are built from it, and members are initialised in
  // the order they are declared.
  ScratchFolder scratch;
  QString folder = QString::fromStdString((scratch / "col").string());
  QString a = folder + QStringLiteral("/a.lib");
  QString b = folder + QStringLiteral("/sub/b.lib");

  Collection() {
    std::filesystem::create_directories(scratch / "col" / "sub");
    // A line's position is its category number, counted from 1: Bass is 1, Pad 2 and Lead 3.
    // Number 0 shows as "None", and a number past the list shows as a question mark and the
    // number, such as "?61".
    writeFile(scratch / "col" / "d20sem.hru", "Bass\r\nPad\r\nLead\r\n");
    writeFile(a.toStdString(), deepBass() + warmPad() + leadOne());
    writeFile(b.toStdString(), bassTwin() + bell());
  }
};

// Answers the modal dialogs the window opens, one answer each, in order. An
// answer waits for a dialog of its own kind that was not answered yet: on a
// loaded machine the timer can fire while a dialog just answered is still the
// active modal one, or while the dialog under a closing one is active again.
class ModalAnswers : public QObject {
 public:
  // One expected dialog: the class it must be, and what to do with it once it is up. The action
  // has to close the dialog, otherwise the call that opened it does not return.
  struct Answer {
    const QMetaObject* kind;
    std::function<void(QWidget*)> act;
  };
  // Polls with a timer because the test's own code is stuck inside the dialog's event loop while
  // the dialog is open. The timer still fires in that loop and can act in the test's place.
  explicit ModalAnswers(std::initializer_list<Answer> answers) : answers_(answers) {
    connect(&timer_, &QTimer::timeout, this, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || answers_.empty() || modal->property("answered").toBool()) return;
      // A dialog of another class leaves the answer in the queue, and the next tick looks again.
      // So a message box that comes up first does not use up an answer meant for a file dialog.
      if (!answers_.front().kind->cast(modal)) return;
      // Set before the action is scheduled, so that a tick which still finds this dialog active
      // does not spend the next answer on it.
      modal->setProperty("answered", true);
      // Moved out first, because pop_front destroys the element that holds the function.
      std::function<void(QWidget*)> act = std::move(answers_.front().act);
      answers_.pop_front();
      // Later, from the event loop: a dialog that the answer opens in turn
      // runs its own loop, and this timer does not fire again inside itself.
      QTimer::singleShot(0, modal, [act = std::move(act), modal] { act(modal); });
    });
    timer_.start(20);
  }
  // Turns true when the last answer is taken from the queue, which is slightly before its action
  // runs. Where the effect comes later, a test must also wait for the effect itself, as the disk
  // test does for its new file.
  bool allAnswered() const { return answers_.empty(); }

 private:
  std::deque<Answer> answers_;
  QTimer timer_;
};

// Clicks the message box's button with this text, noting the box's text and title.
ModalAnswers::Answer clickButton(const QString& text, QString* boxText = nullptr, QString* boxTitle = nullptr) {
  // The strings are written through the pointers when the box appears, so they must live until
  // then. They are read before the click, while the box is still open. Button texts are compared
  // without the ampersand that marks the shortcut letter, so "&Save" matches "Save".
  return {&QMessageBox::staticMetaObject, [text, boxText, boxTitle](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (boxText) *boxText = box->text();
            if (boxTitle) *boxTitle = box->windowTitle();
            for (QAbstractButton* button : box->buttons())
              if (button->text().remove(QLatin1Char('&')) == text) button->click();
          }};
}

// Typed into a dialog's one text box, then taken with Enter.
ModalAnswers::Answer typeText(const QString& text) {
  // Takes the first line edit found inside the dialog, so it fits only dialogs with a single one.
  // Setting the text replaces what the box held, for example the refused name when a dialog asks
  // again.
  return {&QInputDialog::staticMetaObject, [text](QWidget* modal) {
            auto* box = modal->findChild<QLineEdit*>();
            if (!box) return;
            box->setText(text);
            QTest::keyClick(box, Qt::Key_Return);
          }};
}

ModalAnswers::Answer chooseFile(const QString& path) {
  // "fileNameEdit" is the name Qt gives the box in its own file dialog. A dialog drawn by the
  // platform has no such child widget, so this relies on the window showing Qt's.
  return {&QFileDialog::staticMetaObject, [path](QWidget* modal) {
            // Typed into the dialog's file name box, as a user does.
            auto* name = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!name) return;
            name->setText(path);
            QTest::keyClick(name, Qt::Key_Return);
          }};
}

// The fixture's records by name, to spell a library's expected bytes.
std::string recordNamed(const QString& name) {
  // Built once, on the first call. A name missing from the table makes at() throw, so a misspelt
  // name in a test's data stops the test instead of adding no bytes to the expected file.
  static const std::map<QString, std::string> records = {{"Deep Bass", deepBass()}, {"Warm Pad", warmPad()},
                                                         {"Lead One", leadOne()},   {"Bass Twin", bassTwin()},
                                                         {"Bell", bell()}};
  return records.at(name);
}
// "Deep Bass|Lead One" gives those two records one after the other, which is exactly the content
// of a library holding them in that order. An empty string gives no bytes, because empty parts are
// skipped.
std::string recordsNamed(const QString& names) {
  std::string bytes;
  for (const QString& name : names.split(QLatin1Char('|'), Qt::SkipEmptyParts)) bytes += recordNamed(name);
  return bytes;
}

// Owns one collection window and offers a user's actions and views of it. Widgets are found by
// object name at each call, so those names are a contract with the window: renaming one there
// makes the lookup here return null. Rows are those the table shows at the moment, after filter
// and sort, so a row number goes stale once an edit, a sort or a search changes the order.
class Window {
 public:
  // The tests about anything but the charset see Windows-1252, as --charset would ask.
  explicit Window(const QStringList& paths, std::optional<Charset> charset = Charset::Windows1252)
      : window_(std::make_unique<CollectionWindow>(charset)) {
    // Shown and activated before anything is opened, because focus and shortcuts depend on the
    // active window. A failure to activate only warns, which leaves a hint in the log beside the
    // checks that then fail.
    window_->show();
    window_->activateWindow();
    if (!QTest::qWaitForWindowActive(window_.get())) qWarning("the window never became active");
    // Starts the scan and does not wait for it. Call waitForScan() before reading rows.
    window_->openPaths(paths);
  }
  // Keeps the event loop running while it polls, so the scan's results can arrive. Returns false
  // when Qt's default time limit passes first, which is why tests wrap it in QVERIFY.
  bool waitForScan() {
    return QTest::qWaitFor([this] { return !window_->scanning(); });
  }

  CollectionWindow& operator*() { return *window_; }
  CollectionWindow* operator->() { return window_.get(); }
  QTableView* view() { return window_->findChild<QTableView*>(QStringLiteral("patches")); }
  QLineEdit* filter() { return window_->findChild<QLineEdit*>(QStringLiteral("filter")); }
  QComboBox* category() { return window_->findChild<QComboBox*>(QStringLiteral("category")); }
  QCheckBox* twinsOnly() { return window_->findChild<QCheckBox*>(QStringLiteral("twinsOnly")); }
  CategoryChart* chart() { return window_->findChild<CategoryChart*>(QStringLiteral("chart")); }
  QListView* libraries() { return window_->findChild<QListView*>(QStringLiteral("libraries")); }
  // Entry 0 is "All libraries", so the first library stands at 1. The same numbers go into
  // chooseLibrary().
  QStringList libraryEntries() {
    QStringList texts;
    for (int row = 0; row < libraries()->model()->rowCount(); ++row)
      texts << libraries()->model()->index(row, 0).data().toString();
    return texts;
  }
  // Chooses a Libraries entry as a user does: a click on it.
  void chooseLibrary(int row) {
    // The position is relative to the viewport, so the click goes there. The row has to be
    // scrolled into view, as a row outside it has no point that can be clicked.
    const QRect at = libraries()->visualRect(libraries()->model()->index(row, 0));
    QTest::mouseClick(libraries()->viewport(), Qt::LeftButton, {}, at.center());
  }
  // The row showing the patch of that name, -1 when none does.
  int rowNamed(const QString& name) {
    // The table shows names padded to ten characters, hence the trimming. With two patches of the
    // same name the upper row wins, which matters after a copy.
    const QStringList shown = column(kNameColumn);
    for (int row = 0; row < shown.size(); ++row)
      if (shown[row].trimmed() == name) return row;
    return -1;
  }
  // Selects the named patches by clicks, Ctrl held from the second on.
  void select(const QStringList& names) {
    // The first plain click replaces the old selection and the Ctrl clicks add to it. The row is
    // looked up again for each name, as the window may redraw between clicks. A failed check
    // leaves only this helper: the test is marked failed but runs on.
    for (int k = 0; k < names.size(); ++k) {
      const int row = rowNamed(names[k]);
      QVERIFY2(row >= 0, qPrintable(names[k]));
      QTest::mouseClick(view()->viewport(), Qt::LeftButton, k == 0 ? Qt::NoModifier : Qt::ControlModifier,
                        cellCentre(row, kNameColumn));
    }
  }
  // Sorted by name, so the result depends neither on the order of the clicks nor on the order of
  // the rows. A name selected twice is listed twice.
  QStringList selectedNames() {
    QStringList chosen;
    for (const QModelIndex& index : view()->selectionModel()->selectedRows())
      chosen << view()->model()->index(index.row(), kNameColumn).data().toString().trimmed();
    chosen.sort();
    return chosen;
  }
  // A drag of the selected rows dropped at a point of a view, the keys held.
  bool drop(QAbstractItemView* target, QPoint at, Qt::KeyboardModifiers keys) {
    // Plays a drag by sending its events directly. The model hands over the data object, so it is
    // owned here and must outlive all three events. No QDrag runs, so nothing removes the source
    // rows after a move; the receiving side has to do that itself. Returns false when there is
    // nothing to drag, when the move is refused, or when the drop is not accepted.
    std::unique_ptr<QMimeData> data(view()->model()->mimeData(view()->selectionModel()->selectedRows()));
    if (!data) return false;
    QWidget* port = target->viewport();
    // Both actions are offered at once, so the target decides between copy and move from the keys
    // held and from where the rows come from.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, keys);
    QApplication::sendEvent(port, &enter);
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, keys);
    QApplication::sendEvent(port, &move);
    // Like a real drag, a target that turns down the move is not sent the drop.
    if (!move.isAccepted()) return false;
    QDropEvent dropped(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, keys);
    QApplication::sendEvent(port, &dropped);
    return dropped.isAccepted();
  }
  // Searches all actions below the window and compares their texts without the shortcut ampersand.
  // The rest of the text must match exactly. Returns null when there is none, so a wrong text
  // fails at the first use.
  QAction* menuAction(const QString& text) {
    for (QAction* action : window_->findChildren<QAction*>())
      if (action->text().remove(QLatin1Char('&')) == text) return action;
    return nullptr;
  }
  // Gives an empty string while the panel does not exist, so a test can poll this until the list
  // is there.
  QString problemsText() {
    auto* problems = window_->findChild<QWidget*>(QStringLiteral("problems"));
    return problems ? problems->findChild<QPlainTextEdit*>()->toPlainText() : QString();
  }
  QString rowCount() { return window_->findChild<QLabel*>(QStringLiteral("rowCount"))->text(); }
  QString charsetText() { return window_->findChild<QLabel*>(QStringLiteral("charset"))->text(); }

  // Reads the model attached to the view, so filter and sort already apply: the texts come in the
  // order a user sees them, and hidden rows are left out.
  QStringList column(int column) {
    QStringList texts;
    const QAbstractItemModel* model = view()->model();
    for (int row = 0; row < model->rowCount(); ++row) texts << model->index(row, column).data().toString();
    return texts;
  }
  QPoint cellCentre(int row, int column) { return view()->visualRect(view()->model()->index(row, column)).center(); }
  void clickHeader(int section) {
    // The section's position is asked of the header, so it is right even when the table is
    // scrolled sideways. A first click sorts upwards, and another click on the same header turns
    // the order round.
    QHeaderView* header = view()->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(section) + 4, header->height() / 2));
  }
  // Opens the name editor of a row by a double-click and types text over the name.
  QLineEdit* typeName(int row, const QString& text) {
    // A real double-click's first press: QTest's double-click alone is no
    // press the view takes as the start of one.
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, cellCentre(row, kNameColumn));
    // Returns null when no editor opens, which is how the disk test proves that a row in an
    // archive cannot be renamed. Otherwise the editor is returned still open, with nothing taken
    // over into the table yet.
    QTest::mouseDClick(view()->viewport(), Qt::LeftButton, {}, cellCentre(row, kNameColumn));
    auto* editor = view()->viewport()->findChild<QLineEdit*>();
    if (!editor) return nullptr;
    // Selected so that the first character typed replaces the old name instead of adding to it.
    // Typing key by key also lets the editor refuse single characters, which setText() would
    // bypass.
    editor->selectAll();
    // keyClicks knows only ASCII keys; any other character comes as the key's text.
    for (const QChar character : text) {
      if (character.unicode() < 0x80)
        QTest::keyClick(editor, character.toLatin1());
      else
        QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(character), Qt::NoModifier);
    }
    return editor;
  }
  // The row counts the rows as shown before the edit. In a table sorted by name the patch may
  // stand elsewhere afterwards.
  void rename(int row, const QString& text) {
    QLineEdit* editor = typeName(row, text);
    QVERIFY(editor);
    QTest::keyClick(editor, Qt::Key_Return);
    QVERIFY(waitForEditorClosed());
  }
  // The delegate commits an edit on Return through a queued call.
  bool waitForEditorClosed() {
    // indexWidget() also returns an open editor, so null for the current cell means that the edit
    // has been taken or dropped. Without this wait a test could read the old value.
    return QTest::qWaitFor([this] { return view()->indexWidget(view()->currentIndex()) == nullptr; });
  }
  // Opens a category cell's editor with F2 and types text into it, as a user does.
  CategoryEditor* typeCategory(int row, int column, const QString& text) {
    // Returns null when no editor opens or when its text line lacks the focus, since the keys
    // would then go elsewhere. The text has to be plain ASCII, because keyClicks cannot type
    // anything else.
    view()->setCurrentIndex(view()->model()->index(row, column));
    QTest::keyClick(window_.get(), Qt::Key_F2);
    auto* editor = view()->viewport()->findChild<CategoryEditor*>();
    if (!editor || !editor->line()->hasFocus()) return nullptr;
    QTest::keyClicks(editor->line(), text);
    return editor;
  }
  // Sets a category slot's number with the keyboard: F2 on the cell, the number, Return.
  void setCategory(int row, int column, int number) {
    // Goes through the text line, so the number is resolved as a user's typing would be. A number
    // the editor refuses leaves it open, and the wait below then fails.
    CategoryEditor* editor = typeCategory(row, column, QString::number(number));
    QVERIFY(editor);
    QTest::keyClick(editor->line(), Qt::Key_Return);
    QVERIFY(waitForEditorClosed());
  }
  // Bold marks a value that differs from the file. A cell without a font of its own gives a
  // default font, which is not bold, so such a cell counts as unchanged.
  bool isBold(int row, int column) {
    return view()->model()->index(row, column).data(Qt::FontRole).value<QFont>().bold();
  }

 private:
  std::unique_ptr<CollectionWindow> window_;
};

// Spells an expected column the way the table shows it: names({"Bell", "Lead One"}) gives "Bell"
// and six blanks, a bar, then "Lead One" and two blanks. Joining the whole column into one string
// checks order and count in a single comparison.
QString names(std::initializer_list<const char*> list) {
  QStringList padded;
  for (const char* name : list) padded << QString::fromLatin1(name).leftJustified(10);
  return padded.join(QLatin1Char('|'));
}

}  // namespace

// Qt runs the private slots as tests. A slot whose name ends in _data fills the table for the slot
// of the same name, which then runs once per row, and init() runs before each of these runs.
class TestCollectionWindow : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> settings_;

 private slots:
  // Each test remembers its choices in a scratch folder of its own, never in
  // the user's settings nor in another test's.
  void init() {
    // Replacing the pointer deletes the previous test's folder together with its settings.
    settings_ = std::make_unique<QTemporaryDir>();
    QVERIFY(settings_->isValid());
    // The path is set per format, so both formats are redirected. It has no effect on QSettings
    // objects that already exist, so this must happen before a window is created.
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
      QSettings::setPath(format, QSettings::UserScope, settings_->path());
  }

  // In the paths, "col" stands for the scratch folder, whose real place is known only at run time.
  // The second row opens b.lib alone: the name list lies one folder higher and is not picked up
  // from there.
  void opensPaths_data() {
    QTest::addColumn<QStringList>("opened");
    QTest::addColumn<QStringList>("libraries");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("nameList");
    QTest::newRow("folder: paths below it, its name list")
        << QStringList{QStringLiteral("col")} << QStringList{"a.lib", "a.lib", "a.lib", "sub/b.lib", "sub/b.lib"}
        << "Sonafex Collection - col"
        << "Names: col/d20sem.hru";
    QTest::newRow("library by itself: its file name, no list beside it")
        << QStringList{QStringLiteral("col/sub/b.lib")} << QStringList{"b.lib", "b.lib"} << "Sonafex Collection - b.lib"
        << "no name list";
  }
  void opensPaths() {
    QFETCH(QStringList, opened);
    QFETCH(QStringList, libraries);
    QFETCH(QString, title);
    QFETCH(QString, nameList);
    Collection files;
    QStringList paths;
    // Cuts off the three letters "col" and puts the real folder in their place, so "col/sub/b.lib"
    // becomes the folder followed by "/sub/b.lib".
    for (const QString& path : opened) paths << files.folder + path.mid(3);
    Window window(paths);
    QVERIFY(window.waitForScan());
    QCOMPARE(window.column(static_cast<int>(Column::Library)), libraries);
    QCOMPARE(window->windowTitle(), title);
    // One arg() call fills both places marked %1. With five patches the text is "5 of 5 patches",
    // as nothing is filtered yet.
    QCOMPARE(window.rowCount(), QStringLiteral("%1 of %1 patches").arg(libraries.size()));
    // The name list came with the collection.
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("names"))->text(),
             nameList.replace(QStringLiteral("col/"), files.folder + QLatin1Char('/')));
  }

  void opensDroppedPaths() {
    Collection files;
    Window window({});
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(files.a), QUrl::fromLocalFile(files.b)});
    // Qt hands a drop only to the widget that took the drag's entry.
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&*window, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&*window, &drop);
    QVERIFY(window.waitForScan());
    // Opened as two separate files, b.lib is shown without the "sub/" it has when the whole folder
    // is opened.
    QCOMPARE(window.column(static_cast<int>(Column::Library)),
             (QStringList{"a.lib", "a.lib", "a.lib", "b.lib", "b.lib"}));
    QCOMPARE(window.column(static_cast<int>(Column::Category1)), (QStringList{"Bass", "Pad", "Lead", "Bass", "None"}));
    // Deep Bass and Bass Twin have different names but the same bytes after the name, so both rows
    // are marked. A patch without a twin leaves the cell blank.
    QCOMPARE(window.column(static_cast<int>(Column::Twins)), (QStringList{"2", "", "", "2", ""}));
    QCOMPARE(window->windowTitle(), QStringLiteral("Sonafex Collection - a.lib, b.lib"));
  }

  void listsFilesThatCannotBeRead() {
    Collection files;
    // A link to a file that does not exist cannot be opened by any user. Removing read permission
    // would not do, because an administrator's account can still read such a file.
    std::filesystem::create_symlink(files.scratch / "nowhere.lib", files.scratch / "col" / "gone.lib");
    Window window({files.folder});
    QVERIFY(window.waitForScan());
    // The broken entry adds no row and does not stop the scan: the five patches of the two good
    // libraries are all there.
    QCOMPARE(window.view()->model()->rowCount(), 5);
    auto* problems = window->findChild<QWidget*>(QStringLiteral("problems"));
    QVERIFY(problems && problems->isVisible());
    QVERIFY(problems->findChild<QPlainTextEdit*>()->toPlainText().contains(QStringLiteral("gone.lib")));
  }

  void searches_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("category");
    QTest::addColumn<bool>("twinsOnly");
    QTest::addColumn<QString>("shown");
    QTest::newRow("name text in any case") << "bASS"
                                           << "" << false << names({"Deep Bass", "Bass Twin"});
    QTest::newRow("category in the first slot") << ""
                                                << "2 - Pad" << false << names({"Warm Pad"});
    // Lead One is found through its second slot, which holds 1. A search of the first slot alone
    // would show two patches here.
    QTest::newRow("category in any slot") << ""
                                          << "1 - Bass" << false << names({"Deep Bass", "Lead One", "Bass Twin"});
    QTest::newRow("twins only") << ""
                                << "" << true << names({"Deep Bass", "Bass Twin"});
    QTest::newRow("all three at once") << "twin"
                                       << "1 - Bass" << true << names({"Bass Twin"});
    QTest::newRow("nothing matches") << "zz"
                                     << "" << false << QString();
  }
  void searches() {
    QFETCH(QString, text);
    QFETCH(QString, category);
    QFETCH(bool, twinsOnly);
    QFETCH(QString, shown);
    Collection files;
    Window window({files.folder});
    QVERIFY(window.waitForScan());
    QCOMPARE(window.category()->itemText(0), QStringLiteral("All categories"));
    // Filter text, category and the twins box are set one after another and must all hold for a
    // row to stay. An empty text types nothing and so leaves the filter open.
    QTest::keyClicks(window.filter(), text);
    if (!category.isEmpty()) {
      const int at = window.category()->findText(category);
      // Entry 0 is "All categories" and a missing text gives -1, so only a position above 0 is a
      // real category.
      QVERIFY(at > 0);
      window.category()->setCurrentIndex(at);
    }
    if (twinsOnly) QTest::mouseClick(window.twinsOnly(), Qt::LeftButton);
    QCOMPARE(window.column(kNameColumn).join(QLatin1Char('|')), shown);
    // The expected names are joined by bars, so there is one more name than there are bars: "Deep
    // Bass |Bass Twin " has one bar and gives "2 of 5 patches". The empty case is handled apart,
    // as it would otherwise count as one.
    QCOMPARE(window.rowCount(),
             QStringLiteral("%1 of 5 patches").arg(shown.isEmpty() ? 0 : shown.count(QLatin1Char('|')) + 1));
  }

  void sortsByHeader_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QString>("shown");
    QTest::newRow("name, A to Z") << kNameColumn << 1
                                  << names({"Bass Twin", "Bell", "Deep Bass", "Lead One", "Warm Pad"});
    QTest::newRow("name again, Z to A") << kNameColumn << 2
                                        << names({"Warm Pad", "Lead One", "Deep Bass", "Bell", "Bass Twin"});
    // Deep Bass and Bass Twin are both patch 1, Warm Pad and Bell both patch 2. Equal keys keep
    // the order of the collection, so the patch from a.lib comes first in both pairs.
    QTest::newRow("patch number, ties in collection order")
        << static_cast<int>(Column::Patch) << 1 << names({"Deep Bass", "Bass Twin", "Warm Pad", "Bell", "Lead One"});
    // By name the order is Bass, Bass, Lead, None, Pad. By number Bell would come first, since its
    // empty slot holds 0.
    QTest::newRow("category by its name, not its number")
        << static_cast<int>(Column::Category1) << 1
        << names({"Deep Bass", "Bass Twin", "Lead One", "Bell", "Warm Pad"});
  }
  void sortsByHeader() {
    QFETCH(int, column);
    QFETCH(int, clicks);
    QFETCH(QString, shown);
    Collection files;
    Window window({files.folder});
    QVERIFY(window.waitForScan());
    for (int click = 0; click < clicks; ++click) window.clickHeader(column);
    QCOMPARE(window.column(kNameColumn).join(QLatin1Char('|')), shown);
  }

  void refusesNamesItCannotWrite_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("refused");
    // The third column is the text the field would have held after the refused key, which is what
    // the message is about. After the Cyrillic letter is refused the B is still accepted, so the
    // field ends as "AB".
    QTest::newRow("letter outside windows-1252") << QStringLiteral("AЖB") << "AB" << QStringLiteral("AЖ");
    QTest::newRow("eleventh byte") << "ABCDEFGHIJK"
                                   << "ABCDEFGHIJ"
                                   << "ABCDEFGHIJK";
  }
  void refusesNamesItCannotWrite() {
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QFETCH(QString, refused);
    Collection files;
    Window window({files.folder});
    QVERIFY(window.waitForScan());
    QLineEdit* editor = window.typeName(0, typed);
    QVERIFY(editor);
    QCOMPARE(editor->text(), kept);
    // The expected message comes from the function that words refusals, so the test checks that
    // the window shows it and does not repeat the wording. The check below makes sure the text is
    // refused at all, as two empty strings would also compare equal.
    const QString reason = QString::fromStdString(collection::nameRefusal(refused.toStdString(), Charset::Windows1252));
    QVERIFY(!reason.isEmpty());
    QCOMPARE(window->statusBar()->currentMessage(), reason);
  }

  // 0x84 is the Atari's "ä" and Windows-1252's "„", 0x82 the Atari's "é" and
  // Windows' "‚": names the Atari stored read right by default, View >
  // Character Set shows the same bytes the other way, and the choice outlives
  // the window, unless the command line chose for its run.
  void showsNamesInTheChosenCharsetAndRemembersIt() {
    ScratchFolder scratch;
    // The escape ends at the "n", which is no hexadecimal digit, so the string holds the single
    // byte 0x84 followed by "nge".
    writeFile(scratch / "k.lib", libraryRecord("Kl\x84nge", {}) + bell());
    const QStringList library{QString::fromStdString((scratch / "k.lib").string())};
    {
      // No charset is passed, so the window uses its remembered choice, or Atari ST where nothing
      // is remembered yet. The braces close this window before the next one opens and reads the
      // settings.
      Window window(library, std::nullopt);
      QVERIFY(window.waitForScan());
      QCOMPARE(window.column(kNameColumn), (QStringList{QStringLiteral("Kl\u00e4nge    "), "Bell      "}));
      QCOMPARE(window.charsetText(), QStringLiteral("Character set: Atari ST"));
      QVERIFY(window.menuAction(QStringLiteral("Atari ST"))->isChecked());
      // Typed while the Atari set is active, so the accented letter is stored as byte 0x82. After
      // the switch to Windows the same byte shows as a low quotation mark.
      window.rename(1, QStringLiteral("Caf\u00e9"));

      window.menuAction(QStringLiteral("Windows"))->trigger();
      QCOMPARE(window.column(kNameColumn),
               (QStringList{QStringLiteral("Kl\u201enge    "), QStringLiteral("Caf\u201a      ")}));
      QCOMPARE(window.charsetText(), QStringLiteral("Character set: Windows"));
      QVERIFY(window.menuAction(QStringLiteral("Windows"))->isChecked());
      QVERIFY(!window.menuAction(QStringLiteral("Atari ST"))->isChecked());
      // The rename keeps the bytes it was typed as.
      QVERIFY(window.isBold(1, kNameColumn));
      QTest::keyClick(&*window, Qt::Key_S, Qt::ControlModifier);
      // The untouched first record is written back byte for byte, although its name looked
      // different under the two sets. The second keeps 'D' as its sound because only the name of
      // Bell was replaced.
      QCOMPARE(readFile(scratch / "k.lib"), libraryRecord("Kl\x84nge", {}) + libraryRecord("Caf\x82", {}, 'D'));
    }
    {
      Window window(library, std::nullopt);
      QVERIFY(window.waitForScan());
      QCOMPARE(window.column(kNameColumn).first(), QStringLiteral("Kl\u201enge    "));
      QVERIFY(window.menuAction(QStringLiteral("Windows"))->isChecked());
    }
    // A charset given to the constructor wins for this window, although the settings say Windows.
    Window window(library, Charset::AtariSt);
    QVERIFY(window.waitForScan());
    QCOMPARE(window.column(kNameColumn).first(), QStringLiteral("Kl\u00e4nge    "));
    QCOMPARE(window.charsetText(), QStringLiteral("Character set: Atari ST"));
    // Opens the same settings as the window, which init() has moved to the scratch folder. The
    // value is still windows-1252, so the charset forced on the last window was not remembered.
    const QSettings remembered(QStringLiteral("Sonafex"), QStringLiteral("Sonafex Collection"));
    QCOMPARE(remembered.value(QStringLiteral("Charset")).toString(), QStringLiteral("windows-1252"));
  }

  void savesEditsIntoTheFile() {
    Collection files;
    Window window({files.folder});
    QVERIFY(window.waitForScan());
    window.rename(0, QStringLiteral("Sub Bass"));
    // Deep Bass holds only category 1, so its second slot was empty. After the edit the record's
    // categories are {1, 3}, as the saved bytes below show.
    window.setCategory(0, kCategory2Column, 3);
    QCOMPARE(window.column(kNameColumn).first(), QStringLiteral("Sub Bass  "));
    QCOMPARE(window.column(kCategory2Column).first(), QStringLiteral("Lead"));
    QVERIFY(window.isBold(0, kNameColumn));
    QVERIFY(window.isBold(0, kCategory2Column));
    // Bold is kept per cell: the first slot was not touched and stays plain, while its neighbours
    // in the same row are bold.
    QVERIFY(!window.isBold(0, static_cast<int>(Column::Category1)));
    QCOMPARE(window->windowTitle(), QStringLiteral("Sonafex Collection - col*"));
    // Nothing is written before the save.
    QCOMPARE(readFile(files.a.toStdString()), deepBass() + warmPad() + leadOne());

    QTest::keyClick(&*window, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(readFile(files.a.toStdString()), libraryRecord("Sub Bass", {1, 3}, 'A') + warmPad() + leadOne());
    // Only a.lib was edited, and b.lib has the same bytes as before the save.
    QCOMPARE(readFile(files.b.toStdString()), bassTwin() + bell());
    QCOMPARE(window->windowTitle(), QStringLiteral("Sonafex Collection - col"));
    QVERIFY(!window.isBold(0, kNameColumn));
  }

  // Makes two edits on one row and steps back and forth through them. Undo takes the last edit
  // first, so the category goes before the name, and redo brings them back in the opposite order.
  void undoesAndRedoesEveryEdit() {
    Collection files;
    Window window({files.folder});
    QVERIFY(window.waitForScan());
    window.rename(1, QStringLiteral("Soft Pad"));
    window.setCategory(1, kCategory2Column, 1);
    const auto key = [&](Qt::KeyboardModifiers modifiers) { QTest::keyClick(&*window, Qt::Key_Z, modifiers); };

    key(Qt::ControlModifier);
    QCOMPARE(window.column(kCategory2Column).at(1), QStringLiteral("None"));
    QCOMPARE(window.column(kNameColumn).at(1), QStringLiteral("Soft Pad  "));
    key(Qt::ControlModifier);
    QCOMPARE(window.column(kNameColumn).at(1), QStringLiteral("Warm Pad  "));
    QVERIFY(!window.isBold(1, kNameColumn));
    // With both edits undone nothing differs from the file any more, so the star leaves the title
    // without a save.
    QCOMPARE(window->windowTitle(), QStringLiteral("Sonafex Collection - col"));
    key(Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(window.column(kNameColumn).at(1), QStringLiteral("Soft Pad  "));
    QCOMPARE(window.column(kCategory2Column).at(1), QStringLiteral("None"));
    QCOMPARE(window->windowTitle(), QStringLiteral("Sonafex Collection - col*"));
    key(Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(window.column(kCategory2Column).at(1), QStringLiteral("Bass"));

    QTest::keyClick(&*window, Qt::Key_S, Qt::ControlModifier);
    // Saving after redo writes both edits. The first slot still holds 2, since only the second one
    // was set to 1.
    QCOMPARE(readFile(files.a.toStdString()), deepBass() + libraryRecord("Soft Pad", {2, 1}, 'B') + leadOne());
  }

  void refusesSaveOverAChangedFile_data() {
    QTest::addColumn<bool>("arranged");
    QTest::newRow("a rename") << false;
    QTest::newRow("a deletion") << true;
  }
  // Edits both libraries, changes a.lib on disk behind the window's back and saves. The save has
  // to work per file: b.lib is written, while a.lib is refused and keeps the other program's
  // bytes. The data row decides whether the edit in a.lib is a rename or a deletion.
  void refusesSaveOverAChangedFile() {
    QFETCH(bool, arranged);
    Collection files;
    Window window({files.folder});
    QVERIFY(window.waitForScan());
    if (arranged) {
      window.select({"Warm Pad"});
      QTest::keySequence(window.view(), QKeySequence(QStringLiteral("Del")));
    } else {
      window.rename(0, QStringLiteral("Sub Bass"));
    }
    // Renames Bass Twin in b.lib. It is row 3 in the full table, but once Warm Pad is deleted it
    // has moved up to row 2.
    window.rename(arranged ? 2 : 3, QStringLiteral("Twin Two"));
    // Another program writes a.lib meanwhile.
    const std::string theirs = deepBass() + warmPad() + leadOne() + bell();
    // Written after the edits and before the save. The four records differ from the three the
    // window has read, so the window can tell that the file is no longer the one it scanned.
    writeFile(files.a.toStdString(), theirs);

    QString refusal;
    // Must exist before Ctrl+S is sent, as that call does not return until the box is closed.
    ModalAnswers answers{clickButton(QStringLiteral("OK"), &refusal)};
    QTest::keyClick(&*window, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(answers.allAnswered());
    QVERIFY2(refusal.contains(QStringLiteral("a.lib")), qPrintable(refusal));
    QCOMPARE(readFile(files.a.toStdString()), theirs);
    // The other library is saved; the refused one keeps its edit.
    QCOMPARE(readFile(files.b.toStdString()), libraryRecord("Twin Two", {1}, 'A') + bell());
    // One box says both.
    QVERIFY2(refusal.contains(QStringLiteral("Saved:\n") + files.b), qPrintable(refusal));
    // After the deletion Lead One stands in row 1 and has gone from patch 3 to patch 2, so its
    // patch number is bold. After the rename it is the name in row 0.
    QVERIFY(window.isBold(arranged ? 1 : 0, arranged ? static_cast<int>(Column::Patch) : kNameColumn));
    QCOMPARE(window->windowTitle(), QStringLiteral("Sonafex Collection - col*"));
    // The refused edit is still undone as before.
    QAction* undo = window.menuAction(QStringLiteral("Undo"));
    QVERIFY(undo->isEnabled());
    // A single Undo takes back the edit in a.lib although the rename in b.lib came later. That
    // rename is already saved, and Twin Two stays in the table.
    undo->trigger();
    QCOMPARE(window.column(kNameColumn).join(QLatin1Char('|')),
             names({"Deep Bass", "Warm Pad", "Lead One", "Twin Two", "Bell"}));
    QCOMPARE(window->windowTitle(), QStringLiteral("Sonafex Collection - col"));
  }

  void asksBeforeClosingWithChanges_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("saved");
    QTest::newRow("Save") << "Save" << true << true;
    QTest::newRow("Discard") << "Discard" << true << false;
    QTest::newRow("Cancel") << "Cancel" << false << false;
  }
  // Closes the window with one pending rename and answers the question with the button from the
  // table. Only Save may change the file, and only Cancel leaves the window open.
  void asksBeforeClosingWithChanges() {
    QFETCH(QString, answer);
    QFETCH(bool, closed);
    QFETCH(bool, saved);
    Collection files;
    Window window({files.folder});
    QVERIFY(window.waitForScan());
    window.rename(0, QStringLiteral("Sub Bass"));
    QString question;
    ModalAnswers answers{clickButton(answer, &question)};
    // Blocks until the question is answered, so the answer is queued beforehand and the result can
    // be checked straight afterwards.
    window->close();
    QVERIFY(answers.allAnswered());
    QCOMPARE(question, QStringLiteral("Save the changes before closing?"));
    QCOMPARE(window->isVisible(), !closed);
    QCOMPARE(readFile(files.a.toStdString()),
             (saved ? libraryRecord("Sub Bass", {1}, 'A') : deepBass()) + warmPad() + leadOne());
  }

  void writesANewLibraryFromTheSelection_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("new file, suffix added") << "picked"
                                            << "";
    QTest::newRow("an opened library") << "col/a.lib"
                                       << "It is one of the opened libraries.";
  }
  // Writes two selected patches to a new file. The file gets the rows in the order the table shows
  // them, edits not yet saved included. Choosing an opened library as the target must be refused,
  // and its file must stay as it was.
  void writesANewLibraryFromTheSelection() {
    QFETCH(QString, target);
    QFETCH(QString, refusal);
    Collection files;
    Window window({files.folder});
    QVERIFY(window.waitForScan());
    window.rename(0, QStringLiteral("Sub Bass"));
    window.clickHeader(kNameColumn);
    QCOMPARE(window.column(kNameColumn).join(QLatin1Char('|')),
             names({"Bass Twin", "Bell", "Lead One", "Sub Bass", "Warm Pad"}));
    // Sub Bass is clicked first and Bass Twin second, against their order in the table. The file
    // checked below starts with Bass Twin, so the order of the clicks does not count.
    QTest::mouseClick(window.view()->viewport(), Qt::LeftButton, {}, window.cellCentre(3, kNameColumn));
    QTest::mouseClick(window.view()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      window.cellCentre(0, kNameColumn));

    const QString path = QString::fromStdString((files.scratch / target.toStdString()).string());
    QString said;
    // An existing file brings up two more boxes: the question whether to replace it, answered with
    // Yes, and then the window's own refusal. A new name brings up neither, so answers queued for
    // them would stay unused and fail the check.
    const bool replacing = QFileInfo::exists(path);
    // Held by pointer because the list of answers depends on the target. The objects are created
    // with plain new, as make_unique cannot pass a braced list on to the constructor.
    std::unique_ptr<ModalAnswers> answers;
    if (replacing)
      answers.reset(new ModalAnswers{chooseFile(path), clickButton(QStringLiteral("Yes")),
                                     clickButton(QStringLiteral("OK"), &said)});
    else
      answers.reset(new ModalAnswers{chooseFile(path)});
    QTest::keyClick(&*window, Qt::Key_N, Qt::ControlModifier);
    QVERIFY(answers->allAnswered());
    if (refusal.isEmpty()) {
      // In the table's order, the pending rename included.
      QCOMPARE(readFile(path.toStdString() + ".lib"), bassTwin() + libraryRecord("Sub Bass", {1}, 'A'));
    } else {
      QVERIFY2(said.contains(refusal), qPrintable(said));
      QCOMPARE(readFile(path.toStdString()), deepBass() + warmPad() + leadOne());
    }
  }

  // A disk image made by the real tools: its rows are edited and saved as any
  // library's, the image written; New Library on Disk puts the selected
  // patches on a new blank disk; rows in an archive stay read-only and say why.
  void editsRowsOnADiskAndMakesNewLibrariesOnDisks() {
    // The test needs outside programs, so it is skipped where one of them is absent instead of
    // failing.
    if (std::system("command -v hmsa >/dev/null && command -v mcopy >/dev/null && command -v mtype >/dev/null && "
                    "command -v zip >/dev/null") != 0)
      QSKIP("needs hmsa, mtools and zip (scripts/setup-debian.sh installs them)");
    ScratchFolder scratch;
    writeFile(scratch / "bass.lib", deepBass() + warmPad());
    const std::string folder = scratch.path().string();
    // Builds the folder in one shell command: a disk image holding BASS.LIB, and a copy of that
    // image inside a zip. The loose library and the loose copy are removed at the end, so the scan
    // finds just two libraries with two patches each, four rows in all.
    const std::string make = "cd '" + folder +
                             "' && hmsa disk.st DS >/dev/null && mcopy -i disk.st bass.lib ::/BASS.LIB && "
                             "cp disk.st old.st && zip -q old.zip old.st && rm bass.lib old.st";
    QCOMPARE(std::system(make.c_str()), 0);
    // Kept so that the backup made by the save can be compared with the image as it was before.
    const std::string disk = readFile(scratch / "disk.st");
    // mtype's copy of a library on a disk.
    const auto onDisk = [&](const std::string& image, const std::string& inside) {
      // Reads the library back with a separate tool, so the check does not rest on the
      // application's own disk code. When the tool fails, a text is returned that cannot equal any
      // record bytes, and the comparison fails.
      const std::string command = "cd '" + folder + "' && mtype -i '" + image + "' '::/" + inside + "' > typed";
      return std::system(command.c_str()) == 0 ? readFile(scratch / "typed") : std::string("(mtype failed)");
    };
    Window window({QString::fromStdString(folder)});
    QVERIFY(window.waitForScan());
    QCOMPARE(window.column(static_cast<int>(Column::Library)),
             (QStringList{"disk.st/BASS.LIB", "disk.st/BASS.LIB", "old.zip/old.st/BASS.LIB", "old.zip/old.st/BASS.LIB"}));

    // The path runs straight through the archive and the image as if they were folders. The
    // tooltip and the status bar must give the same sentence, so it is built once and used for
    // both.
    const std::string zipped = (scratch / "old.zip").string() + "/old.st/BASS.LIB";
    const QString said = QString::fromStdString(
        "\"" + zipped + "\" lies inside the archive \"" + (scratch / "old.zip").string() +
        "\", and Sonafex does not write into archives. Copy the disk image or library out of the archive first, "
        "then change it there.");
    QVERIFY(!(window.view()->model()->index(2, kNameColumn).flags() & Qt::ItemIsEditable));
    QCOMPARE(window.view()->model()->index(2, kNameColumn).data(Qt::ToolTipRole).toString(), said);
    QVERIFY(!window.typeName(2, QStringLiteral("Renamed")));
    // Row 3 also lies in the archive. For a category, F2 opens no editor and the reason goes to
    // the status bar, so the key does not seem dead.
    window.view()->setCurrentIndex(window.view()->model()->index(3, kCategory2Column));
    QTest::keyClick(&*window, Qt::Key_F2);
    QVERIFY(!window.view()->viewport()->findChild<CategoryEditor*>());
    QCOMPARE(window->statusBar()->currentMessage(), said);
    QVERIFY(!window->windowTitle().endsWith(QLatin1Char('*')));

    QVERIFY(window.view()->model()->index(0, kNameColumn).flags() & Qt::ItemIsEditable);
    window.rename(0, QStringLiteral("Opener"));
    QVERIFY(window->windowTitle().endsWith(QLatin1Char('*')));
    QTest::keyClick(&*window, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Saved disk.st."));
    // The name takes the first ten bytes of a record, padded with blanks. Only these are replaced,
    // so the comparison also shows that the sound bytes on the disk were left alone.
    std::string opener = deepBass();
    opener.replace(0, 10, "Opener    ");
    QVERIFY(onDisk("disk.st", "BASS.LIB") == opener + warmPad());
    QVERIFY(readFile(scratch / "disk.st.bak") == disk);

    // A name the Atari takes not is asked for again, before any disk is
    // made: what was typed kept, the reason above the prompt.
    window.view()->selectionModel()->select(
        QItemSelection(window.view()->model()->index(0, 0), window.view()->model()->index(1, 0)),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const QString gig = QString::fromStdString((scratch / "gig.st").string());
    QString askedAgain;
    QString keptText;
    // Starts as true so that the check at the end fails if the second question never comes up. The
    // answer below sets it to whether the file existed at that moment.
    bool diskMadeMeanwhile = true;
    // Three dialogs in a row: the disk's file, a library name with a blank in it, which is
    // refused, and the name asked for again. The third answer first notes what the dialog shows,
    // then types a valid name through the same helper.
    ModalAnswers answers{chooseFile(gig), typeText(QStringLiteral("gig set.lib")),
                         {&QInputDialog::staticMetaObject, [&](QWidget* modal) {
                            auto* box = qobject_cast<QInputDialog*>(modal);
                            askedAgain = box->labelText();
                            keptText = box->textValue();
                            diskMadeMeanwhile = QFile::exists(gig);
                            typeText(QStringLiteral("gig.lib")).act(modal);
                          }}};
    QTest::keyClick(&*window, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    // The queue is empty as soon as the last answer is taken, before the name is typed, so the new
    // file has to be waited for as well.
    QVERIFY(QTest::qWaitFor([&] { return answers.allAnswered() && QFile::exists(gig); }));
    // The reason and a blank line stand in front of the usual prompt. The prompt is converted with
    // its length, as its data is not relied on to end in a zero byte.
    QCOMPARE(askedAgain, QStringLiteral("\"gig set.lib\" cannot be a name on an Atari disk: a disk name is 1 to 8 "
                                        "letters or digits, then a dot and 1 to 3 more, as in BANK1.LIB; it may also "
                                        "hold _ - ! # $ % & ' ( ) @ ^ ` { } ~, but no blanks, no second dot and no "
                                        "other marks or letters.\n\n") +
                             QString::fromUtf8(collection::kDiskNamePrompt.data(),
                                               static_cast<qsizetype>(collection::kDiskNamePrompt.size())));
    QCOMPARE(keptText, QStringLiteral("gig set.lib"));
    QVERIFY(!diskMadeMeanwhile);

    // A new disk is made for the library, which joins the list; the disk
    // was never there before, so no backup of it is either.
    QVERIFY(QTest::qWaitFor([&] { return window.libraryEntries().contains(QStringLiteral("gig.st/GIG.LIB (2 patches)")); }));
    QVERIFY(window.waitForScan());
    // The four rows of the first scan and the two of the new disk.
    QCOMPARE(window.view()->model()->rowCount(), 6);
    // The new library holds the renamed record, so it was made from the current state of the rows
    // and not from the first scan.
    QVERIFY(onDisk("gig.st", "GIG.LIB") == opener + warmPad());
    QCOMPARE(QFileInfo(gig).size(), 737280);
    QVERIFY(!QFile::exists(gig + QStringLiteral(".bak")));
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("New library written: ") + gig +
                                                        QStringLiteral("/GIG.LIB"));
  }

  void showsOneLibraryAsItsBank() {
    Collection files;
    Window window({files.folder});
    QVERIFY(window.waitForScan());
    QCOMPARE(window.libraries()->accessibleName(), QStringLiteral("Libraries"));
    QCOMPARE(window.libraryEntries(),
             (QStringList{"All libraries", "a.lib (3 patches)", "sub/b.lib (2 patches)"}));
    window.chooseLibrary(1);
    QCOMPARE(window.column(kNameColumn).join(QLatin1Char('|')), names({"Deep Bass", "Warm Pad", "Lead One"}));
    QCOMPARE(window.rowCount(), QStringLiteral("3 of 5 patches"));
    // The filter still applies on top; a sort still works, and choosing the
    // library again brings back its patch order.
    QTest::keyClicks(window.filter(), QStringLiteral("a"));
    window.clickHeader(kNameColumn);
    QCOMPARE(window.column(kNameColumn).join(QLatin1Char('|')), names({"Deep Bass", "Lead One", "Warm Pad"}));
    // Choosing the entry that is already chosen still has an effect: it drops the sort by name and
    // returns to patch order.
    window.chooseLibrary(1);
    QCOMPARE(window.column(kNameColumn).join(QLatin1Char('|')), names({"Deep Bass", "Warm Pad", "Lead One"}));
    // The keyboard reaches it too: the arrow keys walk the list.
    window.libraries()->setFocus();
    QTest::keyClick(window.libraries(), Qt::Key_Down);
    // The filter text is still in place: of the two patches in b.lib only Bass Twin contains an
    // "a".
    QCOMPARE(window.column(kNameColumn).join(QLatin1Char('|')), names({"Bass Twin"}));
    QTest::keyClick(window.libraries(), Qt::Key_Home);
    // Home goes to "All libraries". Of the five patches Bell is the only one without an "a", so
    // four remain.
    QCOMPARE(window.view()->model()->rowCount(), 4);
  }

  void tellsLibrariesOfTwoFoldersApart() {
    // Two folders that each hold old/bank.lib.
    ScratchFolder scratch;
    for (const char* folder : {"studio", "archive"}) {
      std::filesystem::create_directories(scratch / folder / "old");
      writeFile(scratch / folder / "old" / "bank.lib", deepBass());
    }
    const QString studio = QString::fromStdString((scratch / "studio").string());
    const QString archive = QString::fromStdString((scratch / "archive").string());
    Window window({studio});
    QVERIFY(window.waitForScan());
    QCOMPARE(window.column(static_cast<int>(Column::Library)), QStringList{"old/bank.lib"});
    // Adds to what is already open instead of replacing it. With two folders that both hold
    // old/bank.lib, the short path no longer tells them apart, so the folder's name is put in
    // front of both, also of the one listed before.
    window->openPaths({archive});
    QVERIFY(window.waitForScan());
    QCOMPARE(window.column(static_cast<int>(Column::Library)),
             (QStringList{"studio/old/bank.lib", "archive/old/bank.lib"}));
    QCOMPARE(window.view()->model()->index(1, 0).data(Qt::ToolTipRole).toString(),
             QDir::toNativeSeparators(archive + QStringLiteral("/old/bank.lib")));
    QCOMPARE(window.libraryEntries().at(2), QStringLiteral("archive/old/bank.lib (1 patch)"));
    QCOMPARE(window->windowTitle(), QStringLiteral("Sonafex Collection - studio, archive"));
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("opened"))->text(), QStringLiteral("Open: studio, archive"));

    window.menuAction(QStringLiteral("Close All"))->trigger();
    QCOMPARE(window.view()->model()->rowCount(), 0);
    QCOMPARE(window.libraryEntries(), QStringList{"All libraries"});
    QCOMPARE(window->windowTitle(), QStringLiteral("Sonafex Collection"));
    // After Close All only one folder is open, so the short path is enough again. This shows that
    // the longer form is worked out from what is open now and does not stick.
    window->openPaths({archive});
    QVERIFY(window.waitForScan());
    QCOMPARE(window.column(static_cast<int>(Column::Library)), QStringList{"old/bank.lib"});
  }

  void reportsDamagedLibraries_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("finding");
    QTest::newRow("empty file") << QByteArray() << "x.lib: the file is empty";
    // A record is 256 bytes long, so the file has one whole record and 100 bytes left over. The
    // message names that remainder.
    QTest::newRow("part-record") << QByteArray::fromStdString(deepBass() + std::string(100, 'x'))
                                 << "x.lib: the 100 bytes after the last whole record are ignored";
    // The string is put together from two parts, the second being 300 times the same byte. At 305
    // bytes the file holds one whole record, whose name starts with control characters, and the
    // finding is reported for patch 1.
    QTest::newRow("random bytes") << QByteArray::fromStdString(std::string("\x01\x02\x03\x04\x05") + std::string(300, '\x9c'))
                                  << "x.lib:1: name ";
  }
  void reportsDamagedLibraries() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, finding);
    ScratchFolder scratch;
    writeFile(scratch / "x.lib", bytes.toStdString());
    Window window({QString::fromStdString(scratch.path().string())});
    QVERIFY(window.waitForScan());
    auto* button = window->findChild<QPushButton*>(QStringLiteral("problemsButton"));
    // The check starts a little after the scan, on a thread of its own.
    QVERIFY(QTest::qWaitFor([&] { return button->isVisible(); }, 15000));
    // The list is opened by the button, so its text is read only after the click.
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY2(window.problemsText().contains(finding), qPrintable(window.problemsText()));
  }

  void chartFollowsEditsAndTheRowsShown() {
    Collection files;
    Window window({files.folder});
    QVERIFY(window.waitForScan());
    // Writes the bars as one line, such as "Bass=3 Pad=1 Lead=1", from left to right in the
    // layout's order. Higher counts come first, and bars with equal counts follow the category
    // number.
    const auto counts = [&] {
      QStringList bars;
      for (const collection::ChartBar& bar : window.chart()->currentLayout().bars)
        bars << QString::fromStdString(bar.entry.label) + QLatin1Char('=') + QString::number(bar.entry.count);
      return bars.join(QLatin1Char(' '));
    };
    QCOMPARE(counts(), QStringLiteral("Bass=3 Pad=1 Lead=1"));
    // Warm Pad now holds Pad and Lead. Lead rises from 1 to 2 and overtakes Pad, so the chart
    // follows an edit before it is saved.
    window.setCategory(1, kCategory2Column, 3);
    QCOMPARE(counts(), QStringLiteral("Bass=3 Lead=2 Pad=1"));
    window.chooseLibrary(2);
    // Only b.lib is shown: Bass Twin gives the one bar, and Bell has no category to count.
    QCOMPARE(counts(), QStringLiteral("Bass=1"));
    window.chooseLibrary(0);
    QCOMPARE(window.category()->findText(QStringLiteral("3 - Lead")) > 0, true);
    window.category()->setCurrentIndex(window.category()->findText(QStringLiteral("3 - Lead")));
    QCOMPARE(window.chart()->picked(), 3u);
    // The search for Lead shows Warm Pad with categories 2 and 3 and Lead One with 3 and 1. The
    // chart counts everything these two rows hold, not just the category searched for.
    QCOMPARE(counts(), QStringLiteral("Lead=2 Bass=1 Pad=1"));
    // An undone edit leaves its row in view, counted as it now is.
    QTest::keyClick(&*window, Qt::Key_Z, Qt::ControlModifier);
    // Undo takes Lead away from Warm Pad, which no longer matches the search but stays in view. It
    // now counts for Pad only, so Lead falls back to 1.
    QCOMPARE(counts(), QStringLiteral("Bass=1 Pad=1 Lead=1"));
  }

  void otherCountsPatchesNotSlots() {
    // Fourteen numbers over three patches: the eleven bars take 1 to 11, and
    // the one patch holding 12, 13 and 14 is one patch of "Other".
    ScratchFolder scratch;
    writeFile(scratch / "x.lib", libraryRecord("A", {1, 2, 3, 4, 5, 6, 7, 8}, 'A') +
                                     libraryRecord("B", {1, 2, 3, 9, 10, 11}, 'B') +
                                     libraryRecord("C", {12, 13, 14}, 'C'));
    Window window({QString::fromStdString((scratch / "x.lib").string())});
    QVERIFY(window.waitForScan());
    const collection::ChartLayout layout = window.chart()->currentLayout();
    QCOMPARE(layout.bars.back().entry.label, std::string("Other"));
    // Adding up the slots would give 3, one for each of the numbers 12, 13 and 14. They all belong
    // to the same patch, so the answer is 1.
    QCOMPARE(layout.bars.back().entry.count, std::uint64_t{1});
  }

  // F2 on a category cell and what is typed: the category typed, a message
  // for one not in the list, the old one kept on Escape.
  void typesCategories_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("said");
    QTest::newRow("a number") << "3" << int(Qt::Key_Return) << "Lead" << "";
    QTest::newRow("a number of two digits") << "02" << int(Qt::Key_Enter) << "Pad" << "";
    QTest::newRow("a name's start, any case") << "pA" << int(Qt::Key_Return) << "Pad" << "";
    QTest::newRow("the entry as shown") << "1 - bass" << int(Qt::Key_Return) << "Bass" << "";
    QTest::newRow("Escape") << "3" << int(Qt::Key_Escape) << "None" << "";
    // The name list ends at 3, but numbers up to 255 can be stored. So 61 is taken without a
    // message and shown by its number, while 300 further down is refused.
    QTest::newRow("a number past the name list") << "61" << int(Qt::Key_Return) << "?61" << "";
    QTest::newRow("a number past the list") << "300" << int(Qt::Key_Return) << "None"
                                            << "There is no category 300: the numbers go from 0 to 255.";
    QTest::newRow("a name not in the list") << "organ" << int(Qt::Key_Return) << "None"
                                            << "No category name begins with \"organ\".";
  }
  // Types into the empty second slot of Deep Bass and ends with the key from the table. A row with
  // a message expects a refusal; the others expect the editor to close.
  void typesCategories() {
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(QString, shown);
    QFETCH(QString, said);
    Collection files;
    Window window({files.folder});
    QVERIFY(window.waitForScan());
    CategoryEditor* editor = window.typeCategory(0, kCategory2Column, typed);
    QVERIFY(editor);
    // The editor opens on the slot's entry with all of it selected, so what is typed replaces it.
    QCOMPARE(editor->line()->text(), typed);
    // The entry for the highest number is used as a measure, so the editor must be wide enough for
    // it even where the column is narrower.
    QVERIFY(editor->width() >= editor->list()->fontMetrics().horizontalAdvance(QStringLiteral("255 - ?255")));
    QTest::keyClick(editor->line(), Qt::Key(key));
    if (said.isEmpty()) {
      QVERIFY(window.waitForEditorClosed());
    } else {
      // A refused entry leaves the editor open, so the typing can be corrected. Escape then closes
      // it, and the slot keeps its old value.
      QCOMPARE(window->statusBar()->currentMessage(), said);
      QVERIFY(window.view()->viewport()->findChild<CategoryEditor*>());
      QTest::keyClick(editor->line(), Qt::Key_Escape);
      QVERIFY(window.waitForEditorClosed());
    }
    QCOMPARE(window.column(kCategory2Column).at(0), shown);
    // The slot starts as "None", so any other result means a change to save, and the star must be
    // there. A refusal or Escape must leave the title plain.
    QCOMPARE(window->windowTitle().endsWith(QLatin1Char('*')), shown != QStringLiteral("None"));
  }

  // Checks that Save is enabled only while there is something to save, and that the table's keys
  // do not get in the way of other controls. The patch selected first gives Alt+Down something to
  // move if it wrongly reached the table.
  void keyboardAndSaveState() {
    Collection files;
    Window window({files.folder});
    QVERIFY(window.waitForScan());
    QAction* save = window.menuAction(QStringLiteral("Save"));
    QVERIFY(!save->isEnabled());
    // The arranging keys leave the other controls theirs: Alt+Down opens the category box.
    window.select({"Deep Bass"});
    window.category()->setFocus();
    QTest::keyClick(window.category(), Qt::Key_Down, Qt::AltModifier);
    QVERIFY(QTest::qWaitFor([&] { return window.category()->view()->isVisible(); }));
    window.category()->hidePopup();
    // Deep Bass is still in the first row, so Alt+Down opened the list of categories and moved no
    // patch.
    QCOMPARE(window.column(kNameColumn).first(), QStringLiteral("Deep Bass "));
    // Tab leaves the table.
    window.view()->setFocus();
    QTest::keyClick(window.view(), Qt::Key_Tab);
    QVERIFY(!window.view()->hasFocus());
    // Typing the start of a category's name finds it in the editor's list.
    CategoryEditor* editor = window.typeCategory(1, kCategory2Column, QStringLiteral("le"));
    QVERIFY(editor);
    QTest::keyClick(editor->line(), Qt::Key_Return);
    QVERIFY(window.waitForEditorClosed());
    QCOMPARE(window.column(kCategory2Column).at(1), QStringLiteral("Lead"));
    QVERIFY(save->isEnabled());
    QTest::keyClick(&*window, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(!save->isEnabled());
    QVERIFY2(window->statusBar()->currentMessage().startsWith(QStringLiteral("Saved ")),
             qPrintable(window->statusBar()->currentMessage()));
  }

  // Each step names patches, so that a table row reads as a user's steps:
  // "select:A,B" clicks them, "current:A" makes A's row the current one
  // (no selection), "key:SEQUENCE" presses keys on the table.
  void arrangesByKeys_data() {
    // The steps run in order on a fresh copy of the fixture. The other two columns give the names
    // in a.lib and b.lib after the save, in file order, and recordsNamed() turns them into the
    // expected bytes.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::newRow("Delete") << QStringList{"select:Warm Pad", "key:Del"} << "Deep Bass|Lead One"
                            << "Bass Twin|Bell";
    QTest::newRow("Delete from two libraries") << QStringList{"select:Warm Pad,Bell", "key:Del"}
                                               << "Deep Bass|Lead One"
                                               << "Bass Twin";
    QTest::newRow("Move Up") << QStringList{"select:Lead One", "key:Alt+Up"} << "Deep Bass|Lead One|Warm Pad"
                             << "Bass Twin|Bell";
    QTest::newRow("Move Down, twice") << QStringList{"select:Deep Bass", "key:Alt+Down", "key:Alt+Down"}
                                      << "Warm Pad|Lead One|Deep Bass"
                                      << "Bass Twin|Bell";
    QTest::newRow("Copy, Paste in front of the current row")
        << QStringList{"select:Bell", "key:Ctrl+C", "current:Warm Pad", "key:Ctrl+V"}
        << "Deep Bass|Bell|Warm Pad|Lead One"
        << "Bass Twin|Bell";
    // The cut patches are gone from a.lib and stand at the end of b.lib in their old order,
    // although patches of one library were pasted into another.
    QTest::newRow("Cut, Paste at End of another library")
        << QStringList{"select:Deep Bass,Lead One", "key:Ctrl+X", "current:Bass Twin", "key:Ctrl+Shift+V"}
        << "Warm Pad"
        << "Bass Twin|Bell|Deep Bass|Lead One";
    // Two patches are pasted from Warm Pad on, so they replace Warm Pad and Lead One. The library
    // keeps its three patches, where an ordinary paste would have made five.
    QTest::newRow("Paste Over") << QStringList{"select:Bass Twin,Bell", "key:Ctrl+C", "current:Warm Pad",
                                               "menu:Paste Over"}
                                << "Deep Bass|Bass Twin|Bell"
                                << "Bass Twin|Bell";
  }
  void arrangesByKeys() {
    QFETCH(QStringList, steps);
    QFETCH(QString, a);
    QFETCH(QString, b);
    Collection files;
    const std::string aBefore = readFile(files.a.toStdString());
    const std::string bBefore = readFile(files.b.toStdString());
    Window window({files.folder});
    QVERIFY(window.waitForScan());
    window.view()->setFocus();
    for (const QString& step : steps) {
      // Everything after the first colon. A step such as "key:Ctrl+Shift+V" gives "Ctrl+Shift+V".
      const QString what = step.section(QLatin1Char(':'), 1);
      if (step.startsWith(QLatin1String("select:"))) {
        window.select(what.split(QLatin1Char(',')));
      } else if (step.startsWith(QLatin1String("current:"))) {
        // Selects this one cell and not its row. The selection model counts a row as selected only
        // when all its cells are, so the paste that follows has a current row but no selected one.
        window.view()->selectionModel()->setCurrentIndex(
            window.view()->model()->index(window.rowNamed(what), kNameColumn), QItemSelectionModel::ClearAndSelect);
      } else if (step.startsWith(QLatin1String("menu:"))) {
        QAction* action = window.menuAction(what);
        QVERIFY(action && action->isEnabled());
        action->trigger();
      } else {
        QTest::keySequence(window.view(), QKeySequence(what));
      }
    }
    QVERIFY(window->windowTitle().endsWith(QLatin1Char('*')));
    // Nothing is written before the save.
    QCOMPARE(readFile(files.a.toStdString()), aBefore);
    QTest::keyClick(&*window, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(readFile(files.a.toStdString()), recordsNamed(a));
    QCOMPARE(readFile(files.b.toStdString()), recordsNamed(b));
    // A library changed keeps its old bytes in its .bak; one left alone gets none.
    const auto backup = [](const QString& path) { return path.toStdString() + ".bak"; };
    // A backup is expected exactly where the steps changed a library's bytes. The row that deletes
    // only Warm Pad must therefore leave no backup beside b.lib.
    QCOMPARE(std::filesystem::exists(backup(files.a)), recordsNamed(a) != aBefore);
    QCOMPARE(std::filesystem::exists(backup(files.b)), recordsNamed(b) != bBefore);
    if (recordsNamed(a) != aBefore) QCOMPARE(readFile(backup(files.a)), aBefore);
    if (recordsNamed(b) != bBefore) QCOMPARE(readFile(backup(files.b)), bBefore);
    QVERIFY(!window->windowTitle().endsWith(QLatin1Char('*')));
  }

  void keepsTheSelectionOnWhatMoved() {
    Collection files;
    Window window({files.folder});
    QVERIFY(window.waitForScan());
    window.chooseLibrary(1);
    window.select({"Lead One"});
    QTest::keySequence(window.view(), QKeySequence(QStringLiteral("Alt+Up")));
    QCOMPARE(window.column(kNameColumn).join(QLatin1Char('|')), names({"Deep Bass", "Lead One", "Warm Pad"}));
    // Patch numbers are positions, so after the move they still run from 1 to 3. Lead One is now
    // number 2, and that number is bold because the file still has it as 3.
    QCOMPARE(window.column(static_cast<int>(Column::Patch)), (QStringList{"1", "2", "3"}));
    QCOMPARE(window.selectedNames(), QStringList{"Lead One"});
    QVERIFY(window.isBold(1, static_cast<int>(Column::Patch)));
    // The list follows the counts.
    QTest::keySequence(window.view(), QKeySequence(QStringLiteral("Ctrl+C")));
    QTest::keySequence(window.view(), QKeySequence(QStringLiteral("Ctrl+Shift+V")));
    QCOMPARE(window.selectedNames(), QStringList{"Lead One"});
    // The copy lands in row 3 as the fourth patch and becomes the current row. Its name equals
    // that of the original in row 1, so the row number is what tells them apart.
    QCOMPARE(window.view()->currentIndex().row(), 3);
    QCOMPARE(window.libraryEntries().at(1), QStringLiteral("a.lib (4 patches)"));
    // Paste Over past the library's end: refused in a whole sentence, nothing changed.
    QString refusal;
    QString title;
    ModalAnswers answers{clickButton(QStringLiteral("OK"), &refusal, &title)};
    // There are two patches called Lead One now. The helper clicks the upper one, so the copied
    // patches are those in rows 0 to 2.
    window.select({"Deep Bass", "Lead One", "Warm Pad"});
    QTest::keySequence(window.view(), QKeySequence(QStringLiteral("Ctrl+C")));
    window.view()->selectionModel()->setCurrentIndex(window.view()->model()->index(2, kNameColumn),
                                                     QItemSelectionModel::ClearAndSelect);
    window.menuAction(QStringLiteral("Paste Over"))->trigger();
    QVERIFY(answers.allAnswered());
    // Row 2 is patch 3, and three patches from there on would take up 3, 4 and 5. The library ends
    // at 4, so the paste is refused as a whole and not cut short.
    QCOMPARE(refusal,
             QStringLiteral("Paste Over needs patches 3 to 5; a.lib holds 4. Paste at End adds them after patch 4."));
    QCOMPARE(title, QStringLiteral("Sonafex Collection"));
    QCOMPARE(window.column(kNameColumn).join(QLatin1Char('|')),
             names({"Deep Bass", "Lead One", "Warm Pad", "Lead One"}));
  }

  // Delete says what it did and picks the row now in the place of what went,
  // so the next Delete goes on; the count follows; a save names what it saved.
  void deleteAndSaveSayWhatTheyDid() {
    Collection files;
    Window window({files.folder});
    QVERIFY(window.waitForScan());
    QCOMPARE(window.rowCount(), QStringLiteral("5 of 5 patches"));
    window.select({"Warm Pad", "Bell"});
    QTest::keySequence(window.view(), QKeySequence(QStringLiteral("Del")));
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Deleted 2 patches."));
    QCOMPARE(window.rowCount(), QStringLiteral("3 of 3 patches"));
    // One row is selected without another click, so the second Del has something to delete and the
    // count goes from 3 to 2.
    QCOMPARE(window.selectedNames().size(), 1);
    QTest::keySequence(window.view(), QKeySequence(QStringLiteral("Del")));
    QCOMPARE(window.rowCount(), QStringLiteral("2 of 2 patches"));
    QTest::keyClick(&*window, Qt::Key_S, Qt::ControlModifier);
    // Warm Pad was deleted from a.lib and Bell from b.lib, so both files were written and both are
    // named.
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Saved a.lib and b.lib."));
  }

  // Alt+Up on a table sorted by name goes back to patch order, where the
  // move is seen, and keeps the moved patch picked.
  void moveWhileSortedShowsPatchOrder() {
    Collection files;
    Window window({files.a});
    QVERIFY(window.waitForScan());
    window.clickHeader(kNameColumn);
    QCOMPARE(window.column(kNameColumn).join(QLatin1Char('|')), names({"Deep Bass", "Lead One", "Warm Pad"}));
    window.select({"Warm Pad"});
    QTest::keySequence(window.view(), QKeySequence(QStringLiteral("Alt+Up")));
    // Warm Pad was patch 2 and becomes patch 1. Had the move followed the sorted rows, it would
    // have gone in front of Lead One only.
    QCOMPARE(window.column(kNameColumn).join(QLatin1Char('|')), names({"Warm Pad", "Deep Bass", "Lead One"}));
    // Minus one means that no column carries the sort arrow, so the header does not claim an order
    // the table has left.
    QCOMPARE(window.view()->horizontalHeader()->sortIndicatorSection(), -1);
    QCOMPARE(window.selectedNames(), QStringList{"Warm Pad"});
  }

  // Every control that takes the focus shows it by a frame of the highlight
  // colour: the table, the Libraries list and the flat problems button.
  void focusIsPlainlySeen() {
    Collection files;
    // The four bytes after the whole record are a problem to report. Without one the problems
    // button would stay hidden and could not take the focus.
    writeFile(files.scratch / "col" / "short.lib", libraryRecord("Whole", {1}) + "part");
    Window window({files.folder});
    QVERIFY(window.waitForScan());
    auto* button = window->findChild<QPushButton*>(QStringLiteral("problemsButton"));
    QVERIFY(QTest::qWaitFor([&] { return button->isVisible(); }));
    for (QWidget* widget : {static_cast<QWidget*>(window.view()), static_cast<QWidget*>(window.libraries()),
                            static_cast<QWidget*>(button)}) {
      const QColor highlight = widget->palette().color(QPalette::Active, QPalette::Highlight);
      // Puts the focus somewhere else first, so that the first picture really shows the widget
      // without it.
      window.filter()->setFocus();
      QVERIFY(QTest::qWaitFor([&] { return window.filter()->hasFocus(); }));
      const QImage unfocused = widget->grab().toImage();
      widget->setFocus(Qt::TabFocusReason);
      QVERIFY(QTest::qWaitFor([&] { return widget->hasFocus(); }));
      const QImage focused = widget->grab().toImage();
      // A point on the left edge at half height, where the frame runs. The colour must be there
      // with the focus and absent without it; a frame that is always drawn would pass the first
      // check alone.
      const QPoint edge(0, focused.height() / 2);
      QVERIFY2(focused.pixelColor(edge) == highlight, qPrintable(widget->objectName()));
      QVERIFY2(unfocused.pixelColor(edge) != highlight, qPrintable(widget->objectName()));
    }
  }

  // An empty window says how to begin; the words go once something is open.
  void emptyWindowSaysHowToBegin() {
    Window window({});
    auto* hint = window->findChild<QLabel*>(QStringLiteral("emptyHint"));
    QVERIFY(hint);
    QVERIFY(hint->isVisible());
    QCOMPARE(hint->text(), QStringLiteral("Open a folder (Ctrl+O) or drop libraries here"));
    Collection files;
    window->openPaths({files.folder});
    QVERIFY(window.waitForScan());
    // The hint goes once the scan has brought in rows, and the same label is checked, so it is
    // hidden and not just emptied.
    QVERIFY(!hint->isVisible());
  }

  void dragsAndDrops() {
    Collection files;
    Window window({files.folder});
    QVERIFY(window.waitForScan());
    window.chooseLibrary(1);
    // Within the library: a move, in front of the row dropped on.
    window.select({"Lead One"});
    // Dropped on row 0 without any key held, Lead One goes in front of Deep Bass. Within one
    // library this is a move, so there are still three rows.
    QVERIFY(window.drop(window.view(), window.cellCentre(0, kNameColumn), Qt::NoModifier));
    QCOMPARE(window.column(kNameColumn).join(QLatin1Char('|')), names({"Lead One", "Deep Bass", "Warm Pad"}));
    QCOMPARE(window.selectedNames(), QStringList{"Lead One"});
    // Onto the rows being dragged: nothing.
    QVERIFY(!window.drop(window.view(), window.cellCentre(0, kNameColumn), Qt::NoModifier));
    QCOMPARE(window.column(kNameColumn).join(QLatin1Char('|')), names({"Lead One", "Deep Bass", "Warm Pad"}));
    // Onto another library in the list: a copy at its end; Shift makes it a move.
    window.select({"Deep Bass"});
    const QRect other = window.libraries()->visualRect(window.libraries()->model()->index(2, 0));
    QVERIFY(window.drop(window.libraries(), other.center(), Qt::NoModifier));
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Copied 1 patch into b.lib."));
    window.chooseLibrary(1);
    window.select({"Warm Pad"});
    QVERIFY(window.drop(window.libraries(), other.center(), Qt::ShiftModifier));
    // The first library gave one patch away by the move and keeps two. The second had two, got one
    // by the copy and one by the move, and now holds four.
    QCOMPARE(window.libraryEntries(),
             (QStringList{"All libraries", "a.lib (2 patches)", "sub/b.lib (4 patches)"}));
    // Ctrl copies even within the library.
    window.select({"Lead One"});
    // Row 1 is Deep Bass, so the copy goes in front of it. The file then starts with Lead One
    // twice, the original and the copy.
    QVERIFY(window.drop(window.view(), window.cellCentre(1, kNameColumn), Qt::ControlModifier));
    QTest::keyClick(&*window, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(readFile(files.a.toStdString()), recordsNamed("Lead One|Lead One|Deep Bass"));
    QCOMPARE(readFile(files.b.toStdString()), recordsNamed("Bass Twin|Bell|Deep Bass|Warm Pad"));
  }

  // A drag carries a one-line card, transparent around its rounded corners,
  // rather than a picture of the rows that would hide where they land.
  void dragCarriesASmallLabelBesideTheCursor() {
    Collection files;
    Window window({files.folder});
    QVERIFY(window.waitForScan());
    window.select({"Deep Bass", "Warm Pad", "Lead One"});
    auto* table = dynamic_cast<PatchTableView*>(window.view());
    QVERIFY(table);
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    QCOMPARE(rows.size(), 3);
    QCOMPARE(table->dragLabel(rows), QStringLiteral("Deep Bass, 3 patches"));
    const QPixmap card = table->dragPixmap(rows);
    QVERIFY(!card.isNull());
    // Sizes in logical pixels, the unit of the row height and the viewport. The pixmap itself can
    // hold more pixels on a screen with scaling.
    const QSizeF shown = card.deviceIndependentSize();
    const int rowHeight = table->rowHeight(rows.first().row());
    QVERIFY2(shown.height() < 2 * rowHeight, qPrintable(QString::number(shown.height())));
    QVERIFY2(shown.width() < table->viewport()->width() / 2, qPrintable(QString::number(shown.width())));
    const QImage image = card.toImage();
    QVERIFY(image.hasAlphaChannel());
    // The corners lie outside the rounded shape and must be fully transparent, while the middle
    // must not be. Together the checks tell a card with round corners from a plain rectangle and
    // from an empty picture.
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    QCOMPARE(image.pixelColor(image.width() - 1, image.height() - 1).alpha(), 0);
    QVERIFY(image.pixelColor(image.width() / 2, image.height() / 2).alpha() > 0);
  }

  void pastesIntoAnotherWindow() {
    Collection files;
    ScratchFolder other;
    writeFile(other / "c.lib", bell());
    Window from({files.folder});
    QVERIFY(from.waitForScan());
    from.select({"Warm Pad", "Bass Twin"});
    QTest::keySequence(from.view(), QKeySequence(QStringLiteral("Ctrl+C")));
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    // The copied patches also go out as plain text: one line per patch with the library, the patch
    // number, the padded name and the eight category slots, parted by tabs.
    QCOMPARE(copied->text(), QStringLiteral("a.lib\t2\tWarm Pad  \tPad\tNone\tNone\tNone\tNone\tNone\tNone\tNone\n"
                                            "sub/b.lib\t1\tBass Twin \tBass\tNone\tNone\tNone\tNone\tNone\tNone\tNone\n"));

    Window to({QString::fromStdString((other / "c.lib").string())});
    QVERIFY(to.waitForScan());
    to.chooseLibrary(1);
    to.view()->clearSelection();
    // With neither a selection nor a current row there is no place to paste in front of, so the
    // patches go to the end of the library shown.
    to.view()->selectionModel()->setCurrentIndex({}, QItemSelectionModel::Clear);
    QTest::keySequence(to.view(), QKeySequence(QStringLiteral("Ctrl+V")));
    QCOMPARE(to.column(kNameColumn).join(QLatin1Char('|')), names({"Bell", "Warm Pad", "Bass Twin"}));
    QTest::keyClick(&*to, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(readFile(other / "c.lib"), bell() + warmPad() + bassTwin());
  }

  // Mixes a rename, a cut from one library, a paste into the other and a move, then undoes and
  // redoes all of it. Bell is pasted in front of Lead One as the third patch of a.lib, and Alt+Up
  // takes it to second place.
  void undoesAndRedoesAMixedSequence() {
    Collection files;
    Window window({files.folder});
    QVERIFY(window.waitForScan());
    const QString start = window.column(kNameColumn).join(QLatin1Char('|'));
    window.rename(0, QStringLiteral("Sub Bass"));
    window.select({"Bell"});
    QTest::keySequence(window.view(), QKeySequence(QStringLiteral("Ctrl+X")));
    window.select({"Lead One"});
    QTest::keySequence(window.view(), QKeySequence(QStringLiteral("Ctrl+V")));
    QTest::keySequence(window.view(), QKeySequence(QStringLiteral("Alt+Up")));
    const QString done = window.column(kNameColumn).join(QLatin1Char('|'));
    QCOMPARE(done, names({"Sub Bass", "Bell", "Warm Pad", "Lead One", "Bass Twin"}));
    // Four edits need four undos: the cut and the paste count separately. Afterwards the title has
    // no star and Save is disabled, although the edits can still be redone.
    for (int k = 0; k < 4; ++k) QTest::keyClick(&*window, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(window.column(kNameColumn).join(QLatin1Char('|')), start);
    QVERIFY(!window->windowTitle().endsWith(QLatin1Char('*')));
    QVERIFY(!window.menuAction(QStringLiteral("Save"))->isEnabled());
    for (int k = 0; k < 4; ++k) QTest::keyClick(&*window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(window.column(kNameColumn).join(QLatin1Char('|')), done);
    QTest::keyClick(&*window, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(readFile(files.a.toStdString()),
             libraryRecord("Sub Bass", {1}, 'A') + bell() + warmPad() + leadOne());
    QCOMPARE(readFile(files.b.toStdString()), bassTwin());
  }

  // A new user's first bank on a copy of the demo collection: two pads put
  // into the gig set in front of its third patch, one of them moved up, one
  // of the gig set's own patches deleted, saved. Once with the mouse, once
  // with the keyboard alone.
  // 300 libraries in one folder: every entry of the Libraries list and every
  // cell of the Library column shows a text of its own, cut to fit, the full
  // path in its tooltip; the list is as wide as its entries allow.
  void librariesOfOneFolderStayApart() {
    // The names are lib000.lib to lib299.lib: adding 1000 and dropping the first digit keeps the
    // leading zeros, so 7 becomes "007". The texts differ only near their end, which is just the
    // part that cutting at the right would remove.
    ScratchFolder scratch;
    std::filesystem::create_directories(scratch / "a-folder-with-a-long-name" / "bank00");
    for (int k = 0; k < 300; ++k)
      writeFile(scratch / "a-folder-with-a-long-name" / "bank00" / ("lib" + std::to_string(1000 + k).substr(1) + ".lib"),
                libraryRecord("P" + std::to_string(k), {1}, static_cast<char>('A' + k % 20)));
    Window window({QString::fromStdString((scratch / "a-folder-with-a-long-name").string())});
    QVERIFY(window.waitForScan());
    QListView* list = window.libraries();
    QCOMPARE(list->model()->rowCount(), 301);
    QVERIFY(list->width() <= window->width() / 3 + 4);
    QVERIFY(list->width() >= 150);
    auto* entries = qobject_cast<LibraryEntryDelegate*>(list->itemDelegate());
    QVERIFY(entries);
    QSet<QString> shown;
    for (int row = 1; row < 301; ++row) {
      const QModelIndex index = list->model()->index(row, 0);
      // Asks the delegate what it would draw in an entry 150 pixels wide, without painting. The
      // option needs the list's font, because the text is cut by its measured width.
      QStyleOptionViewItem option;
      option.initFrom(list);
      option.rect = QRect(0, 0, 150, 20);
      option.widget = list;
      const QString text = entries->shownText(option, index);
      QVERIFY2(text.endsWith(QStringLiteral(".lib (1 patch)")), qPrintable(text));
      QVERIFY(list->fontMetrics().horizontalAdvance(text) <= 150);
      shown.insert(text);
      QVERIFY(QFileInfo(index.data(Qt::ToolTipRole).toString()).isAbsolute() ||
              index.data(Qt::ToolTipRole).toString().startsWith(QString::fromStdString(scratch.path().string())));
    }
    // Equal texts fall together in a set, so 300 members mean that no two libraries look alike
    // after the cutting.
    QCOMPARE(shown.size(), 300);
    auto* cells = qobject_cast<PatchDelegate*>(window.view()->itemDelegate());
    QSet<QString> cellTexts;
    for (int row = 0; row < 300; ++row) {
      const QModelIndex index = window.view()->model()->index(row, static_cast<int>(Column::Library));
      QStyleOptionViewItem option;
      option.initFrom(window.view());
      // A cell of the Library column is tried at 90 pixels, narrower still than the entries above,
      // and its texts must remain distinct too.
      option.rect = QRect(0, 0, 90, 20);
      option.widget = window.view();
      cellTexts.insert(cells->shownText(option, index));
    }
    QCOMPARE(cellTexts.size(), 300);
  }

  // The libraries on the demo floppy are checked inside it, as sonafex-list
  // check reads them, and the gig set's copy of a lead under its own name is
  // a twin: the one problem is a library cut short, put beside the demo.
  void demoOpensWithNoProblemOfItsOwn() {
    ScratchFolder scratch;
    // Works on a copy, so the demo collection in the source tree is left as it is.
    std::filesystem::copy(SONAFEX_DEMO_COLLECTION, scratch / "demo", std::filesystem::copy_options::recursive);
    writeFile(scratch / "demo" / "cut.lib", libraryRecord("Cut Short", {}, 'x') + std::string(44, 'x'));
    Window window({QString::fromStdString((scratch / "demo").string())});
    QVERIFY(window.waitForScan());
    // The check starts once the scan is taken in, and ends beside the window.
    auto* button = window->findChild<QPushButton*>(QStringLiteral("problemsButton"));
    // The button may already show a number while the check still runs. Only with the check over is
    // the count final.
    QVERIFY(QTest::qWaitFor([&] { return !button->text().isEmpty() && !window->checking(); }));
    QCOMPARE(button->text(), QStringLiteral("1 problem"));
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return !window.problemsText().isEmpty(); }));
    // The list has one problem per line, so no line break means a single problem, in agreement
    // with the button.
    QCOMPARE(window.problemsText().count(QLatin1Char('\n')), 0);
    QVERIFY2(window.problemsText().contains(QStringLiteral("cut.lib")), qPrintable(window.problemsText()));
  }

  void arrangesTheDemoGigSet_data() {
    QTest::addColumn<bool>("mouse");
    QTest::newRow("mouse") << true;
    QTest::newRow("keyboard alone") << false;
  }
  void arrangesTheDemoGigSet() {
    QFETCH(bool, mouse);
    ScratchFolder scratch;
    std::filesystem::copy(SONAFEX_DEMO_COLLECTION, scratch / "collection", std::filesystem::copy_options::recursive);
    const std::filesystem::path gigSet = scratch / "collection" / "live" / "gig-set.lib";
    const std::filesystem::path pads = scratch / "collection" / "studio" / "pads.lib";
    const std::string gigBefore = readFile(gigSet);
    const std::string padsBefore = readFile(pads);
    // Cuts out one record by its patch number, which counts from 1. Patch 3 starts at byte 512, as
    // (3 - 1) * 256.
    const auto record = [](const std::string& bytes, int number) { return bytes.substr((number - 1) * 256, 256); };

    Window window({QString::fromStdString((scratch / "collection").string())});
    QVERIFY(window.waitForScan());
    QCOMPARE(window.libraryEntries().at(4), QStringLiteral("live/gig-set.lib (6 patches)"));
    // Sends the keys to whichever widget has the focus, as a keyboard does. If an earlier key left
    // the focus in the wrong place, the later steps go wrong visibly instead of being steered
    // back.
    const auto press = [](const char* keys) {
      QWidget* focus = QApplication::focusWidget();
      QVERIFY(focus);
      QTest::keySequence(focus, QKeySequence(QString::fromLatin1(keys)));
    };
    if (mouse) {
      window.chooseLibrary(4);
      QCOMPARE(window.view()->model()->rowCount(), 6);
      window.chooseLibrary(0);
      window.select({"Glass Pad", "Slow Strgs"});
      // A plain drop into another library copies, so the pads stay in their own file. They land in
      // front of Solo Lead, the third patch of the gig set.
      QVERIFY(window.drop(window.view(), window.cellCentre(window.rowNamed("Solo Lead"), kNameColumn), {}));
      window.chooseLibrary(4);
      window.select({"Slow Strgs"});
      QTest::keySequence(window.view(), QKeySequence(QStringLiteral("Alt+Up")));
      window.select({"Drum Kit"});
      QTest::keySequence(window.view(), QKeySequence(QStringLiteral("Del")));
    } else {
      QTest::keyClick(&*window, Qt::Key_L, Qt::AltModifier);
      QCOMPARE(QApplication::focusWidget(), window.libraries());
      // From "All libraries" at 0, seven steps lead to entry 7. Later three steps up lead from
      // there to entry 4, the gig set, so a library added to the demo shifts these counts.
      for (int k = 0; k < 7; ++k) press("Down");  // studio/pads.lib
      for (int k = 0; k < 4; ++k) press("Tab");   // the filter, the category box, Twins only, the table
      // Tab makes the first row current, unselected.
      QCOMPARE(QApplication::focusWidget(), window.view());
      press("Ctrl+Space");  // Glass Pad
      // Ctrl with an arrow moves the current row and leaves the selection alone, and Ctrl+Space
      // adds the current row to it. That is how the first and third patch are picked without the
      // second.
      press("Ctrl+Down");
      press("Ctrl+Down");
      press("Ctrl+Space");  // and Slow Strgs
      press("Ctrl+C");
      QTest::keyClick(&*window, Qt::Key_L, Qt::AltModifier);
      for (int k = 0; k < 3; ++k) press("Up");  // live/gig-set.lib
      for (int k = 0; k < 4; ++k) press("Tab");
      for (int k = 0; k < 2; ++k) press("Down");  // its third patch
      press("Ctrl+V");
      press("Down");    // the second pad by itself
      press("Alt+Up");
      // The moved pad is in row 2 of eight rows, with Glass Pad, Solo Lead and Bell Tree below it.
      // Four steps down is row 6, Drum Kit.
      for (int k = 0; k < 4; ++k) press("Down");  // Drum Kit
      press("Del");
    }
    QCOMPARE(window.column(kNameColumn).join(QLatin1Char('|')),
             names({"Gig Bass", "Gig Pad", "Slow Strgs", "Glass Pad", "Solo Lead", "Bell Tree", "Encore"}));
    // Every step could be undone; undoing all of them and redoing them again leaves the same bank.
    int steps = 0;
    while (window.menuAction(QStringLiteral("Undo"))->isEnabled()) {
      QTest::keyClick(&*window, Qt::Key_Z, Qt::ControlModifier);
      ++steps;
    }
    // The paste or drop, the move and the deletion. Two pads brought in together are one step, and
    // the mouse and the keyboard must come to the same number.
    QCOMPARE(steps, 3);
    QVERIFY(!window->windowTitle().endsWith(QLatin1Char('*')));
    for (int k = 0; k < steps; ++k) QTest::keyClick(&*window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);

    QTest::keyClick(&*window, Qt::Key_S, Qt::ControlModifier);
    // The expected file is put together from the untouched originals: patches 1 and 2 of the gig
    // set, then pads 3 and 1 in swapped order, then the rest of the set without patch 5, Drum Kit.
    QCOMPARE(readFile(gigSet), record(gigBefore, 1) + record(gigBefore, 2) + record(padsBefore, 3) +
                                   record(padsBefore, 1) + record(gigBefore, 3) + record(gigBefore, 4) +
                                   record(gigBefore, 6));
    QCOMPARE(readFile(gigSet.string() + ".bak"), gigBefore);
    // The pads were copied and not moved, so their library keeps its bytes and gets no backup.
    QCOMPARE(readFile(pads), padsBefore);
    QVERIFY(!std::filesystem::exists(pads.string() + ".bak"));
  }

  // Ten name bytes fit the Name column whole, in the cells' font and in
  // bold once edited, by the rule the style cuts a cell's text by.
  void namesFitTheirColumnWhole() {
    ScratchFolder scratch;
    // Ten times "W" is about the widest name there can be. Rows 0 and 2 are renamed below, so that
    // edited names, which are drawn in bold, are measured too.
    writeFile(scratch / "x.lib", libraryRecord("Storm", {}, 'A') + libraryRecord("WWWWWWWWWW", {}, 'B') +
                                     libraryRecord("Open", {}, 'C') + libraryRecord("MMMMM00000", {}, 'D'));
    Window window({QString::fromStdString((scratch / "x.lib").string())});
    QVERIFY(window.waitForScan());
    window.rename(0, QStringLiteral("Storm Drum"));
    window.rename(2, QStringLiteral("Opener"));
    QTableView* view = window.view();
    const int textMargin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    // The space left for text: the section's width less one pixel for the grid line, if there is
    // one, and the margin on both sides. A text wider than this would be cut with dots.
    const int room = view->horizontalHeader()->sectionSize(kNameColumn) - (view->showGrid() ? 1 : 0) - 2 * textMargin;
    for (int row = 0; row < view->model()->rowCount(); ++row) {
      const QModelIndex cell = view->model()->index(row, kNameColumn);
      const QString text = cell.data().toString();
      const QFont font = cell.data(Qt::FontRole).value<QFont>();
      QVERIFY2(QFontMetrics(font).horizontalAdvance(text) <= room,
               qPrintable(text + (font.bold() ? QStringLiteral(" (bold) needs ") : QStringLiteral(" needs ")) +
                          QString::number(QFontMetrics(font).horizontalAdvance(text)) + QStringLiteral(" of ") +
                          QString::number(room)));
    }
  }

  // The bars' names get the room the chart has at its width as the window
  // opens; only a name longer than that is cut, and the bars keep a quarter.
  void chartGivesCategoryNamesTheRoomItHas() {
    ScratchFolder scratch;
    writeFile(scratch / "d20sem.hru", "Warm Drum\r\nBright Lead\r\nA name far longer than any chart is wide\r\n");
    writeFile(scratch / "x.lib", libraryRecord("One", {1, 2}, 'A') + libraryRecord("Two", {1, 2}, 'B') +
                                     libraryRecord("Three", {2, 3}, 'C'));
    Window window({QString::fromStdString((scratch / "x.lib").string())});
    QVERIFY(window.waitForScan());
    CategoryChart* chart = window.chart();
    // The labels are measured in bold, the wider form, so a name that passes here also fits in the
    // plain font.
    QFont bold = chart->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const collection::ChartLayout layout = chart->currentLayout();
    QCOMPARE(layout.bars.size(), std::size_t{3});
    for (const collection::ChartBar& bar : layout.bars) {
      const QString label = QString::fromStdString(bar.entry.label);
      const bool fits = metrics.horizontalAdvance(label) <= bar.label.width;
      // Checks both directions at once: the first two names must fit, and the third must not. A
      // chart that gave every name its full width would fail on number 3.
      QVERIFY2(fits == (bar.entry.number != 3), qPrintable(label + QStringLiteral(" in ") +
                                                            QString::number(bar.label.width)));
    }
    QVERIFY(layout.plot.width >= chart->width() / 4);
  }

  void chartsCategoriesAndPicksOneByClick() {
    // Thirteen categories used: eleven bars of their own, then "Other".
    ScratchFolder scratch;
    std::string list;
    std::string library;
    for (int number = 1; number <= 13; ++number) {
      // Patch 2 gets category 1 in its second slot besides its own; the others have 0 there. So C1
      // counts 2 and C2 to C13 count 1 each. The differing last argument keeps the sounds apart.
      list += "C" + std::to_string(number) + "\r\n";
      // C1 is used twice, so it leads the chart.
      library += libraryRecord("P" + std::to_string(number), {number, number == 2 ? 1 : 0}, static_cast<char>(number));
    }
    writeFile(scratch / "d20sem.hru", list);
    writeFile(scratch / "x.lib", library);
    Window window({QString::fromStdString((scratch / "x.lib").string())});
    QVERIFY(window.waitForScan());
    CategoryChart* chart = window.chart();
    const collection::ChartLayout layout = chart->currentLayout();
    QCOMPARE(layout.bars.size(), std::size_t{12});
    QCOMPARE(layout.bars.front().entry.label, std::string("C1"));
    QCOMPARE(layout.bars.front().entry.count, std::uint64_t{2});
    QCOMPARE(layout.bars.back().entry.label, std::string("Other"));
    // Eleven bars go to C1 to C11. C12 and C13 are left, each used by a different patch, so
    // "Other" counts two patches.
    QCOMPARE(layout.bars.back().entry.count, std::uint64_t{2});
    QVERIFY(chart->accessibleDescription().startsWith(QStringLiteral("C1: 2\nC2: 1\n")));

    const auto click = [&](const collection::ChartBar& bar) {
      // One pixel inside the bar's top left corner, so the click hits even a very short bar.
      QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(bar.bar.left + 1, bar.bar.top + 1));
    };
    // "Other" stands for several categories and cannot be searched for as one, so the click leaves
    // the category box alone. The layout taken earlier stays valid for the next click, as nothing
    // was filtered.
    click(layout.bars.back());
    QCOMPARE(window.category()->currentText(), QStringLiteral("All categories"));
    click(layout.bars.front());
    QCOMPARE(window.category()->currentText(), QStringLiteral("1 - C1"));
    // Patch 2 is listed as well, because it holds category 1 in its second slot.
    QCOMPARE(window.column(kNameColumn), (QStringList{"P1        ", "P2        "}));
  }
};

// Creates the full widget application that windows, focus and the clipboard need.
QTEST_MAIN(TestCollectionWindow)
#include "tst_collectionwindow.moc"
