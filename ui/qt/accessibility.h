// What a screen reader learns of the window beyond Qt's defaults: the form
// is a window, not a filler, and the credit line a link that it can follow.
#pragma once

namespace hailstone::ui {

// Registers the window's accessible interfaces; once is enough, more is
// harmless.
void InstallAccessibility();

}  // namespace hailstone::ui
