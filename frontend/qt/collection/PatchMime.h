// Patches on the clipboard and in a drag: their 256-byte records in a type
// of Sonafex's own, which any Sonafex Collection window pastes, and the same
// rows as tab-separated text for a spreadsheet or a text editor. A drag
// within one window also says which patches it holds, so that a drop can
// move them rather than copy them.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "CollectionModel.h"

class QMimeData;

namespace sonafex {

inline constexpr char kPatchRecordsType[] = "application/x-sonafex-patch-records";
inline constexpr char kPatchPlacesType[] = "application/x-sonafex-patch-places";

/// The patches at indices, in that order: records, text, and where they are
/// in this model. Failure when a record cannot be read.
QMimeData* patchMimeData(const CollectionModel& collection, const std::vector<std::uint32_t>& indices);
/// Library, patch, name and the eight categories of each patch, tab-separated, a line each.
QString patchRowsText(const CollectionModel& collection, const std::vector<std::uint32_t>& indices);
/// The records of the data, none when it holds no whole record of ours.
std::optional<CopiedPatches> copiedPatchesOf(const QMimeData* data);
/// The dragged patches' indices when they come from this very model, as it
/// is now (an edit since makes them stale, and they are then not taken).
std::optional<std::vector<std::uint32_t>> placesOf(const QMimeData* data, const CollectionModel& collection);

}  // namespace sonafex
