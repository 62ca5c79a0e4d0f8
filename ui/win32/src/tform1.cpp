#include "tform1.h"

#include <shellapi.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

#include "control_ids.h"
#include "edit_text.h"
#include "hailstone/search_command.h"
#include "hailstone/ui/form.h"
#include "hailstone/ui/layout.h"
#include "handler_guard.h"

TForm1* Form1 = nullptr;

namespace {

using hailstone::ui::Control;
using hailstone::ui::ControlId;
using hailstone::ui::ControlKind;
using hailstone::ui::kControls;
using hailstone::ui::kForm;
using hailstone::ui::Rgb;
using hailstone::ui::Scale;
using hailstone::ui::StoredControl;
using hailstone::ui::StoredFont;
using hailstone::win32::ControlWindowId;
using hailstone::win32::RunHandler;
using hailstone::win32::WithCrLf;

COLORREF ToColorRef(Rgb rgb) { return RGB(rgb.red, rgb.green, rgb.blue); }

std::string WindowText(HWND window) {
  std::string text(static_cast<size_t>(GetWindowTextLengthA(window)) + 1, '\0');
  text.resize(
      static_cast<size_t>(GetWindowTextA(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

HFONT MakeFont(const StoredFont& stored, int ppi) {
  const std::string family(stored.family);
  HFONT font = CreateFontA(
      -Scale(stored.pixelHeight, ppi), 0, 0, 0, stored.bold ? FW_BOLD : FW_NORMAL, FALSE,
      stored.underline ? TRUE : FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, family.c_str());
  if (!font) throw std::runtime_error("Cannot create the font " + family);
  return font;
}

// The size of one line of `text` in `font`.
SIZE TextExtent(HFONT font, const std::string& text) {
  SIZE size{};
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  GetTextExtentPoint32A(dc, text.data(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return size;
}

int ScreenPixelsPerInch() {
  HDC dc = GetDC(nullptr);
  const int ppi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : kForm.pixelsPerInch;
  if (dc) ReleaseDC(nullptr, dc);
  return ppi > 0 ? ppi : kForm.pixelsPerInch;
}

constexpr DWORD kFormStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

void RegisterFormClass(HINSTANCE instance, WNDPROC proc) {
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = proc;
  windowClass.hInstance = instance;
  // The application's icon marks the title bar and the task-bar button.
  windowClass.hIcon = LoadIconA(instance, "MAINICON");
  windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = hailstone::win32::kFormWindowClass;
  if (!RegisterClassExA(&windowClass)) throw std::runtime_error("Cannot register the window class");
}

// The search holds the window until it returns, and no message reaches it
// meanwhile: the pointer says so, and comes back however the search ends.
class WaitCursor {
 public:
  WaitCursor() : previous_(SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)))) {}
  ~WaitCursor() { SetCursor(previous_); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  HCURSOR previous_;
};

}  // namespace

TForm1::TForm1(HINSTANCE instance) {
  RegisterFormClass(instance, &TForm1::WindowProc);
  pixelsPerInch_ = ScreenPixelsPerInch();
  font_ = MakeFont(kForm.font, pixelsPerInch_);
  creditFont_ = MakeFont(hailstone::ui::kCreditFont, pixelsPerInch_);
  memo1Brush_ = CreateSolidBrush(ToColorRef(hailstone::ui::kMemo1Color));

  // The outer size follows from the client size; the window opens centred
  // on the primary display, its title bar kept on the screen.
  RECT outer{0, 0, Scale(kForm.clientWidth, pixelsPerInch_),
             Scale(kForm.clientHeight, pixelsPerInch_)};
  AdjustWindowRectEx(&outer, kFormStyle, FALSE, 0);
  const int width = outer.right - outer.left;
  const int height = outer.bottom - outer.top;
  const int left = std::max(0, (GetSystemMetrics(SM_CXSCREEN) - width) / 2);
  const int top = std::max(0, (GetSystemMetrics(SM_CYSCREEN) - height) / 2);
  const std::string caption(kForm.caption);
  handle_ = CreateWindowExA(0, hailstone::win32::kFormWindowClass, caption.c_str(), kFormStyle,
                            left, top, width, height, nullptr, nullptr, instance, this);
  if (!handle_) throw std::runtime_error("Cannot create the main window");
  CreateControls(instance);
  AlignCreditLine();
}

TForm1::~TForm1() {
  if (handle_) DestroyWindow(handle_);
  DeleteObject(font_);
  DeleteObject(creditFont_);
  DeleteObject(memo1Brush_);
}

void TForm1::CreateControls(HINSTANCE instance) {
  // Child windows are made in tab order, since Tab follows their z-order;
  // the labels, outside the tab order, come last.
  const int ppi = pixelsPerInch_;
  for (const ControlId id : hailstone::ui::ByTabOrder()) {
    const StoredControl* const entry = &Control(id);
    const std::string text = WithCrLf(hailstone::ui::TextOf(*entry));
    const char* windowClass = "STATIC";
    DWORD style = WS_CHILD | WS_VISIBLE | (entry->tabStop ? WS_TABSTOP : 0);
    DWORD exStyle = 0;
    HFONT font = font_;
    int left = Scale(entry->bounds.left, ppi);
    int top = Scale(entry->bounds.top, ppi);
    int width = Scale(entry->bounds.width, ppi);
    int height = Scale(entry->bounds.height, ppi);
    switch (entry->kind) {
      case ControlKind::kStaticText:
        style |= SS_CENTER | SS_NOTIFY | SS_NOPREFIX;
        font = creditFont_;
        break;
      case ControlKind::kMemo:
        windowClass = "EDIT";
        style |= ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL;
        exStyle = WS_EX_CLIENTEDGE;
        break;
      case ControlKind::kLabel: {
        // A caption sizes itself to its text; where it stands is stored.
        style |= SS_LEFT | SS_NOPREFIX;
        const SIZE extent = TextExtent(font_, text);
        width = extent.cx;
        height = extent.cy;
        break;
      }
      case ControlKind::kButton:
        windowClass = "BUTTON";
        // BS_NOTIFY: the window learns when the button takes the focus.
        style |= BS_PUSHBUTTON | BS_NOTIFY;
        break;
      case ControlKind::kEdit:
        windowClass = "EDIT";
        style |= ES_AUTOHSCROLL;
        exStyle = WS_EX_CLIENTEDGE;
        break;
    }
    HWND control = CreateWindowExA(
        exStyle, windowClass, text.c_str(), style, left, top, width, height, handle_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(ControlWindowId(entry->id))), instance,
        nullptr);
    if (!control) throw std::runtime_error("Cannot create the control " + std::string(entry->name));
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (entry->kind == ControlKind::kMemo || entry->kind == ControlKind::kEdit) {
      SendMessageA(control, EM_SETLIMITTEXT, 0, 0);  // no length limit
    }
    hailstone::ui::BindControls(*this, [id, control](ControlId memberId, HWND& member) {
      if (memberId == id) member = control;
    });
  }

  // The credit line clicks on release over it, not on press as SS_NOTIFY
  // would; the memos keep Escape from closing the window.
  SetWindowLongPtrA(StaticText1, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  staticProc_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
      StaticText1, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TForm1::CreditLineProc)));
  for (HWND memo : {Memo1, Memo2}) {
    SetWindowLongPtrA(memo, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    editProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(memo, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TForm1::MemoProc)));
  }

  // No control is named as the active one: the focus goes to the first tab
  // stop, with the caret at the start of its text.
  focused_ = GetNextDlgTabItem(handle_, nullptr, FALSE);
}

void TForm1::AlignCreditLine() {
  RECT client{};
  GetClientRect(handle_, &client);
  RECT credit{};
  GetWindowRect(StaticText1, &credit);
  const int height = credit.bottom - credit.top;
  MoveWindow(StaticText1, 0, client.bottom - height, client.right, height, TRUE);
}

void TForm1::MoveFocus(HWND target) {
  if (!target) return;
  SetFocus(target);
  // A field entered from the keyboard has its text selected, ready to be
  // typed over; a memo keeps its caret where it was.
  if (target == Edit1 || target == Edit2) SendMessageA(target, EM_SETSEL, 0, -1);
}

bool TForm1::PreTranslateMessage(MSG& message) {
  return IsDialogMessageA(handle_, &message) != FALSE;
}

void TForm1::StaticText1Click(void* /*sender*/) {
  const std::string address(hailstone::ui::HomePageUrl());
  ShellExecuteA(handle_, "open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void TForm1::SeatchBtnClick(void* /*sender*/) {
  std::string line;
  {
    const WaitCursor busy;
    line = hailstone::SearchCommand(WindowText(Edit1), WindowText(Edit2));
  }
  // Empties the memo and appends the line: the memo then holds that line
  // alone, followed by one line break.
  SetWindowTextA(Memo2, (line + "\r\n").c_str());
}

LRESULT CALLBACK TForm1::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    auto* form = static_cast<TForm1*>(create->lpCreateParams);
    form->handle_ = window;
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (!form || !form->StaticText1) return DefWindowProcA(window, message, wParam, lParam);
  LRESULT result = 0;
  if (!RunHandler(window, [&] { result = form->HandleMessage(message, wParam, lParam); })) {
    return 0;
  }
  return result;
}

LRESULT TForm1::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      // The control that has the focus gets it back when the window is
      // activated again, whatever took the focus away meanwhile.
      if (HIWORD(wParam) == EN_SETFOCUS || HIWORD(wParam) == BN_SETFOCUS) {
        focused_ = reinterpret_cast<HWND>(lParam);
      }
      if (LOWORD(wParam) == ControlWindowId(ControlId::SeatchBtn) && HIWORD(wParam) == BN_CLICKED) {
        SeatchBtnClick(this);
      }
      // Enter and Escape outside the button send IDOK and IDCANCEL: the
      // window has no default or cancel button, so they do nothing.
      return 0;

    case DM_GETDEFID:
      // The focused button takes Enter, as a dialog's would; otherwise no
      // button is the default.
      if (GetFocus() == SeatchBtn) {
        return MAKELRESULT(ControlWindowId(ControlId::SeatchBtn), DC_HASDEFID);
      }
      return 0;

    case WM_NEXTDLGCTL:
      if (LOWORD(lParam)) {
        MoveFocus(reinterpret_cast<HWND>(wParam));
      } else {
        MoveFocus(GetNextDlgTabItem(handle_, GetFocus(), wParam != 0));
      }
      return 0;

    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        if (HWND focus = GetFocus(); focus && IsChild(handle_, focus)) focused_ = focus;
      } else if (!HIWORD(wParam) && focused_) {
        SetFocus(focused_);
      }
      return 0;

    case WM_SETFOCUS:
      if (focused_) SetFocus(focused_);
      return 0;

    case WM_CTLCOLOREDIT:
      if (reinterpret_cast<HWND>(lParam) == Memo1) {
        SetBkColor(reinterpret_cast<HDC>(wParam), ToColorRef(hailstone::ui::kMemo1Color));
        return reinterpret_cast<LRESULT>(memo1Brush_);
      }
      break;

    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      SetTextColor(dc, reinterpret_cast<HWND>(lParam) == StaticText1
                           ? ToColorRef(hailstone::ui::kCreditColor)
                           : GetSysColor(COLOR_WINDOWTEXT));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }

    case WM_SETCURSOR:
      if (reinterpret_cast<HWND>(wParam) == StaticText1 && LOWORD(lParam) == HTCLIENT) {
        SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_HAND)));
        return TRUE;
      }
      break;

    case WM_SIZE:
      AlignCreditLine();
      return 0;

    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;

    case WM_NCDESTROY:
      SetWindowLongPtrA(handle_, GWLP_USERDATA, 0);
      handle_ = nullptr;
      return 0;

    default:
      break;
  }
  return DefWindowProcA(handle_, message, wParam, lParam);
}

LRESULT CALLBACK TForm1::CreditLineProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  LRESULT result = 0;
  if (!RunHandler(form->handle_,
                  [&] { result = form->HandleCreditLine(message, wParam, lParam); })) {
    return 0;
  }
  return result;
}

LRESULT TForm1::HandleCreditLine(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      creditPressed_ = true;
      SetCapture(StaticText1);
      return 0;
    case WM_LBUTTONUP:
      if (creditPressed_) {
        creditPressed_ = false;
        ReleaseCapture();
        RECT client{};
        GetClientRect(StaticText1, &client);
        const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (PtInRect(&client, at)) StaticText1Click(this);
      }
      return 0;
    case WM_CAPTURECHANGED:
      creditPressed_ = false;
      break;
    default:
      break;
  }
  return CallWindowProcA(staticProc_, StaticText1, message, wParam, lParam);
}

LRESULT CALLBACK TForm1::MemoProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  // An edit control in a dialog closes it on Escape; this window is no
  // dialog, and Escape in a memo does nothing.
  if ((message == WM_KEYDOWN || message == WM_CHAR) && wParam == VK_ESCAPE) return 0;
  return CallWindowProcA(form->editProc_, window, message, wParam, lParam);
}
