/*
 * Moves patch records between the program and the Windows clipboard, with the rows as plain text
 * beside them. Each transfer opens the clipboard, copies through global memory and closes it
 * again. The records decide whether putting succeeded; the text is an extra whose failure is not
 * reported.
 */
#include "PatchClipboard.h"

#include <cstring>

#include "CollectionTexts.h"
#include "LibraryScan.h"
#include "WideText.h"

namespace sonafex {

namespace {

UINT recordsFormat() {
  // Windows gives the same number for the same name in every process, so two running copies
  // understand each other. Registered once, at first use.
  static const UINT format = RegisterClipboardFormatW(widen(collection::kRecordsFormat).c_str());
  return format;
}

// The clipboard is shared with every program; another may hold it a moment.
bool openClipboard(HWND owner) {
  // Ten tries, 10 ms apart: about a tenth of a second before giving up.
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (OpenClipboard(owner)) return true;
    Sleep(10);
  }
  return false;
}

HGLOBAL globalCopy(const void* data, std::size_t size) {
  // SetClipboardData wants movable memory, which must be locked to get an address to write to.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  if (block == nullptr) return nullptr;
  void* at = GlobalLock(block);
  if (at == nullptr) {
    GlobalFree(block);
    return nullptr;
  }
  std::memcpy(at, data, size);
  GlobalUnlock(block);
  return block;
}

}  // namespace

bool putPatchesOnClipboard(HWND owner, const std::string& records, const std::string& text) {
  if (!openClipboard(owner)) return false;
  EmptyClipboard();
  bool put = true;
  // Once SetClipboardData takes a block the clipboard owns it.
  if (HGLOBAL block = globalCopy(records.data(), records.size()))
    put = SetClipboardData(recordsFormat(), block) != nullptr || (GlobalFree(block), false);
  else
    put = false;
  const std::wstring wide = wideFromUtf8(text);
  // The size is in bytes and takes in the terminating zero that CF_UNICODETEXT needs.
  if (HGLOBAL block = globalCopy(wide.c_str(), (wide.size() + 1) * sizeof(wchar_t)))
    if (SetClipboardData(CF_UNICODETEXT, block) == nullptr) GlobalFree(block);
  CloseClipboard();
  return put;
}

std::optional<std::string> patchesOnClipboard(HWND owner) {
  if (!IsClipboardFormatAvailable(recordsFormat()) || !openClipboard(owner)) return std::nullopt;
  std::optional<std::string> records;
  if (HANDLE block = GetClipboardData(recordsFormat())) {
    // A block may be rounded up in size; only whole records count.
    const SIZE_T size = GlobalSize(block) / kLibraryRecordSize * kLibraryRecordSize;
    if (const void* at = GlobalLock(block)) {
      // Copied while the block is locked, since the clipboard owns it and it may not be used after
      // CloseClipboard. Less than one record gives nothing, not an empty string.
      if (size > 0) records = std::string(static_cast<const char*>(at), size);
      GlobalUnlock(block);
    }
  }
  CloseClipboard();
  return records;
}

bool clipboardHoldsPatches() {
  return IsClipboardFormatAvailable(recordsFormat()) != FALSE;
}

}  // namespace sonafex
