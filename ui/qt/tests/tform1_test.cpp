// The window as its user meets it: layout and fonts at the screen's density,
// the start state, the search button, the keyboard, the credit line and
// resizing, and what a screen reader is told. Run on an offscreen screen of
// a known density (see the JSON files beside this one); HAILSTONE_TEST_PPI
// names that density.
#include "tform1.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QDesktopServices>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QUrl>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "application.h"
#include "controls.h"
#include "hailstone/ui/layout.h"
#include "layout_qt.h"

namespace {

using hailstone::ui::ControlKind;
using hailstone::ui::kControls;
using hailstone::ui::kForm;
using hailstone::ui::Scale;
using hailstone::ui::StoredControl;
using hailstone::ui::ToQRect;
using hailstone::ui::ToQString;

// Stands in for the system's handler of web addresses.
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  QList<QUrl> opened;

 public slots:
  void Open(const QUrl& url) { opened.append(url); }
};

// Everything a user could see change in the window.
struct Snapshot {
  QRect window;
  std::map<QString, QRect> geometry;
  std::map<QString, QString> text;
  QWidget* focus = nullptr;
  int memo1Cursor = 0;

  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

Snapshot Take(const TForm1& form) {
  Snapshot s;
  s.window = form.geometry();
  for (const StoredControl& entry : kControls) {
    const auto* w = form.findChild<QWidget*>(ToQString(entry.name));
    s.geometry[w->objectName()] = w->geometry();
  }
  s.text["Memo1"] = form.Memo1->toPlainText();
  s.text["Memo2"] = form.Memo2->toPlainText();
  s.text["Edit1"] = form.Edit1->text();
  s.text["Edit2"] = form.Edit2->text();
  s.text["title"] = form.windowTitle();
  s.focus = QApplication::focusWidget();
  s.memo1Cursor = form.Memo1->textCursor().position();
  return s;
}

}  // namespace

// The window with its search watched: the pointer each search runs under,
// and a search that fails, as an exhausted resource would make it.
class WatchedForm : public TForm1 {
 public:
  bool fail = false;
  std::vector<Qt::CursorShape> seen;  // Qt::CustomCursor: none set

 protected:
  std::string Search(std::string_view low, std::string_view high) override {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    seen.push_back(cursor != nullptr ? cursor->shape() : Qt::CustomCursor);
    if (fail) throw std::runtime_error("out of something");
    return TForm1::Search(low, high);
  }
};

class TForm1Test : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void WindowSettings();
  void GeometryFollowsTheTable();
  void StoredFiguresAtThisDensity();
  void Fonts();
  void StatementFillsMemo1AsAtTheStoredDensity();
  void ControlSettings();
  void StartState();
  void ButtonLeavesTheLineAlone_data();
  void ButtonLeavesTheLineAlone();
  void SecondPressLeavesOneLine();
  void WaitCursorWhileTheSearchRuns();
  void TabOrder();
  void Keys();
  void CreditLineOpensOneUrl();
  void ResizingMovesOnlyTheCreditLine();
  void ScreenReaderNamesAndRoles();
  void ScreenReaderFollowsTheCreditLine();

 private:
  int ppi_ = 0;
  std::unique_ptr<TForm1> form_;
};

void TForm1Test::initTestCase() {
  const int screenPpi = qEnvironmentVariableIntValue("HAILSTONE_TEST_PPI");
  QVERIFY2(screenPpi > 0, "HAILSTONE_TEST_PPI names the density of the test screen");
  // Whole device-pixel ratios: 96 and 120 ppi lay the window out as they
  // are, 144 (1.5 rounded up) and 192 at ratio 2, for 72 and 96 ppi.
  const QScreen* screen = QGuiApplication::primaryScreen();
  const qreal ratio = qMax(1, qRound(screenPpi / 96.0));
  QCOMPARE(screen->devicePixelRatio(), ratio);
  ppi_ = qRound(screen->logicalDotsPerInchY());
  QCOMPARE(ppi_ * ratio, qreal(screenPpi));
}

void TForm1Test::init() {
  form_ = std::make_unique<TForm1>();
  Form1 = form_.get();
  form_->show();
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
}

void TForm1Test::cleanup() {
  Form1 = nullptr;
  form_.reset();
}

void TForm1Test::WindowSettings() {
  TForm1& form = *form_;
  QCOMPARE(form.metaObject()->className(), "TForm1");
  QCOMPARE(form.objectName(), QString("Form1"));
  QCOMPARE(form.windowTitle(), QString("3n+1 Problem"));
  QVERIFY(form.isWindow());
  QCOMPARE(form.size(), QSize(Scale(kForm.clientWidth, ppi_), Scale(kForm.clientHeight, ppi_)));
  // Centred on the primary screen (to the pixel that odd sizes allow).
  const QPoint offset = form.geometry().center() - form.screen()->geometry().center();
  QVERIFY2(qAbs(offset.x()) <= 1 && qAbs(offset.y()) <= 1, "window is centred");
  // Resizable: no fixed size.
  QCOMPARE(form.minimumSize(), QSize(0, 0));
  QCOMPARE(form.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
  // The window's colour is the system's button face.
  QCOMPARE(form.palette().color(QPalette::Window), QApplication::palette().color(QPalette::Button));
  // The application's 32 x 32 icon marks the window.
  QVERIFY(QApplication::windowIcon().availableSizes().contains(QSize(32, 32)));
  QCOMPARE(form.windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
}

void TForm1Test::GeometryFollowsTheTable() {
  for (const StoredControl& entry : kControls) {
    const auto* w = form_->findChild<QWidget*>(ToQString(entry.name));
    QVERIFY2(w, entry.name.data());
    QCOMPARE(w->parentWidget(), form_.get());
    QRect stored = ToQRect(entry.bounds, ppi_);
    if (entry.kind == ControlKind::kStaticText) {
      // Along the bottom edge, where rounding the stored top and height
      // apart can land a pixel off it (at 72 ppi).
      stored.moveBottom(form_->height() - 1);
    }
    if (entry.kind == ControlKind::kLabel) {
      // Captions size themselves to their text; where they stand is stored.
      QCOMPARE(w->pos(), stored.topLeft());
      QCOMPARE(w->size(), w->sizeHint());
    } else {
      QCOMPARE(w->geometry(), stored);
    }
  }
}

void TForm1Test::StoredFiguresAtThisDensity() {
  // The table's own figures at 120 ppi, and worked out by hand at 96.
  struct Expected {
    QSize client;
    QRect edit1;
    QRect memo2;
    QRect credit;
  };
  const std::map<int, Expected> expected{
      {120, {{853, 759}, {640, 40, 121, 27}, {536, 168, 305, 457}, {0, 736, 853, 23}}},
      {96, {{682, 607}, {512, 32, 97, 22}, {429, 134, 244, 366}, {0, 589, 682, 18}}},
  };
  const auto it = expected.find(ppi_);
  if (it == expected.end()) QSKIP("no hand-worked figures for this density");
  QCOMPARE(form_->size(), it->second.client);
  QCOMPARE(form_->Edit1->geometry(), it->second.edit1);
  QCOMPARE(form_->Memo2->geometry(), it->second.memo2);
  QCOMPARE(form_->StaticText1->geometry(), it->second.credit);
}

void TForm1Test::Fonts() {
  // One size for every control, the stored one at the stored density and
  // never more than the stored one scaled elsewhere.
  const int pixelSize = form_->Memo1->font().pixelSize();
  if (ppi_ == kForm.pixelsPerInch) QCOMPARE(pixelSize, kForm.font.pixelHeight);
  QVERIFY(pixelSize > 0 && pixelSize <= Scale(kForm.font.pixelHeight, ppi_));
  for (const StoredControl& entry : kControls) {
    const auto* w = form_->findChild<QWidget*>(ToQString(entry.name));
    const QFont& font = w->font();
    const bool credit = entry.kind == ControlKind::kStaticText;
    QCOMPARE(font.family(), QString("Arial"));
    QCOMPARE(font.pixelSize(), pixelSize);
    QCOMPARE(font.bold(), credit);
    QCOMPARE(font.underline(), credit);
    // Arial itself or its metric-compatible stand-in, not some fallback.
    const QString face = QFontInfo(font).family();
    QVERIFY2(face == "Arial" || face == "Liberation Sans", qPrintable(face));
  }
  // At the stored density the font's line is the stored text height, so
  // the captions come out as tall as stored.
  if (ppi_ == kForm.pixelsPerInch) {
    QCOMPARE(QFontMetrics(form_->Edit1->font()).height(), kForm.textHeight);
    QCOMPARE(form_->Label1->height(), Control(hailstone::ui::ControlId::Label1).bounds.height);
  }
  QCOMPARE(form_->StaticText1->palette().color(QPalette::WindowText), QColor(0, 0, 255));
}

namespace {

// How many of the memo's lines, wrapped as it wraps them, stand wholly in
// its view, and how many there are.
std::pair<int, int> LinesInView(const QPlainTextEdit& memo) {
  int inView = 0;
  int lines = 0;
  const QRect view = memo.viewport()->rect();
  for (QTextBlock block = memo.document()->begin(); block.isValid(); block = block.next()) {
    const QTextLayout* layout = block.layout();
    for (int i = 0; i < layout->lineCount(); ++i, ++lines) {
      QTextCursor cursor(block);
      cursor.setPosition(block.position() + layout->lineAt(i).textStart());
      const QRect line = memo.cursorRect(cursor);
      if (view.contains(line.topLeft()) && view.contains(line.bottomLeft())) ++inView;
    }
  }
  return {inView, lines};
}

}  // namespace

void TForm1Test::StatementFillsMemo1AsAtTheStoredDensity() {
  // As at 120 ppi: each of the 35 lines is one line of the memo, and every
  // one of them stands in view when the window opens.
  QPlainTextEdit& memo = *form_->Memo1;
  const auto [inView, lines] = LinesInView(memo);
  QCOMPARE(lines, 35);
  QCOMPARE(inView, 35);
  if (ppi_ == kForm.pixelsPerInch) QCOMPARE(memo.verticalScrollBar()->maximum(), 0);

  // And no smaller than it must be: a pixel more would hide the last line
  // (unless the size is already the stored one scaled).
  const int pixelSize = memo.font().pixelSize();
  if (pixelSize == Scale(kForm.font.pixelHeight, ppi_)) return;
  QFont larger = memo.font();
  larger.setPixelSize(pixelSize + 1);
  memo.setFont(larger);
  QTRY_VERIFY(LinesInView(memo).first < 35);
}

void TForm1Test::ControlSettings() {
  TForm1& form = *form_;
  QVERIFY(qobject_cast<hailstone::ui::ClickableLabel*>(form.StaticText1));
  QCOMPARE(form.StaticText1->alignment(), Qt::AlignCenter);
  QCOMPARE(form.StaticText1->cursor().shape(), Qt::PointingHandCursor);
  QCOMPARE(form.StaticText1->focusPolicy(), Qt::NoFocus);
  for (QLabel* label : {form.Label1, form.Label2, static_cast<QLabel*>(form.StaticText1)}) {
    // Captions are shown as they are, never read as markup.
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(label->focusPolicy(), Qt::NoFocus);
  }

  for (QPlainTextEdit* memo : {form.Memo1, form.Memo2}) {
    QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QVERIFY(memo->tabChangesFocus());
    QVERIFY(!memo->isReadOnly());
  }
  QCOMPARE(form.Memo1->palette().color(QPalette::Base), QColor(255, 255, 200));
  QCOMPARE(form.Memo2->palette().color(QPalette::Base),
           QApplication::palette().color(QPalette::Base));

  QVERIFY(!form.SeatchBtn->isDefault());
  QVERIFY(!form.SeatchBtn->autoDefault());
  for (QLineEdit* edit : {form.Edit1, form.Edit2}) {
    QVERIFY(!edit->isReadOnly());
    QCOMPARE(edit->maxLength(), std::numeric_limits<int>::max());
  }
}

void TForm1Test::StartState() {
  TForm1& form = *form_;
  QCOMPARE(form.Memo1->toPlainText(), ToQString(hailstone::ui::ProblemStatement()));
  QCOMPARE(form.Memo1->blockCount(), 35);
  QCOMPARE(form.Edit1->text(), QString("1"));
  QCOMPARE(form.Edit2->text(), QString("100"));
  QCOMPARE(form.Memo2->toPlainText(), QString());
  QCOMPARE(form.Label1->text(), QString("Low N Value"));
  QCOMPARE(form.Label2->text(), QString("High N Value"));
  QCOMPARE(form.SeatchBtn->text(), QString("Find max cycle length in this range"));
  QCOMPARE(form.StaticText1->text(), ToQString(hailstone::ui::CreditLine()));
  QVERIFY(form.StaticText1->text().contains("the hailstone authors"));
  QCOMPARE(QApplication::focusWidget(), form.Memo1);
  QCOMPARE(form.Memo1->textCursor().position(), 0);
  QVERIFY(!form.Memo1->textCursor().hasSelection());
}

void TForm1Test::ButtonLeavesTheLineAlone_data() {
  QTest::addColumn<QString>("low");
  QTest::addColumn<QString>("high");
  QTest::addColumn<QString>("memo2Before");
  QTest::addColumn<QString>("line");
  const QString oneToHundred = "the max cycle length is 119 for N=97";
  QTest::newRow("start") << "1"
                         << "100"
                         << ""
                         << "Between 1 and 100 " + oneToHundred;
  QTest::newRow("reversed, typed text replaced") << "100"
                                                 << "1"
                                                 << "typed by hand\nover two lines"
                                                 << "Between 100 and 1 " + oneToHundred;
  QTest::newRow("hex and leading blanks") << "$64"
                                          << "  1"
                                          << ""
                                          << "Between 100 and 1 " + oneToHundred;
  QTest::newRow("letters count as 0") << "abc"
                                      << "10"
                                      << ""
                                      << "Between 0 and 10 the max cycle length is 20 for N=9";
  QTest::newRow("trailing blank counts as 0")
      << "10 "
      << "10"
      << ""
      << "Between 0 and 10 the max cycle length is 20 for N=9";
  QTest::newRow("empty and non-ASCII digits count as 0")
      << "" << QString::fromUtf8("\xef\xbc\x91\xef\xbc\x90") << "old"
      << "Between 0 and 0 the max cycle length is 1 for N=0";
}

void TForm1Test::ButtonLeavesTheLineAlone() {
  QFETCH(QString, low);
  QFETCH(QString, high);
  QFETCH(QString, memo2Before);
  QFETCH(QString, line);
  TForm1& form = *form_;
  form.Edit1->setText(low);
  form.Edit2->setText(high);
  form.Memo2->setPlainText(memo2Before);
  const QString statement = form.Memo1->toPlainText();

  QTest::mouseClick(form.SeatchBtn, Qt::LeftButton);

  QCOMPARE(form.Memo2->toPlainText(), line);
  QCOMPARE(form.Memo2->blockCount(), 1);
  // The fields are read, never written; the statement is never touched.
  QCOMPARE(form.Edit1->text(), low);
  QCOMPARE(form.Edit2->text(), high);
  QCOMPARE(form.Memo1->toPlainText(), statement);
}

void TForm1Test::SecondPressLeavesOneLine() {
  QTest::mouseClick(form_->SeatchBtn, Qt::LeftButton);
  QTest::mouseClick(form_->SeatchBtn, Qt::LeftButton);
  QCOMPARE(form_->Memo2->toPlainText(),
           QString("Between 1 and 100 the max cycle length is 119 for N=97"));
  QCOMPARE(form_->Memo2->blockCount(), 1);
}

void TForm1Test::WaitCursorWhileTheSearchRuns() {
  WatchedForm form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QCOMPARE(QGuiApplication::overrideCursor(), nullptr);

  QTest::mouseClick(form.SeatchBtn, Qt::LeftButton);
  QCOMPARE(form.seen, std::vector<Qt::CursorShape>{Qt::WaitCursor});
  QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
  QCOMPARE(form.Memo2->toPlainText(),
           QString("Between 1 and 100 the max cycle length is 119 for N=97"));

  // A search that throws leaves the pointer as it found it, and the memo too.
  form.fail = true;
  form.Memo2->setPlainText("before");
  QVERIFY_THROWS_EXCEPTION(std::runtime_error, form.SeatchBtnClick(form.SeatchBtn));
  QCOMPARE(form.seen.size(), size_t{2});
  QCOMPARE(form.seen.back(), Qt::WaitCursor);
  QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
  QCOMPARE(form.Memo2->toPlainText(), QString("before"));
}

void TForm1Test::TabOrder() {
  TForm1& form = *form_;
  const QList<QWidget*> order{form.Memo1, form.SeatchBtn, form.Edit1, form.Edit2, form.Memo2};
  const QString statement = form.Memo1->toPlainText();
  QCOMPARE(QApplication::focusWidget(), order.front());
  for (qsizetype i = 1; i <= order.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), order[i % order.size()]);
  }
  for (qsizetype i = order.size() - 1; i >= 0; --i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), order[i]);
  }
  // Tab in a memo moved the focus on and typed nothing.
  QCOMPARE(form.Memo1->toPlainText(), statement);
  QCOMPARE(form.Memo2->toPlainText(), QString());
}

void TForm1Test::Keys() {
  TForm1& form = *form_;
  const QString line = "Between 1 and 100 the max cycle length is 119 for N=97";

  // No default button: Enter in either field runs no search.
  for (QLineEdit* edit : {form.Edit1, form.Edit2}) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(form.Memo2->toPlainText(), QString());
    QCOMPARE(QApplication::focusWidget(), edit);
  }

  // Enter in a memo starts a new line.
  form.Memo2->setFocus();
  QTest::keyClick(form.Memo2, Qt::Key_Return);
  QCOMPARE(form.Memo2->blockCount(), 2);

  // Enter, keypad Enter and Space on the focused button each run it once.
  const std::pair<Qt::Key, Qt::KeyboardModifiers> presses[] = {
      {Qt::Key_Return, Qt::NoModifier},
      {Qt::Key_Enter, Qt::KeypadModifier},
      {Qt::Key_Space, Qt::NoModifier},
  };
  for (const auto& [key, modifiers] : presses) {
    form.Memo2->setPlainText("before");
    form.SeatchBtn->setFocus();
    QTest::keyClick(form.SeatchBtn, key, modifiers);
    QCOMPARE(form.Memo2->toPlainText(), line);
    QCOMPARE(QApplication::focusWidget(), form.SeatchBtn);
  }
}

void TForm1Test::CreditLineOpensOneUrl() {
  UrlCatcher catcher;
  QDesktopServices::setUrlHandler("https", &catcher, "Open");
  QDesktopServices::setUrlHandler("http", &catcher, "Open");
  auto restore = qScopeGuard([] {
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("http");
  });
  QLabel* credit = form_->StaticText1;
  const Snapshot before = Take(*form_);

  // A press that is released elsewhere, or another button, is no click.
  QTest::mousePress(credit, Qt::LeftButton);
  QTest::mouseRelease(credit, Qt::LeftButton, {}, QPoint(-10, -10));
  QTest::mouseClick(credit, Qt::RightButton);
  QVERIFY(catcher.opened.isEmpty());

  QTest::mouseClick(credit, Qt::LeftButton);
  QCOMPARE(catcher.opened, QList<QUrl>{QUrl(ToQString(hailstone::ui::HomePageUrl()))});
  QCOMPARE(catcher.opened.front().scheme(), QString("https"));
  QVERIFY(Take(*form_) == before);
}

void TForm1Test::ResizingMovesOnlyTheCreditLine() {
  const Snapshot before = Take(*form_);
  const int creditHeight = form_->StaticText1->height();
  for (const QSize size : {QSize(1200, 1000), QSize(300, 200), QSize(900, 40)}) {
    form_->resize(size);
    QTRY_COMPARE(form_->size(), size);
    QCOMPARE(form_->StaticText1->geometry(),
             QRect(0, size.height() - creditHeight, size.width(), creditHeight));
    Snapshot after = Take(*form_);
    after.geometry["StaticText1"] = before.geometry.at("StaticText1");
    after.window = before.window;
    QVERIFY(after == before);
  }
}

namespace {

QAccessibleInterface* Accessible(QObject* object) {
  return QAccessible::queryAccessibleInterface(object);
}

}  // namespace

void TForm1Test::ScreenReaderNamesAndRoles() {
  TForm1& form = *form_;
  const Snapshot before = Take(form);
  struct Expected {
    QObject* object;
    QAccessible::Role role;
    QString name;
  };
  const Expected expected[] = {
      {&form, QAccessible::Window, "3n+1 Problem"},
      {form.Memo1, QAccessible::EditableText, "Problem statement"},
      {form.Label1, QAccessible::StaticText, "Low N Value"},
      {form.Label2, QAccessible::StaticText, "High N Value"},
      {form.SeatchBtn, QAccessible::Button, "Find max cycle length in this range"},
      {form.Edit1, QAccessible::EditableText, "Low N Value"},
      {form.Edit2, QAccessible::EditableText, "High N Value"},
      {form.Memo2, QAccessible::EditableText, "Result"},
      {form.StaticText1, QAccessible::Link, ToQString(hailstone::ui::CreditLine())},
  };
  for (const Expected& e : expected) {
    QAccessibleInterface* iface = Accessible(e.object);
    QVERIFY2(iface && iface->isValid(), qPrintable(e.object->objectName()));
    QCOMPARE(iface->role(), e.role);
    QCOMPARE(iface->text(QAccessible::Name), e.name);
  }
  // Each field is labelled by its caption, as a relation the reader can
  // follow both ways.
  for (const auto& [label, edit] : {std::pair<QObject*, QObject*>{form.Label1, form.Edit1},
                                    std::pair<QObject*, QObject*>{form.Label2, form.Edit2}}) {
    const auto relations = Accessible(edit)->relations(QAccessible::Label);
    QCOMPARE(relations.size(), 1);
    QCOMPARE(relations.front().first, Accessible(label));
  }
  // The credit line is a link, not a tab stop; the window looks as it did.
  QVERIFY(Accessible(form.StaticText1)->state().linked);
  QVERIFY(!Accessible(form.StaticText1)->state().focusable);
  QCOMPARE(form.StaticText1->focusPolicy(), Qt::NoFocus);
  QCOMPARE(form.Label1->text(), QString("Low N Value"));
  QVERIFY(Take(form) == before);
}

void TForm1Test::ScreenReaderFollowsTheCreditLine() {
  UrlCatcher catcher;
  QDesktopServices::setUrlHandler("https", &catcher, "Open");
  auto restore = qScopeGuard([] { QDesktopServices::unsetUrlHandler("https"); });
  const Snapshot before = Take(*form_);
  QAccessibleActionInterface* actions = Accessible(form_->StaticText1)->actionInterface();
  QVERIFY(actions);
  QCOMPARE(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
  actions->doAction(QAccessibleActionInterface::pressAction());
  QCOMPARE(catcher.opened, QList<QUrl>{QUrl(ToQString(hailstone::ui::HomePageUrl()))});
  QVERIFY(Take(*form_) == before);
}

int main(int argc, char** argv) {
  hailstone::ui::Application::PrepareScreenScaling();
  hailstone::ui::Application application(argc, argv);
  TForm1Test test;
  return QTest::qExec(&test, argc, argv);
}

#include "tform1_test.moc"
