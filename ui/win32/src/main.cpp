// Start-up: the window is made from its layout, shown, and the message loop
// runs until it closes.
#include <windows.h>

#include <exception>

#include "handler_guard.h"
#include "tform1.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR /*commandLine*/,
                   int showCommand) {
  try {
    TForm1 form(instance);
    Form1 = &form;
    ShowWindow(form.Handle(), showCommand);
    UpdateWindow(form.Handle());
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
      if (!form.PreTranslateMessage(message)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
      }
    }
    Form1 = nullptr;
  } catch (const std::exception& e) {
    hailstone::win32::ShowHandlerError(nullptr, e.what());
    return 1;
  }
  return 0;
}
