#include "window_font.h"

#include <QFont>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSize>
#include <QString>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>

#include "hailstone/ui/layout.h"
#include "layout_qt.h"

namespace hailstone::ui {
namespace {

// Whether every line of `text` in `font` stands in view in a memo like
// `memo`, scrolled to the top, whose box is `box` pixels inside its frame:
// each line wrapped as the memo wraps it, below the document's top margin.
// (The bottom margin may fall outside, as it does at 72 ppi.)
bool ShowsWhole(const QPlainTextEdit& memo, const QString& text, const QFont& font, QSize box) {
  const qreal margin = memo.document()->documentMargin();
  const qreal lineWidth = box.width() - memo.verticalScrollBar()->sizeHint().width() - 2 * margin;
  QTextOption option = memo.document()->defaultTextOption();
  option.setWrapMode(memo.wordWrapMode());
  qreal height = margin;
  for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
    QTextLayout layout(paragraph, font);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLeadingIncluded(true);
      line.setLineWidth(lineWidth);
      height += line.height();
    }
    layout.endLayout();
  }
  return height <= box.height();
}

QSize BoxAt(const QPlainTextEdit& memo, int ppi) {
  const int frame = 2 * memo.frameWidth();
  const Rect& stored = Control(ControlId::Memo1).bounds;
  return {Scale(stored.width, ppi) - frame, Scale(stored.height, ppi) - frame};
}

}  // namespace

int WindowFontPixelSize(const QPlainTextEdit& memo, int ppi) {
  const int scaled = Scale(kForm.font.pixelHeight, ppi);
  if (ppi == kForm.pixelsPerInch) return scaled;
  const QString statement = ToQString(ProblemStatement());
  // Where even the stored density cuts the statement off (some other face),
  // there is nothing to match.
  if (!ShowsWhole(memo, statement, ToQFont(kForm.font, kForm.font.pixelHeight),
                  BoxAt(memo, kForm.pixelsPerInch))) {
    return scaled;
  }
  const QSize box = BoxAt(memo, ppi);
  for (int size = scaled; size > 1; --size) {
    if (ShowsWhole(memo, statement, ToQFont(kForm.font, size), box)) return size;
  }
  return scaled;
}

}  // namespace hailstone::ui
