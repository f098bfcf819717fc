// The chooser: picks a library or a semantic file and swaps itself for the
// matching view. It holds the category names for the whole run.
#pragma once

#include <string>

#include "Form.h"
#include "SemanticNameList.h"

namespace sonafex {

class TVybor final : public Form {
 public:
  TVybor();

  void LibBtnClick();
  void SemButClick();

  HWND LibBtn;
  HWND SemBut;
  /// The names the start button loads and the library view's actions read.
  SemanticNameList Spisok;

 private:
  void onClick(HWND button) override;
  void onClose() override;
  void placeFirstTime() override;
  void pickAndShowView(const facts::DialogFacts& dialog, std::wstring& fileName, Form& view, HWND label);
};

extern TVybor* Vybor;

/// Full paths of the files picked last; empty until a file is picked.
extern std::wstring LibraryFileName;
extern std::wstring SemanticFileName;

}  // namespace sonafex
