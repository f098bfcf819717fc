/*
 * Opens the in-place editor for the current patch, and steps edits back and forward. Undo and redo
 * change the model through the table, then select places and end in the same refresh that a
 * finished cell edit triggers.
 */
#include "CollectionWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <unordered_map>

#include "CategoryChart.h"
#include "ChartLayout.h"
#include "CollectionTexts.h"
#include "DropViews.h"
#include "Failures.h"
#include "FormRules.h"
#include "LibraryListModel.h"
#include "PatchDelegate.h"
#include "PatchMime.h"
#include "PatchTableModel.h"
#include "SafeSave.h"
#include "QtText.h"

namespace sonafex {

void CollectionWindow::renameCurrent() {
  QModelIndex current = view_->currentIndex();
  if (!current.isValid()) {
    // With no rows there is no first row to fall back on, so the key does nothing.
    if (table_->rowCount() == 0) return;
    current = table_->index(0, static_cast<int>(Column::Name));
  }
  // On a category cell the key edits that slot; anywhere else the name.
  // A patch inside a disk image or an archive opens no editor; the reason shows instead.
  if (const auto refusal = model_.editRefusal(table_->patchAt(current.row()))) {
    statusBar()->showMessage(QString::fromStdString(*refusal), 8000);
    return;
  }
  const auto column = static_cast<Column>(current.column());
  // The range test relies on Category1 to Category8 standing next to each other in Column.
  const bool category = column >= Column::Category1 && column <= Column::Category8;
  const QModelIndex target = table_->index(current.row(), category ? current.column() : static_cast<int>(Column::Name));
  view_->setCurrentIndex(target);
  view_->edit(target);
}

// Also runs on the table's edited signal. updateCounts refills the category box; if the chosen
// category is no longer offered, the box returns to its first entry and the filter is applied
// again.
void CollectionWindow::noteEdit() {
  updateTitle();
  updateEditActions();
  updateCounts();
}

void CollectionWindow::undoEdit() {
  if (!model_.canUndo()) return;
  // The model steps back inside changeRows, as it does for sorting and filtering, so the table
  // takes part in the change.
  table_->changeRows([this] { model_.undo(); });
  selectPlaces();
  noteEdit();
}

void CollectionWindow::redoEdit() {
  if (!model_.canRedo()) return;
  table_->changeRows([this] { model_.redo(); });
  selectPlaces();
  noteEdit();
}

}  // namespace sonafex
