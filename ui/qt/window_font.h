// The pixel size of the window's font on a screen of a given density.
#pragma once

class QPlainTextEdit;

namespace hailstone::ui {

// The stored font's height scaled to `ppi`, made smaller one pixel at a time
// where some line of the problem statement would not stand in view in `memo`
// (Memo1, laid out for `ppi`) as every line does at the stored density. A font's line grows in
// whole pixels while the box scales in fractions of one: at 96 ppi a 14 px
// line takes 17 px, and 35 of them overflow the 570 px that 715 scale to.
int WindowFontPixelSize(const QPlainTextEdit& memo, int ppi);

}  // namespace hailstone::ui
