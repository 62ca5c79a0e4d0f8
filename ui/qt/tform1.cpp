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
#include <vector>

#include "controls.h"
#include "hailstone/search_command.h"
#include "hailstone/ui/layout.h"
#include "layout_qt.h"

TForm1* Form1 = nullptr;

namespace {

using hailstone::ui::ClickableLabel;
using hailstone::ui::ControlKind;
using hailstone::ui::kControls;
using hailstone::ui::kForm;
using hailstone::ui::Scale;
using hailstone::ui::StoredControl;
using hailstone::ui::Text;
using hailstone::ui::ToQColor;
using hailstone::ui::ToQFont;
using hailstone::ui::ToQRect;
using hailstone::ui::ToQString;

QString TextOf(const StoredControl& entry) {
  switch (entry.textSource) {
    case Text::kProblemStatement:
      return ToQString(hailstone::ui::ProblemStatement());
    case Text::kCredit:
      return ToQString(hailstone::ui::CreditLine());
    case Text::kFixed:
      break;
  }
  return ToQString(entry.text);
}

// The window is laid out once, for the screen it first opens on.
int ScreenPixelsPerInch() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? qRound(screen->logicalDotsPerInchY()) : kForm.pixelsPerInch;
}

QWidget* MakeControl(const StoredControl& entry, QWidget* parent, int ppi) {
  const QString text = TextOf(entry);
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
      label->setFont(ToQFont(hailstone::ui::kCreditFont, ppi));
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
  if (entry.kind != ControlKind::kStaticText) control->setFont(ToQFont(kForm.font, ppi));
  control->setFocusPolicy(entry.tabStop ? Qt::StrongFocus : Qt::NoFocus);
  control->setGeometry(ToQRect(entry.bounds, ppi));
  // Captions size themselves to their text in the font this screen gives.
  if (entry.kind == ControlKind::kLabel) control->resize(control->sizeHint());
  return control;
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
  const int ppi = ScreenPixelsPerInch();
  setObjectName(ToQString(kForm.name));
  setWindowTitle(ToQString(kForm.caption));

  // The window's colour is the system's colour of button faces.
  QPalette windowPalette = palette();
  windowPalette.setColor(QPalette::Window, windowPalette.color(QPalette::Button));
  setPalette(windowPalette);
  setFont(ToQFont(kForm.font, ppi));

  std::array<QWidget*, kControls.size()> controls{};
  for (size_t i = 0; i < kControls.size(); ++i) controls[i] = MakeControl(kControls[i], this, ppi);
  auto control = [&controls](hailstone::ui::ControlId id) {
    return controls[static_cast<size_t>(id)];
  };
  using Id = hailstone::ui::ControlId;
  StaticText1 = qobject_cast<ClickableLabel*>(control(Id::StaticText1));
  Memo1 = qobject_cast<QPlainTextEdit*>(control(Id::Memo1));
  Label1 = qobject_cast<QLabel*>(control(Id::Label1));
  Label2 = qobject_cast<QLabel*>(control(Id::Label2));
  SeatchBtn = qobject_cast<QPushButton*>(control(Id::SeatchBtn));
  Edit1 = qobject_cast<QLineEdit*>(control(Id::Edit1));
  Edit2 = qobject_cast<QLineEdit*>(control(Id::Edit2));
  Memo2 = qobject_cast<QPlainTextEdit*>(control(Id::Memo2));

  QPalette memo1Palette = Memo1->palette();
  memo1Palette.setColor(QPalette::Base, ToQColor(hailstone::ui::kMemo1Color));
  Memo1->setPalette(memo1Palette);

  // Tab order from the table: the stops by their number, the rest left out.
  std::vector<const StoredControl*> byTabOrder;
  for (const StoredControl& entry : kControls) {
    if (entry.tabStop) byTabOrder.push_back(&entry);
  }
  std::stable_sort(
      byTabOrder.begin(), byTabOrder.end(),
      [](const StoredControl* a, const StoredControl* b) { return a->tabOrder < b->tabOrder; });
  for (size_t i = 1; i < byTabOrder.size(); ++i) {
    setTabOrder(control(byTabOrder[i - 1]->id), control(byTabOrder[i]->id));
  }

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

  if (!byTabOrder.empty()) control(byTabOrder.front()->id)->setFocus();
}

void TForm1::StaticText1Click(QObject* /*sender*/) {
  QDesktopServices::openUrl(QUrl(ToQString(hailstone::ui::HomePageUrl())));
}

void TForm1::SeatchBtnClick(QObject* /*sender*/) {
  const QByteArray low = Edit1->text().toUtf8();
  const QByteArray high = Edit2->text().toUtf8();
  // The memo changes only once the search has returned its line.
  const std::string line = hailstone::SearchCommand(
      std::string_view(low.constData(), static_cast<size_t>(low.size())),
      std::string_view(high.constData(), static_cast<size_t>(high.size())));
  Memo2->clear();
  Memo2->appendPlainText(QString::fromStdString(line));
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  AlignCreditLine();
}

void TForm1::AlignCreditLine() {
  const int height = StaticText1->height();
  StaticText1->setGeometry(0, this->height() - height, width(), height);
}
