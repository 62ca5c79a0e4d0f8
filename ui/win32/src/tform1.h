// The program's one window on the Win32 API: the problem statement, the two
// bound fields, the search button, the result memo and the credit line,
// built from the stored layout and scaled to the screen.
#pragma once

#include <windows.h>

class TForm1 {
 public:
  // Makes the window and its controls, hidden, for the screen's density.
  explicit TForm1(HINSTANCE instance);
  ~TForm1();
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  HWND Handle() const { return handle_; }

  // Gives the dialog keys (Tab, Shift+Tab, Enter on the button) their
  // meaning; true when the message was handled so.
  bool PreTranslateMessage(MSG& message);

  // The components, in declaration order; the window owns them.
  HWND StaticText1 = nullptr;
  HWND Memo1 = nullptr;
  HWND Label1 = nullptr;
  HWND Label2 = nullptr;
  HWND SeatchBtn = nullptr;
  HWND Edit1 = nullptr;
  HWND Edit2 = nullptr;
  HWND Memo2 = nullptr;

  // Opens the home page; the window does not change.
  void StaticText1Click(void* sender);
  // Runs the search on the two fields and leaves its line alone in Memo2.
  void SeatchBtnClick(void* sender);

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK CreditLineProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK MemoProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleCreditLine(UINT message, WPARAM wParam, LPARAM lParam);
  void CreateControls(HINSTANCE instance);
  // The credit line spans the bottom edge whatever the window's size.
  void AlignCreditLine();
  void MoveFocus(HWND target);

  HWND handle_ = nullptr;
  int pixelsPerInch_ = 0;
  HFONT font_ = nullptr;
  HFONT creditFont_ = nullptr;
  HBRUSH memo1Brush_ = nullptr;
  // The control that had the focus when the window was last deactivated.
  HWND focused_ = nullptr;
  bool creditPressed_ = false;
  // The class procedures of the subclassed controls.
  WNDPROC staticProc_ = nullptr;
  WNDPROC editProc_ = nullptr;
};

// The main window, made by the start-up and alive until the program ends.
extern TForm1* Form1;
