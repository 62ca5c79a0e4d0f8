// The program's one window: the problem statement, the two bound fields,
// the search button, the result memo and the credit line, built from the
// stored layout and scaled to the screen.
#pragma once

#include <QWidget>
#include <string>
#include <string_view>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QResizeEvent;

namespace hailstone::ui {
class ClickableLabel;
}

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);

  // The components, in declaration order; the window owns them.
  hailstone::ui::ClickableLabel* StaticText1 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QPushButton* SeatchBtn = nullptr;
  QLineEdit* Edit1 = nullptr;
  QLineEdit* Edit2 = nullptr;
  QPlainTextEdit* Memo2 = nullptr;

  // Opens the home page; the window does not change.
  void StaticText1Click(QObject* sender);
  // Runs the search on the two fields and leaves its line alone in Memo2,
  // with the wait cursor shown while it runs.
  void SeatchBtnClick(QObject* sender);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // The search command on the two bound texts; apart so that a test can see
  // what the window shows while it runs, and make it fail.
  virtual std::string Search(std::string_view low, std::string_view high);

 private:
  // The credit line spans the bottom edge whatever the window's size.
  void AlignCreditLine();
};

// The main window, made by the start-up and alive until the program ends.
extern TForm1* Form1;
