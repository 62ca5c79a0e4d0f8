// The layout table's values as Qt types, scaled to a screen's density.
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <string_view>

#include "hailstone/ui/layout.h"

namespace hailstone::ui {

inline QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline QColor ToQColor(Rgb rgb) { return QColor(rgb.red, rgb.green, rgb.blue); }

inline QRect ToQRect(const Rect& r, int ppi) {
  return QRect(Scale(r.left, ppi), Scale(r.top, ppi), Scale(r.width, ppi), Scale(r.height, ppi));
}

// The stored font at a pixel size of the screen's (see WindowFontPixelSize).
inline QFont ToQFont(const StoredFont& stored, int pixelSize) {
  QFont font(ToQString(stored.family));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixelSize);
  font.setBold(stored.bold);
  font.setUnderline(stored.underline);
  return font;
}

}  // namespace hailstone::ui
