// Starts the real hailstone.exe and works its window from outside, through
// window messages and synthetic input, as a user (or a screen reader) would:
//   window_driver HAILSTONE_EXE PIXELS_PER_INCH OPENED_LOG
// OPENED_LOG is where the stand-in for the system's web browser writes each
// address it is asked to open. Prints one line per check and a closing
// "N passed, N failed" line; the exit status is 1 when a check failed.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "control_ids.h"
#include "edit_text.h"
#include "hailstone/ui/layout.h"
#include "window_session.h"

namespace {

using hailstone::ui::Control;
using hailstone::ui::ControlId;
using hailstone::ui::ControlKind;
using hailstone::ui::kControls;
using hailstone::ui::kForm;
using hailstone::ui::Scale;
using hailstone::win32::driving::SetText;
using hailstone::win32::driving::Text;
using hailstone::win32::driving::WaitFor;
using namespace std::chrono_literals;

// Check adds one to exactly one of these for each call. main prints both at the end and takes the
// exit status from failed alone.
int passed = 0;
int failed = 0;

// A failed check is counted and printed but stops nothing, so the caller must itself leave out
// steps that depend on it. The detail appears only in a FAILED line.
void Check(bool ok, const std::string& what, const std::string& detail = {}) {
  if (ok) {
    ++passed;
    std::printf("ok: %s\n", what.c_str());
  } else {
    ++failed;
    std::printf("FAILED: %s%s%s\n", what.c_str(), detail.empty() ? "" : ": ", detail.c_str());
  }
  // Output sent to a pipe or a file is buffered in blocks. Flushing after each line keeps the
  // results so far readable if the driver hangs or is killed.
  std::fflush(stdout);
}

// Both values must deduce the same T, which needs == and an operator<<. The operator for Box is
// declared further down and is still found, because the lookup by argument type happens when the
// template is instantiated.
template <typename T>
void CheckEqual(const T& actual, const T& expected, const std::string& what) {
  std::ostringstream detail;
  if (!(actual == expected)) detail << "got " << actual << ", expected " << expected;
  Check(actual == expected, what, detail.str());
}

// Writes line breaks and tabs as visible escapes, so that a failure stays on one output line: a
// text of "ab" with CR LF after it prints as "ab\r\n". Other characters, quotes and backslashes
// included, pass through unchanged.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else
      out += c;
  }
  return out + "\"";
}

// The texts are compared as they are; only the message is quoted. The detail is built for a
// passing check too, and Check then drops it.
void CheckText(const std::string& actual, std::string_view expected, const std::string& what) {
  Check(actual == expected, what, "got " + Quoted(actual) + ", expected " + Quoted(expected));
}

// A rectangle in pixels as position and size, not as edges, so a wrong place and a wrong size can
// be told apart in a message. Equality compares all four numbers.
struct Box {
  int left, top, width, height;
  bool operator==(const Box&) const = default;
};

// Box{0, 10, 200, 30} prints as (0,10 200x30).
std::ostream& operator<<(std::ostream& out, const Box& b) {
  return out << "(" << b.left << "," << b.top << " " << b.width << "x" << b.height << ")";
}

// The control's outer rectangle, borders included, in the client coordinates of the form, which is
// how the stored layout gives its bounds.
Box ClientBox(HWND form, HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  // A null source window means screen coordinates. The RECT is passed as two points, its top left
  // and bottom right corners, hence the count of 2.
  MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&r), 2);
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// A client rectangle starts at 0,0, so its right and bottom are already the width and height.
Box ClientSize(HWND form) {
  RECT r{};
  GetClientRect(form, &r);
  return {0, 0, r.right, r.bottom};
}

// Looks at the program's window from another process. Nothing is cached: each lookup asks the
// system again, so one Window serves for the whole run. The thread must be the one that made the
// form, since the focus is asked of that thread.
class Window {
 public:
  Window(HWND form, DWORD thread) : form_(form), thread_(thread) {}
  HWND form() const { return form_; }
  // Null when the form has no child with that id; CheckStartState relies on this to report a
  // missing control.
  HWND operator[](ControlId id) const {
    return GetDlgItem(form_, hailstone::win32::ControlWindowId(id));
  }
  // GetFocus would answer only for the driver's own thread, so the program's GUI thread is asked
  // instead. Null means that no window of that thread has the focus, or that the call failed.
  HWND Focus() const {
    GUITHREADINFO info{};
    // The call fails unless the structure's size is filled in first.
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(thread_, &info) ? info.hwndFocus : nullptr;
  }
  // The focus as a word for messages and comparisons. The form itself is told apart from no
  // control at all, since focus falling back to the bare window is a different failure.
  std::string FocusName() const {
    const HWND focus = Focus();
    for (const auto& entry : kControls) {
      if ((*this)[entry.id] == focus) return std::string(entry.name);
    }
    return focus == form_ ? "the window itself" : "no control";
  }

 private:
  HWND form_;
  DWORD thread_;
};

// Presses the held keys, taps the key and lets the held keys go. Keys({VK_SHIFT}, VK_TAB) yields
// four events: Shift down, Tab down, Tab up, Shift up. The input goes to whichever window has the
// keyboard at that moment, so the form must be in the foreground.
void Keys(std::initializer_list<WORD> held, WORD key) {
  std::vector<INPUT> input;
  const auto add = [&](WORD vk, bool up) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = vk;
    i.ki.wScan = static_cast<WORD>(MapVirtualKeyA(vk, MAPVK_VK_TO_VSC));
    i.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    input.push_back(i);
  };
  for (WORD vk : held) add(vk, false);
  add(key, false);
  add(key, true);
  for (WORD vk : held) add(vk, true);
  // One call for the whole sequence keeps other keyboard or mouse input from slipping in between
  // its events. It returns before the program has handled them, so callers wait for a visible
  // effect.
  SendInput(static_cast<UINT>(input.size()), input.data(), sizeof(INPUT));
}

void Press(WORD key) { Keys({}, key); }

// A button event at a point of the screen, moving the pointer there first.
void Mouse(POINT at, DWORD button) {
  INPUT i{};
  i.type = INPUT_MOUSE;
  // Absolute mouse input counts the primary screen as 65536 steps each way, whatever its size in
  // pixels: x = 400 on a screen 800 wide becomes 32768.
  i.mi.dx = MulDiv(at.x, 65536, GetSystemMetrics(SM_CXSCREEN));
  i.mi.dy = MulDiv(at.y, 65536, GetSystemMetrics(SM_CYSCREEN));
  i.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | button;
  SendInput(1, &i, sizeof i);
}

POINT CentreOnScreen(HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Opens the file afresh on each call, so polling sees what has been added since. A file that does
// not exist yet gives no lines, just as an empty one does.
std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Compares the untouched window with the stored layout scaled to ppi. It has to run before the
// other checks, which move the focus, type, search and resize.
void CheckStartState(const Window& w, int ppi) {
  HWND form = w.form();
  char title[64] = {};
  GetWindowTextA(form, title, sizeof title);
  CheckText(title, kForm.caption, "the title bar");

  CheckEqual(ClientSize(form),
             Box{0, 0, Scale(kForm.clientWidth, ppi), Scale(kForm.clientHeight, ppi)},
             "the client size");
  RECT outer{};
  GetWindowRect(form, &outer);
  const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
  const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
  // Twice the distance between the two centres, which avoids halving. A window 301 wide on a
  // screen 800 wide can stand at 249 to 550: the sum is 799 and dx is -1, half a pixel off, which
  // is as near as it can get. Hence the tolerance of 1.
  const int dx = (outer.left + outer.right) - screenWidth;
  const int dy = (outer.top + outer.bottom) - screenHeight;
  Check(std::abs(dx) <= 1 && std::abs(dy) <= 1, "the window is centred on the primary display",
        "window " + std::to_string(outer.left) + "," + std::to_string(outer.top) + "-" +
            std::to_string(outer.right) + "," + std::to_string(outer.bottom) + " on " +
            std::to_string(screenWidth) + "x" + std::to_string(screenHeight));
  const LONG style = GetWindowLongA(form, GWL_STYLE);
  Check((style & (WS_HSCROLL | WS_VSCROLL)) == 0, "the window has no scroll bars");
  Check((style & WS_THICKFRAME) && (style & WS_MAXIMIZEBOX) && (style & WS_MINIMIZEBOX) &&
            (style & WS_SYSMENU),
        "a sizeable frame with system menu, minimise and maximise buttons");

  for (const auto& entry : kControls) {
    const std::string name(entry.name);
    HWND control = w[entry.id];
    Check(control != nullptr, name + " exists");
    // The checks below would all fail on a null window and bury the real cause.
    if (!control) continue;
    // Each number is scaled by itself, so the right edge is the scaled left plus the scaled width,
    // which rounding can set a pixel away from the scaled right edge.
    const Box stored{Scale(entry.bounds.left, ppi), Scale(entry.bounds.top, ppi),
                     Scale(entry.bounds.width, ppi), Scale(entry.bounds.height, ppi)};
    const Box actual = ClientBox(form, control);
    if (entry.kind == ControlKind::kLabel) {
      // A caption sizes itself to its text in the window's font.
      const std::string caption(entry.text);
      // The expected size is measured here with a font made from the layout's values. The negative
      // height asks for the height of the characters without internal leading; a positive one
      // would mean the whole cell and give another size.
      HFONT font =
          CreateFontA(-Scale(kForm.font.pixelHeight, ppi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                      DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                      DEFAULT_PITCH | FF_DONTCARE, std::string(kForm.font.family).c_str());
      HDC dc = GetDC(nullptr);
      HGDIOBJ old = SelectObject(dc, font);
      SIZE extent{};
      GetTextExtentPoint32A(dc, caption.data(), static_cast<int>(caption.size()), &extent);
      // A font cannot be deleted properly while a device context still has it selected, so the old
      // one goes back first.
      SelectObject(dc, old);
      ReleaseDC(nullptr, dc);
      DeleteObject(font);
      CheckEqual(actual, Box{stored.left, stored.top, extent.cx, extent.cy},
                 name + " stands at its stored place, sized to its caption");
      // Text does not grow in exact proportion to the density, so the stored height is held
      // against the measured one only at the density the layout was designed for.
      if (ppi == kForm.pixelsPerInch) {
        CheckEqual(actual.height, stored.height, name + " is as tall as stored");
      }
    } else {
      CheckEqual(actual, stored, name + " stands at its stored place and size");
    }
    const LONG controlStyle = GetWindowLongA(control, GWL_STYLE);
    // Compared as two truths, so a surplus tab stop fails as well as a missing one.
    Check(((controlStyle & WS_TABSTOP) != 0) == entry.tabStop,
          name + (entry.tabStop ? " is a tab stop" : " is no tab stop"));
  }

  // A multi-line edit control breaks its lines at CR LF, so the statement is brought to that form
  // before the comparison.
  CheckText(Text(w[ControlId::Memo1]),
            hailstone::win32::WithCrLf(hailstone::ui::ProblemStatement()),
            "Memo1 holds the problem statement");
  CheckText(Text(w[ControlId::StaticText1]), hailstone::ui::CreditLine(), "the credit line");
  // Memo1 and StaticText1 are left out: their expected texts come from functions and were compared
  // just above.
  for (ControlId id : {ControlId::Label1, ControlId::Label2, ControlId::SeatchBtn, ControlId::Edit1,
                       ControlId::Edit2, ControlId::Memo2}) {
    CheckText(Text(w[id]), Control(id).text, std::string(Control(id).name) + "'s text");
  }
  const LONG button = GetWindowLongA(w[ControlId::SeatchBtn], GWL_STYLE);
  // The button type is a number in the low style bits, and BS_PUSHBUTTON is zero, so it can only
  // be recognised by masking and comparing, not by testing a bit.
  Check((button & BS_TYPEMASK) == BS_PUSHBUTTON, "SeatchBtn is no default button");
  for (ControlId id : {ControlId::Memo1, ControlId::Memo2}) {
    const LONG memo = GetWindowLongA(w[id], GWL_STYLE);
    Check((memo & ES_MULTILINE) && (memo & WS_VSCROLL) && !(memo & WS_HSCROLL) &&
              !(memo & ES_READONLY),
          std::string(Control(id).name) + " is editable, wraps words and scrolls vertically");
  }

  CheckText(w.FocusName(), "Memo1", "the focus starts in Memo1");
  // Starting from 1 makes the check fail if the message goes unanswered, since it passes only on
  // two zeros.
  DWORD start = 1, end = 1;
  SendMessageA(w[ControlId::Memo1], EM_GETSEL, reinterpret_cast<WPARAM>(&start),
               reinterpret_cast<LPARAM>(&end));
  Check(start == 0 && end == 0, "the caret stands at the start of the statement, nothing selected");
}

// Synthetic input is handled some time after it is sent, so the focus is polled. Callers ignore
// the result and compare FocusName afterwards, which tells where the focus really went.
bool FocusBecomes(const Window& w, ControlId id) {
  return WaitFor([&] { return w.Focus() == w[id]; });
}

// Expects the state CheckStartState has just confirmed: focus in Memo1, Memo2 empty, and 1 and 100
// in the fields. It ends with the focus on SeatchBtn.
void CheckKeyboard(const Window& w) {
  const std::string line = "Between 1 and 100 the max cycle length is 119 for N=97\r\n";
  HWND memo2 = w[ControlId::Memo2];
  const std::string statement = Text(w[ControlId::Memo1]);

  // The names of all stops are gathered into one string, so a failure shows the whole round and
  // not just the first wrong step.
  std::string order;
  for (ControlId id : {ControlId::SeatchBtn, ControlId::Edit1, ControlId::Edit2, ControlId::Memo2,
                       ControlId::Memo1}) {
    Press(VK_TAB);
    FocusBecomes(w, id);
    order += ' ';
    order += w.FocusName();
  }
  CheckText(order, " SeatchBtn Edit1 Edit2 Memo2 Memo1", "Tab goes round from Memo1");
  order.clear();
  for (ControlId id : {ControlId::Memo2, ControlId::Edit2, ControlId::Edit1, ControlId::SeatchBtn,
                       ControlId::Memo1}) {
    Keys({VK_SHIFT}, VK_TAB);
    FocusBecomes(w, id);
    order += ' ';
    order += w.FocusName();
  }
  CheckText(order, " Memo2 Edit2 Edit1 SeatchBtn Memo1", "Shift+Tab goes round the other way");
  CheckText(Text(w[ControlId::Memo1]), statement, "Tab in Memo1 types no tab character");
  CheckText(Text(memo2), "", "Tab in Memo2 types no tab character");

  // Every key below is followed by a Tab whose effect is awaited: the keys
  // arrive in order, so the key before has been handled by then.
  Press(VK_ESCAPE);
  Press(VK_TAB);
  FocusBecomes(w, ControlId::SeatchBtn);
  Check(IsWindowVisible(w.form()) && w.FocusName() == "SeatchBtn",
        "Escape in Memo1 changes nothing");

  // The walk goes on from SeatchBtn to Edit1, Edit2 and Memo2, with Enter pressed in each field.
  // An Enter that ran the search would have left a line in Memo2 by the time the focus gets there.
  Press(VK_TAB);
  FocusBecomes(w, ControlId::Edit1);
  Press(VK_RETURN);
  Press(VK_TAB);
  FocusBecomes(w, ControlId::Edit2);
  Press(VK_RETURN);
  Press(VK_TAB);
  FocusBecomes(w, ControlId::Memo2);
  CheckText(Text(memo2), "", "Enter in Edit1 and Edit2 runs no search");
  CheckText(Text(w[ControlId::Edit1]) + " " + Text(w[ControlId::Edit2]), "1 100",
            "Enter leaves the fields as they were");

  // No Tab follows this key, so the wait is for the text itself.
  Press(VK_RETURN);
  WaitFor([&] { return !Text(memo2).empty(); });
  CheckText(Text(memo2), "\r\n", "Enter in Memo2 starts a new line");
  // Emptied so that the search line awaited below can only come from the button.
  SetText(memo2, "");

  for (ControlId id : {ControlId::Edit2, ControlId::Edit1, ControlId::SeatchBtn}) {
    Keys({VK_SHIFT}, VK_TAB);
    FocusBecomes(w, id);
  }
  Press(VK_RETURN);
  WaitFor([&] { return Text(memo2) == line; });
  CheckText(Text(memo2), line, "Enter on SeatchBtn runs the search");
  // Both keys give the same line. Without clearing, the one left by Enter would satisfy the wait
  // for Space.
  SetText(memo2, "");
  Press(VK_SPACE);
  WaitFor([&] { return Text(memo2) == line; });
  CheckText(Text(memo2), line, "Space on SeatchBtn runs the search");
  CheckText(w.FocusName(), "SeatchBtn", "the search leaves the focus on the button");
}

// Clicks by BM_CLICK, which returns only when the click has been handled, so the result can be
// read at once without waiting.
void CheckSearches(const Window& w) {
  struct Case {
    const char* low;
    const char* high;
    const char* line;
  };
  // The rows fix how input is read. Limits appear in the order typed. "$1" and "0x64" are
  // hexadecimal, 1 and 100. A leading blank is accepted; empty text, a trailing blank, a leading
  // tab, letters and 2147483648, one past the 32-bit maximum, all count as 0. On a tie the
  // smallest N wins: 12 runs 12, 6, 3, 10, 5, 16, 8, 4, 2, 1 and 13 runs 13, 40, 20, 10, 5, 16, 8,
  // 4, 2, 1, both ten long, and N=12 is named.
  const Case cases[] = {
      {"1", "100", "Between 1 and 100 the max cycle length is 119 for N=97"},
      {"100", "1", "Between 100 and 1 the max cycle length is 119 for N=97"},
      {"", "", "Between 0 and 0 the max cycle length is 1 for N=0"},
      {"900", "1000", "Between 900 and 1000 the max cycle length is 174 for N=937"},
      {"13", "12", "Between 13 and 12 the max cycle length is 10 for N=12"},
      {"-5", "1", "Between -5 and 1 the max cycle length is 1 for N=-5"},
      {"$1", "0x64", "Between 1 and 100 the max cycle length is 119 for N=97"},
      {" 10", " 1", "Between 10 and 1 the max cycle length is 20 for N=9"},
      {"10 ", "1", "Between 0 and 1 the max cycle length is 1 for N=0"},
      {"\t42", "abc", "Between 0 and 0 the max cycle length is 1 for N=0"},
      {"2147483648", "5", "Between 0 and 5 the max cycle length is 8 for N=3"},
      {"2147483647", "2147483647",
       "Between 2147483647 and 2147483647 the max cycle length is 451 for N=2147483647"},
      {"-2147483648", "-2147483648",
       "Between -2147483648 and -2147483648 the max cycle length is 1 for N=-2147483648"},
      {"1", "1000000", "Between 1 and 1000000 the max cycle length is 525 for N=837799"},
  };
  HWND edit1 = w[ControlId::Edit1];
  HWND edit2 = w[ControlId::Edit2];
  HWND memo2 = w[ControlId::Memo2];
  for (const Case& c : cases) {
    SetText(edit1, c.low);
    SetText(edit2, c.high);
    SendMessageA(w[ControlId::SeatchBtn], BM_CLICK, 0, 0);
    CheckText(Text(memo2), std::string(c.line) + "\r\n",
              "search " + Quoted(c.low) + " " + Quoted(c.high));
    // The fields keep the raw text even where it was read as another number: "10 " stays as typed
    // although the line says 0.
    Check(Text(edit1) == c.low && Text(edit2) == c.high,
          "the search leaves " + Quoted(c.low) + " " + Quoted(c.high) + " in the fields");
  }

  SetText(edit1, "1");
  SetText(edit2, "10");
  // The text put in already contains the expected line among others, so a search that appended its
  // line, or left the memo alone because the line was there, would show.
  SetText(memo2, "typed\r\nby hand\r\nBetween 1 and 10 the max cycle length is 20 for N=9\r\n");
  SendMessageA(w[ControlId::SeatchBtn], BM_CLICK, 0, 0);
  SendMessageA(w[ControlId::SeatchBtn], BM_CLICK, 0, 0);
  CheckText(Text(memo2), "Between 1 and 10 the max cycle length is 20 for N=9\r\n",
            "Memo2 holds the one result line, whatever it held before, after two searches");
  CheckText(Text(w[ControlId::Memo1]),
            hailstone::win32::WithCrLf(hailstone::ui::ProblemStatement()),
            "no search touches Memo1");
}

// The pointer over the button changes while a search holds the window, and
// changes again once the line is shown. (Each program loads the system's
// cursors under handles of its own, so the driver compares the window's
// handles only with each other.)
void CheckWaitCursor(const Window& w) {
  HWND button = w[ControlId::SeatchBtn];
  HWND memo2 = w[ControlId::Memo2];
  SetText(w[ControlId::Edit1], "1");
  SetText(w[ControlId::Edit2], "2147483647");
  SetText(memo2, "");
  // Reads the pointer shown on the screen, whichever program set it; null if it cannot be read. It
  // says something about the form only while the mouse is over it, hence the move below.
  const auto pointer = [] {
    CURSORINFO info{};
    info.cbSize = sizeof info;
    return GetCursorInfo(&info) ? info.hCursor : nullptr;
  };
  POINT over = CentreOnScreen(button);
  Mouse(over, 0);
  Sleep(200);  // for the window to set its pointer
  const HCURSOR before = pointer();
  // Posted, not sent: sending would block the driver until the search was over, and there would be
  // no time in which to watch the pointer.
  PostMessageA(button, BM_CLICK, 0, 0);
  HCURSOR busy = before;
  // The wait also stores the last pointer seen in busy, so on success it holds the busy pointer
  // that the final check compares with. If nothing changed it still equals before.
  const bool changed = WaitFor([&] { return (busy = pointer()) != before; }, 20s);
  // Asking Memo2 for its text waits for the search to end.
  CheckText(Text(memo2),
            "Between 1 and 2147483647 the max cycle length is 1009 for N=1674652263\r\n",
            "the whole positive range searched");
  Check(changed, "the pointer shows that the window is busy while it searches");
  ++over.x;  // a move, for the window to set its pointer again
  Mouse(over, 0);
  Check(WaitFor([&] { return pointer() != busy; }),
        "the busy pointer is gone once the line is shown");
}

// The log must hold no lines when this starts, because exactly one is expected at the end. The
// text of Memo2 and the focus are noted first and compared after the click.
void CheckCreditLine(const Window& w, const std::string& openedLog) {
  HWND credit = w[ControlId::StaticText1];
  const std::string memo2 = Text(w[ControlId::Memo2]);
  const HWND focus = w.Focus();

  const POINT on = CentreOnScreen(credit);
  const POINT off = CentreOnScreen(w[ControlId::Memo2]);
  // The message is sent as the system would send it, with the control under the pointer and the
  // hit-test code. TRUE says that the form has set the pointer itself and that no further handling
  // is wanted.
  Check(SendMessageA(w.form(), WM_SETCURSOR, reinterpret_cast<WPARAM>(credit),
                     MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)) == TRUE,
        "the window sets its own pointer over the credit line");

  // Pressed over the credit line and released elsewhere: no click.
  Mouse(on, MOUSEEVENTF_LEFTDOWN);
  Mouse(off, 0);
  Mouse(off, MOUSEEVENTF_LEFTUP);
  Mouse(on, MOUSEEVENTF_LEFTDOWN);
  Mouse(on, MOUSEEVENTF_LEFTUP);

  const std::string url(hailstone::ui::HomePageUrl());
  // The address is written by another program that has to start first, hence the longer limit.
  WaitFor([&] { return !Lines(openedLog).empty(); }, 30s);
  Sleep(2000);  // time for a second, wrong, opening to show
  const std::vector<std::string> opened = Lines(openedLog);
  std::string all;
  for (const auto& line : opened) all += line + ";";
  // The count is tested first, so opened[0] is read only when there is one.
  Check(opened.size() == 1 && opened[0] == url,
        "one click on the credit line opens " + url + " through the shell, once", "opened: " + all);
  CheckText(Text(w[ControlId::Memo2]), memo2, "the click changes nothing in Memo2");
  WaitFor([&] { return w.Focus() == focus; }, 3s);
  // The focus is read once more instead of using the result of the wait, so the detail can name
  // where it ended up.
  Check(w.Focus() == focus, "the click leaves the focus where it was", "now in " + w.FocusName());
}

void CheckCreditOnBottomEdge(const Window& w, const std::string& when) {
  const Box client = ClientSize(w.form());
  const Box credit = ClientBox(w.form(), w[ControlId::StaticText1]);
  std::ostringstream detail;
  detail << "credit line " << credit << " in client " << client;
  Check(credit.left == 0 && credit.width == client.width &&
            credit.top + credit.height == client.height,
        "the credit line spans the bottom edge " + when, detail.str());
}

// Runs last because it leaves the window at another size than it started with.
void CheckResizing(const Window& w) {
  HWND form = w.form();
  std::vector<Box> before;
  for (const auto& entry : kControls) before.push_back(ClientBox(form, w[entry.id]));
  // Takes for granted that the credit line is the first entry of kControls. The loop below starts
  // at 1 for the same reason, and before[i] belongs to kControls[i], so a change of order there
  // would break both.
  const int creditHeight = before[0].height;

  const auto resize = [&](int width, int height, const std::string& when) {
    // Width and height are those of the whole window with its frame, not of the client area. The
    // call returns after the form has handled its new size, so the controls can be measured
    // straight away.
    SetWindowPos(form, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CheckCreditOnBottomEdge(w, when);
    bool othersKept = true;
    for (size_t i = 1; i < kControls.size(); ++i) {
      othersKept = othersKept && ClientBox(form, w[kControls[i].id]) == before[i];
    }
    Check(othersKept, "every other control keeps its place and size " + when);
    Check(ClientBox(form, w[ControlId::StaticText1]).height == creditHeight,
          "the credit line keeps its height " + when);
    const LONG style = GetWindowLongA(form, GWL_STYLE);
    Check((style & (WS_HSCROLL | WS_VSCROLL)) == 0, "no scroll bars " + when);
  };
  resize(420, 300, "in a window smaller than the design");
  resize(1200, 1000, "in a window larger than the design");
  ShowWindow(form, SW_MAXIMIZE);
  WaitFor([&] { return IsZoomed(form) != FALSE; });
  CheckCreditOnBottomEdge(w, "when maximised");
  ShowWindow(form, SW_RESTORE);
  // Restoring brings back the last normal size, 1200 by 1000, so the credit line has to move back
  // from the maximised bottom edge.
  WaitFor([&] { return IsZoomed(form) == FALSE; });
  CheckCreditOnBottomEdge(w, "when restored");
}

}  // namespace

// The order of the checks matters: each starts from the state the one before leaves. Wrong usage
// returns 2, apart from the 1 that stands for failed checks.
int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: window_driver HAILSTONE_EXE PIXELS_PER_INCH OPENED_LOG\n");
    return 2;
  }
  const std::string exe = hailstone::win32::driving::WindowsPath(argv[1]);
  const int ppi = std::atoi(argv[2]);
  const std::string openedLog = hailstone::win32::driving::WindowsPath(argv[3]);

  HDC screen = GetDC(nullptr);
  // Every expected place and size is scaled by ppi, so a screen of another density would make many
  // later checks fail; this one names the cause first.
  CheckEqual(GetDeviceCaps(screen, LOGPIXELSY), ppi, "the test screen's pixels per inch");
  ReleaseDC(nullptr, screen);

  hailstone::win32::driving::Session session = hailstone::win32::driving::StartProgram(exe);
  if (!session.started) {
    std::printf("FAILED: cannot start %s (error %lu)\n", exe.c_str(), GetLastError());
    std::printf("window: 0 passed, 1 failed\n");
    return 1;
  }
  Check(session.form != nullptr, "the window opens");
  // Without a window the checks on it are skipped, but the program was started and still has to be
  // ended below.
  if (session.form) {
    Check(session.owner == session.process.dwProcessId,
          "the window belongs to the started program");
    const Window w(session.form, session.thread);
    // The window can be visible a moment before it gets the focus, and CheckStartState reads the
    // focus without waiting.
    WaitFor([&] { return w.Focus() != nullptr; });
    CheckStartState(w, ppi);
    CheckKeyboard(w);
    CheckSearches(w);
    CheckWaitCursor(w);
    CheckCreditLine(w, openedLog);
    CheckResizing(w);
  }
  // Not zero, so the exit code check fails if the real code is never obtained.
  DWORD exitCode = STILL_ACTIVE;
  Check(hailstone::win32::driving::EndProgram(session, &exitCode),
        "closing the window ends the program");
  // The cast gives both arguments the same type, as CheckEqual needs.
  CheckEqual(static_cast<unsigned long>(exitCode), 0ul, "the exit code");

  std::printf("window: %d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
