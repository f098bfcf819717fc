// What the four windows share on Win32: a top-level window built from its
// facts (caption, outer size, background role, controls in tab order), the
// font, the pictures, the scroll range that follows the controls, and the
// one place where a handler's failure is caught and shown.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Handles.h"
#include "WindowFacts.h"

namespace sonafex {

class Form {
 public:
  explicit Form(const facts::WindowFacts& facts);
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  HWND handle() const noexcept { return window_; }
  void show();
  void hide();
  /// Asks the window to close, as its close box does.
  void close();
  bool isVisible() const;

  /// Gives a label its text and makes its width follow it.
  void setLabelText(HWND label, std::wstring_view text);

  /// Hands msg to the window's keyboard navigation (Tab, arrows) when it is
  /// meant for this window or one of its controls.
  bool handleDialogMessage(MSG& msg);

  /// Registers the window classes; once, before the first window is made.
  static void registerClasses(HINSTANCE instance);

 protected:
  HWND control(std::string_view name) const;

  /// A push button was clicked.
  virtual void onClick(HWND button) = 0;
  /// The close box, or a close request from another window.
  virtual void onClose();
  /// Places the window the first time it is shown.
  virtual void placeFirstTime() {}

  const facts::WindowFacts& facts_;

 private:
  static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);

  void createControls();
  HWND createControl(const facts::ControlFacts& control, int id);
  void onCommand(WORD code, HWND control);
  void onActivate(WORD state);
  void onDrawItem(const DRAWITEMSTRUCT& item);
  LRESULT onColourStatic(HDC dc);
  void onScroll(int bar, WORD request);
  void scrollChildrenTo(int bar, int position);
  void updateScrollRange();

  HWND window_ = nullptr;
  std::map<std::string_view, HWND, std::less<>> controls_;
  std::map<HWND, HBITMAP> pictures_;
  std::vector<BitmapHandle> bitmaps_;
  HWND focused_ = nullptr;
  bool placed_ = false;
  int scrolledX_ = 0;  ///< how far the content is scrolled, in pixels
  int scrolledY_ = 0;
};

/// The font of the four windows' buttons and labels: "MS Sans Serif", 8 points.
HFONT formFont();

/// The font of the text boxes: of the same height, from a face that has a
/// glyph for every character a byte shows as (see TextBoxFont.h).
HFONT textBoxFont();

}  // namespace sonafex
