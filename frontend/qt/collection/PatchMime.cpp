/*
 * Packs patches for the clipboard or a drag in three forms, raw records, places in the model and
 * tab-separated text, and reads the first two back. The places begin with a token made from the
 * process, the model object and its patch count, which must match the reading model's own token
 * before a place is taken. A reader given the wrong format or a malformed payload returns nullopt,
 * not a partial result.
 */
#include "PatchMime.h"

#include <QCoreApplication>
#include <QMimeData>

#include "CollectionTexts.h"

namespace sonafex {

namespace {

// Which model, in which process, at which state of its edits: places mean
// nothing anywhere else.
QByteArray modelToken(const CollectionModel& collection) {
  // Holds no space, because placesOf splits at spaces: process 4100, address 7f10 and 300 patches
  // give "4100:7f10:300".
  return QByteArray::number(QCoreApplication::applicationPid()) + ':' +
         QByteArray::number(reinterpret_cast<quintptr>(&collection), 16) + ':' +
         QByteArray::number(static_cast<qulonglong>(collection.patchCount()));
}

}  // namespace

QString patchRowsText(const CollectionModel& collection, const std::vector<std::uint32_t>& indices) {
  QString text;
  for (const std::uint32_t index : indices) {
    QStringList cells;
    // Stopping before Twins keeps that column out of the text.
    for (int column = 0; column < static_cast<int>(Column::Twins); ++column)
      cells << QString::fromStdString(collection.cellText(index, static_cast<Column>(column)));
    text += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
  }
  return text;
}

QMimeData* patchMimeData(const CollectionModel& collection, const std::vector<std::uint32_t>& indices) {
  const CopiedPatches copied = collection.copyPatches(indices);
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kPatchRecordsType),
                QByteArray(copied.records.data(), static_cast<qsizetype>(copied.records.size())));
  QByteArray places = modelToken(collection);
  // Patches 4 and 9 append " 4 9" to the token.
  for (const std::uint32_t index : indices) places += ' ' + QByteArray::number(index);
  data->setData(QString::fromLatin1(kPatchPlacesType), places);
  data->setText(patchRowsText(collection, indices));
  return data;
}

std::optional<CopiedPatches> copiedPatchesOf(const QMimeData* data) {
  if (!data || !data->hasFormat(QString::fromLatin1(kPatchRecordsType))) return std::nullopt;
  const QByteArray bytes = data->data(QString::fromLatin1(kPatchRecordsType));
  // Zero passes the remainder test, so empty data needs its own; with 256-byte records, 512 bytes
  // pass and 300 do not.
  if (bytes.isEmpty() || bytes.size() % static_cast<qsizetype>(kLibraryRecordSize) != 0) return std::nullopt;
  CopiedPatches copied;
  copied.records.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  return copied;
}

std::optional<std::vector<std::uint32_t>> placesOf(const QMimeData* data, const CollectionModel& collection) {
  if (!data || !data->hasFormat(QString::fromLatin1(kPatchPlacesType))) return std::nullopt;
  const QList<QByteArray> parts = data->data(QString::fromLatin1(kPatchPlacesType)).split(' ');
  if (parts.isEmpty() || parts.front() != modelToken(collection)) return std::nullopt;
  std::vector<std::uint32_t> indices;
  // Part 0 is the token.
  for (qsizetype k = 1; k < parts.size(); ++k) {
    bool number = false;
    const qulonglong index = parts[k].toULongLong(&number);
    // Checked while still 64 bits wide, before the narrowing cast.
    if (!number || index >= collection.patchCount()) return std::nullopt;
    indices.push_back(static_cast<std::uint32_t>(index));
  }
  return indices;
}

}  // namespace sonafex
