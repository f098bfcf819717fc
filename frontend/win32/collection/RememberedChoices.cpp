/*
 * Reads and writes single string values below HKEY_CURRENT_USER, UTF-8 for the callers and UTF-16
 * in the registry. Both functions ask settingsKey() on each call and keep no key open between
 * calls. A failed read looks the same as a value that was never stored.
 */
#include "RememberedChoices.h"

#include <windows.h>

#include <cstdlib>

#include "CollectionTexts.h"
#include "WideText.h"

namespace sonafex {

namespace {

std::wstring settingsKey() {
  if (const wchar_t* chosen = _wgetenv(L"SONAFEX_COLLECTION_SETTINGS"); chosen != nullptr && *chosen != L'\0')
    return chosen;
  return L"Software\\" + wideFromUtf8(collection::kSettingsOrganization) + L"\\" +
         wideFromUtf8(collection::kSettingsApplication);
}

}  // namespace

std::string rememberedChoice(std::string_view name) {
  const std::wstring valueName = wideFromUtf8(name);
  DWORD size = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, settingsKey().c_str(), valueName.c_str(), RRF_RT_REG_SZ, nullptr, nullptr,
                   &size) != ERROR_SUCCESS)
    return {};
  // The size is in bytes and counts the closing null: "abc" takes 8 bytes, so 4 characters, cut
  // back to 3 below.
  std::wstring value(size / sizeof(wchar_t), L'\0');
  if (RegGetValueW(HKEY_CURRENT_USER, settingsKey().c_str(), valueName.c_str(), RRF_RT_REG_SZ, nullptr,
                   value.data(), &size) != ERROR_SUCCESS)
    return {};
  value.resize(wcsnlen(value.c_str(), value.size()));
  return utf8FromWide(value);
}

void rememberChoice(std::string_view name, std::string_view value) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, settingsKey().c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return;
  const std::wstring text = wideFromUtf8(value);
  // REG_SZ data is stored with its null, hence the one added.
  RegSetValueExW(key, wideFromUtf8(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

}  // namespace sonafex
