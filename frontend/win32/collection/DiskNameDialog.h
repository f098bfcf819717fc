// The box that asks for the name of a new library on a disk image: a
// prompt, one text field, OK and Cancel.
#pragma once

#include <windows.h>

#include <string>

namespace sonafex {

/// Asks, over owner, with title and prompt; name holds the suggestion and,
/// after OK, what was typed. False when cancelled.
bool askDiskName(HWND owner, const std::wstring& title, const std::wstring& prompt, std::wstring& name);

}  // namespace sonafex
