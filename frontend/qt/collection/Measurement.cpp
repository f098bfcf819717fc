/*
 * Times the running collection window and prints the figures on standard error. A timer watches
 * for pauses of the event loop from the setup until the first scanFinished; the handler then
 * drives the window through its own widgets and actions, as a user would, repainting at once after
 * each timed step. The steps build on one another: the copied patches are pasted, deleted and
 * restored, so their order matters. At the end the handler asks the program to quit.
 */
#include "Measurement.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QTableView>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <algorithm>
#include <string>

#include "CollectionWindow.h"

namespace sonafex {

namespace {

// Stays at the clock's epoch until noteProgramStart runs, so that call has to come before the
// first scan ends for start-to-shown-ms to mean anything.
std::chrono::system_clock::time_point programStart;

// The largest gap between ticks of a fast timer: how long the event loop
// stood still at worst.
class PauseWatch : public QObject {
 public:
  explicit PauseWatch(QObject* parent) : QObject(parent) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(5);
    connect(&timer_, &QTimer::timeout, this, [this] {
      // restart() returns the time since the last tick and begins the next gap in one step. An
      // idle loop gives about 5 ms, the timer's interval, so that is the floor of this figure.
      longest_ = std::max(longest_, clock_.restart());
    });
    clock_.start();
    timer_.start();
  }
  // Counts the gap still open as well, because a blocked loop has delivered no tick for it: with a
  // longest gap of 12 ms and 40 ms since the last tick, the result is 40.
  qint64 stop() {
    timer_.stop();
    return std::max(longest_, clock_.elapsed());
  }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 longest_ = 0;
};

// Returns the key itself when the file cannot be read or no line begins with it; statusNumber then
// finds no digit and gives "0".
std::string statusLine(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return line;
  return key;
}

// The number of a /proc/self/status line, in kB.
std::string statusNumber(const char* key) {
  const std::string line = statusLine(key);
  const auto start = line.find_first_of("0123456789");
  // Takes the digits up to the next blank: "VmHWM: 51200 kB" gives "51200".
  return start == std::string::npos ? std::string("0") : line.substr(start, line.find(' ', start) - start);
}

double millisecondsOf(const QElapsedTimer& clock) {
  return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

}  // namespace

void noteProgramStart() {
  programStart = std::chrono::system_clock::now();
}

void startMeasurementIfAsked(CollectionWindow& window) {
  // Without the variable nothing is created or connected, so a normal run carries no timer.
  if (!qEnvironmentVariableIsSet("SONAFEX_COLLECTION_MEASURE")) return;
  auto* pauses = new PauseWatch(&window);
  QObject::connect(&window, &CollectionWindow::scanFinished, &window, [&window, pauses] {
    auto* view = window.findChild<QTableView*>(QStringLiteral("patches"));
    auto* filter = window.findChild<QLineEdit*>(QStringLiteral("filter"));
    // Every row is in the table once it has been painted after the scan.
    view->viewport()->repaint();
    const auto shown = std::chrono::system_clock::now();
    // Stopped after the repaint, so the time the first full painting blocks the loop is part of
    // the longest pause.
    const qint64 longestPause = pauses->stop();
    std::fprintf(stderr, "rows %d\n", view->model()->rowCount());
    std::fprintf(stderr, "shown-at-epoch-ns %lld\n",
                 static_cast<long long>(
                     std::chrono::duration_cast<std::chrono::nanoseconds>(shown.time_since_epoch()).count()));
    std::fprintf(stderr, "start-to-shown-ms %.1f\n",
                 std::chrono::duration<double, std::milli>(shown - programStart).count());
    std::fprintf(stderr, "longest-pause-during-scan-ms %lld\n", static_cast<long long>(longestPause));
    // VmHWM is a peak and does not fall again, so it has to be read before the steps below can
    // raise it.
    std::fprintf(stderr, "peak-at-rows-kB %s\n", statusNumber("VmHWM").c_str());

    QElapsedTimer clock;
    clock.start();
    filter->setFocus();
    filter->insert(QStringLiteral("7"));
    view->viewport()->repaint();
    std::fprintf(stderr, "keystroke-to-repaint-ms %.1f (rows %d)\n", millisecondsOf(clock), view->model()->rowCount());
    filter->clear();
    view->viewport()->repaint();

    clock.restart();
    // Emitting the header's signal takes the same path as a click on the column.
    emit view->horizontalHeader()->sectionClicked(2);  // by name
    view->viewport()->repaint();
    std::fprintf(stderr, "sort-by-name-ms %.1f\n", millisecondsOf(clock));
    clock.restart();
    emit view->horizontalHeader()->sectionClicked(0);  // by library
    view->viewport()->repaint();
    std::fprintf(stderr, "sort-by-library-ms %.1f\n", millisecondsOf(clock));

    // The peak so far is that of a window with no arranging: comparable with
    // one from before arranging came, which measured up to here.
    std::fprintf(stderr, "peak-before-arranging-kB %s\n", statusNumber("VmHWM").c_str());

    // Arranging: one library chosen, 1,000 patches pasted into it, deleted,
    // and the deletion undone; each step from its command to the repaint.
    auto* libraries = window.findChild<QListView*>(QStringLiteral("libraries"));
    // Compares texts with the mnemonic sign removed, so "Cu&t" matches "Cut". The callers use the
    // result without a null check: an action renamed in the window must be renamed here too.
    const auto action = [&window](const char* text) {
      for (QAction* candidate : window.findChildren<QAction*>())
        if (candidate->text().remove(QLatin1Char('&')) == QLatin1String(text)) return candidate;
      return static_cast<QAction*>(nullptr);
    };
    const int everyRow = view->model()->rowCount();
    // Rows 0 to 999, or fewer in a smaller table: 300 rows select 0 to 299. The Rows flag widens
    // the one-column selection to whole rows.
    view->selectionModel()->select(
        QItemSelection(view->model()->index(0, 0), view->model()->index(std::min(999, everyRow - 1), 0)),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    action("Copy")->trigger();
    // Restarted after Copy, so copying is not part of the time to choose a library.
    clock.restart();
    // The middle entry: of nine rows, row 4. With no library listed this is row 0, "All
    // libraries".
    libraries->setCurrentIndex(libraries->model()->index(libraries->model()->rowCount() / 2, 0));
    view->viewport()->repaint();
    std::fprintf(stderr, "choose-library-ms %.1f (rows %d)\n", millisecondsOf(clock), view->model()->rowCount());
    // Makes a patch in the middle of the table current before Paste is triggered, outside the
    // timed part.
    view->setCurrentIndex(view->model()->index(view->model()->rowCount() / 2, 2));
    clock.restart();
    action("Paste")->trigger();
    view->viewport()->repaint();
    std::fprintf(stderr, "paste-1000-ms %.1f (rows %d)\n", millisecondsOf(clock), view->model()->rowCount());
    clock.restart();
    action("Delete")->trigger();
    view->viewport()->repaint();
    std::fprintf(stderr, "delete-1000-ms %.1f (rows %d)\n", millisecondsOf(clock), view->model()->rowCount());
    clock.restart();
    action("Undo")->trigger();
    view->viewport()->repaint();
    std::fprintf(stderr, "undo-ms %.1f (rows %d)\n", millisecondsOf(clock), view->model()->rowCount());
    // Nothing left to save: the window then closes without asking.
    while (action("Undo")->isEnabled()) action("Undo")->trigger();

    std::fprintf(stderr, "%s\n%s\n", statusLine("VmRSS").c_str(), statusLine("VmHWM").c_str());
    // The zero timer lets this handler return to the event loop before the program quits.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
  });
}

}  // namespace sonafex
