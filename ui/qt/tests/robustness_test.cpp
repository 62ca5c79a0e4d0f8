// The window under input nobody means to type, and the application object
// when a handler throws: the program answers and carries on.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <stdexcept>

#include "application.h"
#include "tform1.h"

namespace {

// Closes the first error box that shows up, as a user would with its OK
// button, and keeps what it said.
class BoxCloser : public QObject {
 public:
  BoxCloser() {
    timer_.setInterval(20);
    connect(&timer_, &QTimer::timeout, this, &BoxCloser::Look);
    timer_.start();
  }

  int seen = 0;
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;

 private:
  void Look() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (box == nullptr || !box->isVisible()) continue;
      ++seen;
      title = box->windowTitle();
      text = box->text();
      icon = box->icon();
      QAbstractButton* ok = box->button(QMessageBox::Ok);
      if (ok != nullptr) {
        QTest::mouseClick(ok, Qt::LeftButton);
      } else {
        box->reject();
      }
      return;
    }
  }

  QTimer timer_;
};

}  // namespace

class RobustnessTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    form_ = new TForm1;
    Form1 = form_;
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_));
  }

  void cleanup() {
    delete form_;
    form_ = nullptr;
    Form1 = nullptr;
  }

  void MegabytePastedIntoEdit1_data();
  void MegabytePastedIntoEdit1();
  void ExceptionFromAHandlerShowsABoxAndTheLoopGoesOn();

 private:
  TForm1* form_ = nullptr;
};

void RobustnessTest::MegabytePastedIntoEdit1_data() {
  QTest::addColumn<QString>("pasted");
  QTest::addColumn<QString>("line");
  constexpr int kMegabyte = 1 << 20;
  const QString zero = QStringLiteral("Between 0 and 100 the max cycle length is 119 for N=97");
  QTest::newRow("digits") << QString(kMegabyte, QLatin1Char('9')) << zero;
  QTest::newRow("leading zeros then one")
      << QString(kMegabyte, QLatin1Char('0')) + "1"
      << QStringLiteral("Between 1 and 100 the max cycle length is 119 for N=97");
  QTest::newRow("spaces then 27") << QString(kMegabyte, QLatin1Char(' ')) + "27"
                                  << QStringLiteral(
                                         "Between 27 and 100 the max cycle length is 119 for N=97");
  QString mixed;
  for (int k = 0; mixed.size() < kMegabyte; ++k) {
    mixed += QStringLiteral("12 ab\t\u00e9\u4e2d\U0001F600-$x");
    mixed += QChar(static_cast<char16_t>(k % 32));  // control characters, NUL included
  }
  QTest::newRow("mixed text") << mixed << zero;
}

void RobustnessTest::MegabytePastedIntoEdit1() {
  QFETCH(QString, pasted);
  QFETCH(QString, line);
  QApplication::clipboard()->setText(pasted);
  form_->Edit1->selectAll();
  form_->Edit1->setFocus();
  QTest::keyClick(form_->Edit1, Qt::Key_V, Qt::ControlModifier);
  // The field keeps the whole text, unchanged.
  QCOMPARE(form_->Edit1->text().size(), pasted.size());
  QCOMPARE(form_->Edit1->text(), pasted);

  QTest::mouseClick(form_->SeatchBtn, Qt::LeftButton);
  QCOMPARE(form_->Memo2->toPlainText(), line);
  QCOMPARE(form_->Edit1->text(), pasted);  // only read, never written

  // Still up and answering.
  QVERIFY(form_->isVisible());
  form_->Edit1->setText(QStringLiteral("1"));
  QTest::mouseClick(form_->SeatchBtn, Qt::LeftButton);
  QCOMPARE(form_->Memo2->toPlainText(),
           QStringLiteral("Between 1 and 100 the max cycle length is 119 for N=97"));
}

void RobustnessTest::ExceptionFromAHandlerShowsABoxAndTheLoopGoesOn() {
  // A widget of the test's own whose handler throws, as an exhausted
  // resource would in a real one.
  QPushButton thrower(QStringLiteral("throw"));
  int thrown = 0;
  QObject::connect(&thrower, &QPushButton::clicked, [&thrown] {
    ++thrown;
    throw std::runtime_error("out of something");
  });
  thrower.show();
  QVERIFY(QTest::qWaitForWindowExposed(&thrower));

  BoxCloser closer;
  bool loopWentOn = false;
  int exitCode = -1;
  // Everything happens inside the message loop, as it would for a user:
  // the click, the box and its closing; once the handler is over, the loop
  // delivers the next event, the window's own search.
  QTimer::singleShot(0, &thrower, [&] {
    QTest::mouseClick(&thrower, Qt::LeftButton);
    QTimer::singleShot(0, form_, [&] {
      QTest::mouseClick(form_->SeatchBtn, Qt::LeftButton);
      loopWentOn = true;
      QApplication::exit(0);
    });
  });
  QTimer::singleShot(30000, [] { QApplication::exit(1); });  // never hang the run
  exitCode = QApplication::exec();

  QCOMPARE(exitCode, 0);
  QCOMPARE(thrown, 1);
  QCOMPARE(closer.seen, 1);
  QCOMPARE(closer.text, QStringLiteral("out of something"));
  QCOMPARE(closer.title, QApplication::applicationDisplayName());
  QCOMPARE(closer.icon, QMessageBox::Critical);
  QVERIFY(loopWentOn);
  QCOMPARE(form_->Memo2->toPlainText(),
           QStringLiteral("Between 1 and 100 the max cycle length is 119 for N=97"));
  QVERIFY(form_->isVisible());
}

int main(int argc, char** argv) {
  hailstone::ui::Application::PrepareScreenScaling();
  hailstone::ui::Application application(argc, argv);
  RobustnessTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "robustness_test.moc"
