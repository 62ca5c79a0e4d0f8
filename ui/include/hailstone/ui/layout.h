// The main window's stored layout: one table that every front end builds
// its window from. Positions and sizes are pixels at kForm.pixelsPerInch;
// a front end scales them to its screen. Nothing here knows a toolkit.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace hailstone::ui {

struct Rgb {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
};

struct Rect {
  int left;
  int top;
  int width;
  int height;
};

struct StoredFont {
  std::string_view family;
  int pixelHeight;  // character height, internal leading excluded
  bool bold;
  bool underline;
};

enum class ControlKind {
  kStaticText,  // one-line caption kept along the bottom edge, clickable
  kMemo,        // multi-line editable text, vertical scroll bar, word wrap
  kLabel,       // caption that sizes itself to its text, never focused
  kButton,      // push button, neither default nor cancel
  kEdit,        // single-line editable text
};

enum class ControlId { StaticText1, Memo1, Label1, Label2, SeatchBtn, Edit1, Edit2, Memo2 };

enum class Text {
  kFixed,             // StoredControl::text
  kProblemStatement,  // ProblemStatement()
  kCredit,            // CreditLine()
};

struct StoredControl {
  ControlId id;
  std::string_view name;
  ControlKind kind;
  Rect bounds;
  int tabOrder;  // -1 for controls outside the tab order
  bool tabStop;
  Text textSource;
  std::string_view text;
};

struct StoredForm {
  std::string_view name;
  std::string_view className;
  std::string_view caption;
  int clientWidth;
  int clientHeight;
  int pixelsPerInch;
  int textHeight;  // height of a line of the window font at pixelsPerInch
  StoredFont font;
};

inline constexpr StoredForm kForm{
    "Form1", "TForm1", "3n+1 Problem", 853, 759, 120, 19, {"Arial", 17, false, false}};

// The credit line's own font and colour; every other control takes kForm.font.
inline constexpr StoredFont kCreditFont{"Arial", 17, true, true};
inline constexpr Rgb kCreditColor{0, 0, 255};
// Memo1's background: a pale yellow.
inline constexpr Rgb kMemo1Color{255, 255, 200};

// What a screen reader calls the two memos, which have no caption (the
// fields take theirs from Label1 and Label2).
inline constexpr std::string_view kMemo1Name = "Problem statement";
inline constexpr std::string_view kMemo2Name = "Result";

// In declaration order. The tab order puts the button before the fields it
// stands below, and the credit line holds tab order 0 without being a stop.
// A table laid out by hand.
// clang-format off
inline constexpr std::array<StoredControl, 8> kControls{{
    {ControlId::StaticText1, "StaticText1", ControlKind::kStaticText, {0, 736, 853, 23}, 0, false,
     Text::kCredit, {}},
    {ControlId::Memo1, "Memo1", ControlKind::kMemo, {24, 6, 489, 715}, 1, true,
     Text::kProblemStatement, {}},
    {ControlId::Label1, "Label1", ControlKind::kLabel, {544, 48, 90, 19}, -1, false, Text::kFixed,
     "Low N Value"},
    {ControlId::Label2, "Label2", ControlKind::kLabel, {544, 80, 94, 19}, -1, false, Text::kFixed,
     "High N Value"},
    {ControlId::SeatchBtn, "SeatchBtn", ControlKind::kButton, {540, 115, 277, 29}, 2, true,
     Text::kFixed, "Find max cycle length in this range"},
    {ControlId::Edit1, "Edit1", ControlKind::kEdit, {640, 40, 121, 27}, 3, true, Text::kFixed,
     "1"},
    {ControlId::Edit2, "Edit2", ControlKind::kEdit, {648, 80, 121, 27}, 4, true, Text::kFixed,
     "100"},
    {ControlId::Memo2, "Memo2", ControlKind::kMemo, {536, 168, 305, 457}, 5, true, Text::kFixed,
     ""},
}};
// clang-format on

constexpr const StoredControl& Control(ControlId id) { return kControls[static_cast<size_t>(id)]; }

// The problem statement shown in Memo1: 35 lines joined by "\n", no line
// break after the last.
std::string_view ProblemStatement();

// The credit line's caption, and the home page a click on it opens.
std::string_view CreditLine();
std::string_view HomePageUrl();

// Converts a stored length to a screen of the given density, rounding to
// the nearest pixel as the stored values themselves were.
constexpr int Scale(int stored, int screenPixelsPerInch) {
  const long long scaled = static_cast<long long>(stored) * screenPixelsPerInch;
  const long long half = kForm.pixelsPerInch / 2;
  return static_cast<int>(scaled >= 0 ? (scaled + half) / kForm.pixelsPerInch
                                      : -((-scaled + half) / kForm.pixelsPerInch));
}

}  // namespace hailstone::ui
