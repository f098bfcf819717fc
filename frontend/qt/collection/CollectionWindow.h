// The collection window: every patch of the opened libraries and folders in
// one table, searched, sorted, charted and edited in place. The collection
// model does the work; this class wires the widgets to it.
#pragma once

#include <QMainWindow>
#include <QStringList>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CollectionModel.h"
#include "CollectionTexts.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDialog;
class QDropEvent;
class QMimeData;
class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QShortcut;
class QSplitter;
class QTableView;

namespace sonafex {

class CategoryChart;
class LibraryListModel;
class PatchTableModel;

class CollectionWindow : public QMainWindow {
  Q_OBJECT

 public:
  /// charset: names shown and typed in it for this run, as --charset asks;
  /// nothing for the one chosen in View > Character Set last time.
  /// namesPath: the name list to use whatever is opened; empty to look for
  /// d20sem.hru in the first opened folder, else in the working directory.
  explicit CollectionWindow(std::optional<Charset> charset, const QString& namesPath = {},
                            QWidget* parent = nullptr);
  ~CollectionWindow() override;

  /// Opens libraries and folders: scanned now, or after the scan that runs.
  void openPaths(const QStringList& paths);
  bool scanning() const { return model_.scanning() || !pending_.isEmpty(); }
  /// True while the check of what was read runs beside the window.
  bool checking() const { return checking_.valid(); }

 signals:
  /// A scan ended and its patches are in the table.
  void scanFinished();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private slots:
  void openFolder();
  void addLibraries();
  void chooseNameList();
  void saveChanges();
  void closeAll();
  void newLibraryFromSelection();
  void newLibraryOnDisk();
  void undoEdit();
  void redoEdit();
  void cutPatches();
  void copyPatches();
  void pastePatches();
  void pasteAtEnd();
  void pasteOver();
  void deletePatches();
  void moveUp();
  void moveDown();
  /// Leaves a sort by a column for patch order, where moves can be seen.
  void showInPatchOrder();
  void renameCurrent();
  void showProblems();
  void pollScan();
  void cancelScan();
  void applyFilter();
  void sortByColumn(int section);
  void chooseCategory(unsigned number);
  void chooseLibrary(const QModelIndex& index);
  void noteEdit();
  /// Shows and types names in the charset from now on, and remembers it.
  void chooseCharset(Charset charset);

 private:
  void createActions();
  /// The selected patches in the table's order; a refusal shown when none is.
  std::vector<std::uint32_t> selectedForNewLibrary();
  /// A new library written inside an open folder joins the list.
  void takeNewLibrary(const QString& path);
  QString besideCollection() const;
  void createWidgets();
  void startScan(const QStringList& paths);
  void loadNames(const QString& path, bool quietWhenMissing);
  void namesChanged();
  void fillCategoryBox(const std::array<std::uint64_t, 256>& usage);
  /// allPatches: the collection's usage when it is at hand.
  void updateChart(const std::array<std::uint64_t, 256>* allPatches = nullptr);
  /// Everything drawn from the patches, after any change of them or of the rows shown.
  void updateCounts();
  void startCheck();
  void updateProblemCount();
  /// False when the user kept the window as it was.
  bool askToSaveChanges();
  void updateTitle();
  void updateEditActions();
  void updateRowCount();
  void showCharset();
  /// The Libraries list as wide as its entries, up to a third of the window.
  void fitLibraryList();
  void showPatch(std::size_t patch);
  /// The selected rows' patches in the collection's order.
  std::vector<std::uint32_t> selectedPatches() const;
  /// Puts them on the clipboard; false (and said why) when they cannot be read.
  bool putOnClipboard(const std::vector<std::uint32_t>& patches);
  /// Where Paste puts patches: library and the patch they go in front of.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> pastePlace(bool atEnd) const;
  /// Runs one arrangement of the model, shows its rows anew and selects the
  /// patches that moved or arrived; a refusal is said and changes nothing.
  bool arrange(const std::function<void()>& edit);
  /// Selects the patches the last edit, undo or redo left its mark on.
  void selectPlaces();
  bool dropPatches(const QMimeData* data, Qt::DropAction action, std::uint32_t library, std::uint32_t before);
  Qt::DropAction dropActionAt(const QDropEvent& event, std::optional<std::uint32_t> library) const;
  void showRefusal(const QString& message);

  CollectionModel model_;
  PatchTableModel* table_ = nullptr;
  QTableView* view_ = nullptr;
  QLineEdit* filterField_ = nullptr;
  QComboBox* categoryBox_ = nullptr;
  QCheckBox* twinsOnly_ = nullptr;
  CategoryChart* chart_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  QShortcut* cancelKey_ = nullptr;
  QLabel* namesLabel_ = nullptr;
  QLabel* openedLabel_ = nullptr;
  QPushButton* problemsButton_ = nullptr;
  LibraryListModel* libraries_ = nullptr;
  QListView* libraryList_ = nullptr;
  QSplitter* splitter_ = nullptr;
  QLabel* emptyHint_ = nullptr;
  int fittedLibraryRows_ = -1;
  QLabel* rowCountLabel_ = nullptr;
  QLabel* charsetLabel_ = nullptr;
  QDialog* problems_ = nullptr;
  QPlainTextEdit* problemList_ = nullptr;

  QAction* saveAction_ = nullptr;
  QAction* closeAllAction_ = nullptr;
  QAction* undoAction_ = nullptr;
  QAction* redoAction_ = nullptr;
  QAction* chartAction_ = nullptr;
  QAction* cutAction_ = nullptr;
  QAction* copyAction_ = nullptr;
  QAction* pasteAction_ = nullptr;
  QAction* pasteAtEndAction_ = nullptr;
  QAction* pasteOverAction_ = nullptr;
  QAction* deleteAction_ = nullptr;
  QAction* moveUpAction_ = nullptr;
  QAction* moveDownAction_ = nullptr;
  std::array<QAction*, collection::kCharsets.size()> charsetActions_{};

  QTimer scanTimer_;
  QStringList pending_;
  QString firstOpened_;
  QStringList opened_;
  // What the check found in the libraries read, made on a thread of its own
  // after each scan since it reads every library again.
  std::future<std::vector<std::string>> checking_;
  std::vector<std::string> findings_;
  bool clipboardHoldsPatches_ = false;
  // A list named on the command line or picked by hand wins over the opened folder's.
  bool namesChosen_ = false;
  std::optional<std::pair<Column, bool>> sort_;
};

}  // namespace sonafex
