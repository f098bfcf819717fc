/*
 * Holds the constant tables that describe the four windows and answers two lookups on them. Each
 * window record keeps only a span over its control array, and the lookups return pointers into
 * those arrays, which have static storage, so spans and pointers stay valid for the whole run. A
 * caller picks a window, by name or from allWindows(), and then asks it for a control.
 */
#include "WindowFacts.h"

#include <algorithm>
#include <array>

namespace sonafex::facts {
namespace {

using enum ControlKind;

// The chooser's name list, Spisok, is no control in either front-end: both
// keep the core's list itself, which is what the hidden list stood for.

constexpr std::array kStartControls{
    ControlFacts{"Image1", Picture, {-16, -8, 641, 401}, "Sonafex", "title.bmp"},
    ControlFacts{"BitBtn1",
                 PictureButton,
                 {264, 192, 121, 137},
                 "ATARI EDITOR libraries reader Sonafex Version 1.1",
                 "titlecard.bmp",
                 0},
};

// Tab orders only have to rank the controls: 0 and 2 without a 1 work, since firstInTabOrder()
// compares them and does not count.
constexpr std::array kChooserControls{
    ControlFacts{"LibBtn", PictureButton, {24, 24, 161, 65}, "Access LIBRARIAN", "librarian.bmp", 0},
    ControlFacts{"SemBut", PictureButton, {216, 24, 161, 65}, "Semantic", "semantic.bmp", 2, ColourRole::Black},
};

// A label is given width 0 because its width follows its text. It names no tab order either, so it
// keeps kNoTabStop and is passed over for the focus.
constexpr std::array kLibraryViewControls{
    ControlFacts{"Label1", Label, {8, 336, 0, 13}, "", ""},
    ControlFacts{"Button1", PushButton, {32, 8, 201, 25}, "Show library", "", 0},
    ControlFacts{"Button2", PushButton, {288, 8, 177, 25}, "Semantic list", "", 1},
    ControlFacts{"Memo1", Memo, {16, 48, 241, 281}, "", "", 2},
    ControlFacts{"Memo2", Memo, {288, 48, 177, 281}, "", "", 3},
};

// Memo1 and Button1 name controls of the library view too, so a control's name is only meaningful
// together with its window.
constexpr std::array kSemanticViewControls{
    ControlFacts{"Label2", Label, {8, 400, 0, 13}, "", ""},
    ControlFacts{"Memo1", Memo, {24, 96, 249, 281}, "", "", 0},
    ControlFacts{"Button1", PushButton, {24, 24, 249, 49}, "Read semantics !", "", 1},
};

}  // namespace

// Only Placement::Fixed uses the two numbers after it as left and top; windows placed otherwise
// carry 0, 0 there.
const WindowFacts kStartWindow{
    "TMain", "Main", "Sonafex", 635, 422, Placement::Fixed, 192, 107, ColourRole::ButtonFace, kStartControls};
const WindowFacts kLibraryView{"TForm1",
                               "Form1",
                               "Sonafex - Library view",
                               497,
                               384,
                               Placement::CentredOnDesktop,
                               0,
                               0,
                               ColourRole::ButtonFace,
                               kLibraryViewControls};
const WindowFacts kChooser{
    "TVybor",        "Vybor", "Sonafex", 414, 141, Placement::CentredOnPrimary, 0, 0, ColourRole::CaptionText,
    kChooserControls};
const WindowFacts kSemanticView{"TSeman",
                                "Seman",
                                "Sonafex - semantic view",
                                305,
                                464,
                                Placement::Fixed,
                                190,
                                110,
                                ColourRole::ButtonFace,
                                kSemanticViewControls};

std::span<const WindowFacts* const> allWindows() {
  // Static, so the span returned still points at a living array after the call.
  static constexpr std::array<const WindowFacts*, 4> windows{&kStartWindow, &kLibraryView, &kChooser, &kSemanticView};
  return windows;
}

const ControlFacts* WindowFacts::control(std::string_view name) const {
  // The match is exact, letter case included, and the first one wins.
  const auto found = std::ranges::find(controls, name, &ControlFacts::name);
  return found == controls.end() ? nullptr : &*found;
}

const ControlFacts* WindowFacts::firstInTabOrder() const {
  const ControlFacts* first = nullptr;
  // In the semantic view Label2 is skipped, Memo1 is taken with 0, and Button1 with 1 does not
  // displace it. On equal numbers the earlier control stays; with no tab stop at all the result is
  // nullptr.
  for (const ControlFacts& control : controls) {
    if (control.tabOrder != kNoTabStop && (first == nullptr || control.tabOrder < first->tabOrder)) first = &control;
  }
  return first;
}

}  // namespace sonafex::facts
