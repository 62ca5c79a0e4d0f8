#include "tform1.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScreen>
#include <QUrl>
#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

#include "accessibility.h"
#include "controls.h"
#include "hailstone/search_command.h"
#include "hailstone/ui/form.h"
#include "hailstone/ui/layout.h"
#include "layout_qt.h"
#include "window_font.h"

TForm1* Form1 = nullptr;

namespace {

using hailstone::ui::ClickableLabel;
using hailstone::ui::ControlKind;
using hailstone::ui::kControls;
using hailstone::ui::kForm;
using hailstone::ui::Scale;
using hailstone::ui::StoredControl;
using hailstone::ui::ToQColor;
using hailstone::ui::ToQFont;
using hailstone::ui::ToQRect;
using hailstone::ui::ToQString;

// The window is laid out once, for the screen it first opens on.
int ScreenPixelsPerInch() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? qRound(screen->logicalDotsPerInchY()) : kForm.pixelsPerInch;
}

QWidget* MakeControl(const StoredControl& entry, QWidget* parent, int ppi) {
  const QString text = ToQString(hailstone::ui::TextOf(entry));
  QWidget* control = nullptr;
  switch (entry.kind) {
    case ControlKind::kStaticText: {
      auto* label = new ClickableLabel(text, parent);
      label->setTextFormat(Qt::PlainText);
      label->setAlignment(Qt::AlignCenter);
      label->setCursor(Qt::PointingHandCursor);
      QPalette palette = label->palette();
      palette.setColor(QPalette::WindowText, ToQColor(hailstone::ui::kCreditColor));
      label->setPalette(palette);
      control = label;
      break;
    }
    case ControlKind::kMemo: {
      auto* memo = new QPlainTextEdit(text, parent);
      memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
      memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      memo->setTabChangesFocus(true);
      memo->moveCursor(QTextCursor::Start);
      control = memo;
      break;
    }
    case ControlKind::kLabel: {
      auto* label = new QLabel(text, parent);
      label->setTextFormat(Qt::PlainText);
      control = label;
      break;
    }
    case ControlKind::kButton: {
      auto* button = new hailstone::ui::PushButton(text, parent);
      button->setAutoDefault(false);
      button->setDefault(false);
      control = button;
      break;
    }
    case ControlKind::kEdit: {
      auto* edit = new QLineEdit(text, parent);
      edit->setMaxLength(std::numeric_limits<int>::max());
      control = edit;
      break;
    }
  }
  control->setObjectName(ToQString(entry.name));
  control->setFocusPolicy(entry.tabStop ? Qt::StrongFocus : Qt::NoFocus);
  control->setGeometry(ToQRect(entry.bounds, ppi));
  return control;
}

// Every control takes the window's font but the credit line, which has its
// own at the same size; captions then size themselves to their text.
void ApplyFont(QWidget* control, const StoredControl& entry, int pixelSize) {
  const bool credit = entry.kind == ControlKind::kStaticText;
  control->setFont(ToQFont(credit ? hailstone::ui::kCreditFont : kForm.font, pixelSize));
  if (entry.kind == ControlKind::kLabel) control->resize(control->sizeHint());
}

// The search holds the window until it returns: the pointer says so, and
// comes back however the search ends.
class WaitCursor {
 public:
  WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
  hailstone::ui::InstallAccessibility();
  const int ppi = ScreenPixelsPerInch();
  setObjectName(ToQString(kForm.name));
  setWindowTitle(ToQString(kForm.caption));

  // The window's colour is the system's colour of button faces.
  QPalette windowPalette = palette();
  windowPalette.setColor(QPalette::Window, windowPalette.color(QPalette::Button));
  setPalette(windowPalette);

  std::array<QWidget*, kControls.size()> controls{};
  for (size_t i = 0; i < kControls.size(); ++i) controls[i] = MakeControl(kControls[i], this, ppi);
  auto control = [&controls](hailstone::ui::ControlId id) {
    return controls[static_cast<size_t>(id)];
  };
  hailstone::ui::BindControls(*this, [&control](hailstone::ui::ControlId id, auto& member) {
    member = qobject_cast<std::remove_reference_t<decltype(member)>>(control(id));
  });

  // The font's size depends on how the statement fits Memo1 at this density.
  const int pixelSize = hailstone::ui::WindowFontPixelSize(*Memo1, ppi);
  setFont(ToQFont(kForm.font, pixelSize));
  for (size_t i = 0; i < kControls.size(); ++i) ApplyFont(controls[i], kControls[i], pixelSize);

  QPalette memo1Palette = Memo1->palette();
  memo1Palette.setColor(QPalette::Base, ToQColor(hailstone::ui::kMemo1Color));
  Memo1->setPalette(memo1Palette);

  // Tab order from the table: the stops by their number, the rest left out.
  const hailstone::ui::TabStopList stops = hailstone::ui::TabStops();
  for (size_t i = 1; i < stops.count; ++i) {
    setTabOrder(control(stops.ids[i - 1]), control(stops.ids[i]));
  }

  // What a screen reader reads for each field: the captions name the edit
  // fields they stand beside, the memos are named by what they hold.
  Label1->setBuddy(Edit1);
  Label2->setBuddy(Edit2);
  Memo1->setAccessibleName(ToQString(hailstone::ui::kMemo1Name));
  Memo2->setAccessibleName(ToQString(hailstone::ui::kMemo2Name));

  connect(StaticText1, &ClickableLabel::clicked, this, [this] { StaticText1Click(StaticText1); });
  connect(SeatchBtn, &QPushButton::clicked, this, [this] { SeatchBtnClick(SeatchBtn); });

  // Centred on the primary screen when first shown, its top-left corner
  // kept on the screen so a window taller than the screen can still be
  // reached and moved.
  QRect frame(QPoint(0, 0), QSize(Scale(kForm.clientWidth, ppi), Scale(kForm.clientHeight, ppi)));
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    frame.moveCenter(screen->geometry().center());
    const QRect available = screen->availableGeometry();
    frame.moveTopLeft(
        QPoint(std::max(frame.left(), available.left()), std::max(frame.top(), available.top())));
  }
  setGeometry(frame);
  AlignCreditLine();

  if (stops.count > 0) control(stops.ids[0])->setFocus();
}

void TForm1::StaticText1Click(QObject* /*sender*/) {
  QDesktopServices::openUrl(QUrl(ToQString(hailstone::ui::HomePageUrl())));
}

void TForm1::SeatchBtnClick(QObject* /*sender*/) {
  const QByteArray low = Edit1->text().toUtf8();
  const QByteArray high = Edit2->text().toUtf8();
  // The memo changes only once the search has returned its line.
  std::string line;
  {
    const WaitCursor busy;
    line = Search(std::string_view(low.constData(), static_cast<size_t>(low.size())),
                  std::string_view(high.constData(), static_cast<size_t>(high.size())));
  }
  Memo2->clear();
  Memo2->appendPlainText(QString::fromStdString(line));
}

std::string TForm1::Search(std::string_view low, std::string_view high) {
  return hailstone::SearchCommand(low, high);
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  AlignCreditLine();
}

void TForm1::AlignCreditLine() {
  const int height = StaticText1->height();
  StaticText1->setGeometry(0, this->height() - height, width(), height);
}
