// Patches on the Windows clipboard: whole records in a format of our own,
// which another sonafex-collection.exe pastes, and the rows as tab-separated
// Unicode text for a spreadsheet.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace sonafex {

/// Puts records (a multiple of 256 bytes) and text (UTF-8) on the clipboard;
/// false when the clipboard could not be had.
bool putPatchesOnClipboard(HWND owner, const std::string& records, const std::string& text);
/// The records on the clipboard, if it holds some of ours.
std::optional<std::string> patchesOnClipboard(HWND owner);
/// True when the clipboard holds records of ours, for the menus.
bool clipboardHoldsPatches();

}  // namespace sonafex
