// The collection window: every patch of the opened libraries and folders in
// one table, searched, sorted, charted and edited in place. The collection
// model does the work; this class wires the widgets to it.
#pragma once

#include <QMainWindow>
#include <QStringList>
#include <QTimer>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "CollectionModel.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QShortcut;
class QTableView;

namespace sonafex {

class CategoryChart;
class PatchTableModel;

class CollectionWindow : public QMainWindow {
  Q_OBJECT

 public:
  /// namesPath: the name list to use whatever is opened; empty to look for
  /// d20sem.hru in the first opened folder, else in the working directory.
  explicit CollectionWindow(Charset charset, const QString& namesPath = {}, QWidget* parent = nullptr);
  ~CollectionWindow() override;

  /// Opens libraries and folders: scanned now, or after the scan that runs.
  void openPaths(const QStringList& paths);
  bool scanning() const { return model_.scanning() || !pending_.isEmpty(); }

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
  void newLibraryFromSelection();
  void undoEdit();
  void redoEdit();
  void renameCurrent();
  void showProblems();
  void pollScan();
  void cancelScan();
  void applyFilter();
  void sortByColumn(int section);
  void chooseCategory(unsigned number);
  void noteEdit();

 private:
  void createActions();
  void createWidgets();
  void startScan(const QStringList& paths);
  void loadNames(const QString& path, bool quietWhenMissing);
  void namesChanged();
  void fillCategoryBox(const std::array<std::uint64_t, 256>& usage);
  void updateChart(const std::array<std::uint64_t, 256>& usage);
  void updateTitle();
  void updateEditActions();
  void updateRowCount();
  void showPatch(std::size_t patch);
  void showRefusal(const QString& title, const QString& message);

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
  QLabel* rowCountLabel_ = nullptr;
  QDialog* problems_ = nullptr;
  QPlainTextEdit* problemList_ = nullptr;

  QAction* saveAction_ = nullptr;
  QAction* undoAction_ = nullptr;
  QAction* redoAction_ = nullptr;
  QAction* chartAction_ = nullptr;

  QTimer scanTimer_;
  QStringList pending_;
  QString firstOpened_;
  // A list named on the command line or picked by hand wins over the opened folder's.
  bool namesChosen_ = false;
  std::optional<std::pair<Column, bool>> sort_;
};

}  // namespace sonafex
