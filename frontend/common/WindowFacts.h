// What the four windows are, whatever draws them: captions, outer sizes,
// placement, background roles, and each control's kind, place, size, text
// and tab order. Both front-ends build their windows from these tables; the Qt
// side's Designer files hold the same numbers and a test keeps them equal.
#pragma once

#include <span>
#include <string_view>

namespace sonafex::facts {

/// The platform colours the windows are painted in, by role.
enum class ColourRole { ButtonFace, CaptionText, WindowText, Black };

enum class Placement {
  Fixed,             ///< at left, top of the screen
  CentredOnPrimary,  ///< centred on the primary display, the first time it is shown
  CentredOnDesktop,  ///< centred on the desktop of all displays, counted from the primary display's corner
};

enum class ControlKind {
  Picture,        ///< an opaque, unscaled bitmap
  PictureButton,  ///< a push button showing a bitmap and no text
  PushButton,
  Label,  ///< a one-line text whose width follows the text
  Memo,   ///< a multi-line, editable, word-wrapping text box with a vertical scroll bar
};

struct Rect {
  int left;
  int top;
  int width;
  int height;

  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

inline constexpr int kNoTabStop = -1;

struct ControlFacts {
  std::string_view name;
  ControlKind kind;
  Rect geometry;
  /// The button's caption; for a picture or picture button, the lettering of
  /// its picture, which the front-ends give as its accessible name.
  std::string_view text;
  /// The bitmap's file name in resources/, for pictures and picture buttons.
  std::string_view picture;
  int tabOrder = kNoTabStop;
  ColourRole textColour = ColourRole::WindowText;
};

struct WindowFacts {
  std::string_view className;
  std::string_view instanceName;
  std::string_view caption;
  int outerWidth;
  int outerHeight;
  Placement placement;
  int left;  ///< for Placement::Fixed
  int top;
  ColourRole background;
  std::span<const ControlFacts> controls;

  /// The control named name; nullptr when the window has none.
  const ControlFacts* control(std::string_view name) const;
  /// The control that gets the focus when the window is shown.
  const ControlFacts* firstInTabOrder() const;
};

/// "MS Sans Serif" at 8 points: 11 pixels high at 96 pixels per inch.
inline constexpr std::string_view kFontFace = "MS Sans Serif";
inline constexpr int kFontPoints = 8;
inline constexpr int kFontPixels = 11;

extern const WindowFacts kStartWindow;   ///< Main, TMain, unit Start
extern const WindowFacts kChooser;       ///< Vybor, TVybor, unit Vyb
extern const WindowFacts kLibraryView;   ///< Form1, TForm1, unit Unit1
extern const WindowFacts kSemanticView;  ///< Seman, TSeman, unit Semantic

/// The four windows in the order the program creates them.
std::span<const WindowFacts* const> allWindows();

/// The file dialogs of the chooser.
struct DialogFacts {
  std::string_view title;
  std::string_view filterName;
  std::string_view pattern;
  std::string_view defaultExtension;
};

inline constexpr DialogFacts kLibraryDialog{"Choose library file", "Library files", "*.lib", "LIB"};
inline constexpr DialogFacts kSemanticDialog{"Choose semantic file", "Semantic files", "*.sem", "*.sem"};

}  // namespace sonafex::facts
