// Child-window ids of the main window's controls, shared with the test
// driver that finds them. They start at 100, clear of IDOK and IDCANCEL,
// which the dialog keys (Enter, Escape) send to the window.
#pragma once

#include "hailstone/ui/layout.h"

namespace hailstone::win32 {

inline constexpr int kFirstControlId = 100;

constexpr int ControlWindowId(ui::ControlId id) { return kFirstControlId + static_cast<int>(id); }

// The window class: named after the form's class, as its window is.
inline constexpr const char* kFormWindowClass = "TForm1";

}  // namespace hailstone::win32
