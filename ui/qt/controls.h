// The two controls whose behaviour Qt's own widgets lack.
#pragma once

#include <QLabel>
#include <QPushButton>

class QKeyEvent;
class QMouseEvent;

namespace hailstone::ui {

// A caption that reports a click: the left button pressed over it and
// released over it.
class ClickableLabel : public QLabel {
  Q_OBJECT

 public:
  using QLabel::QLabel;

 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool pressed_ = false;
};

// A push button that Enter clicks as well as Space while it has the focus,
// without being the window's default button: Enter elsewhere does nothing.
class PushButton : public QPushButton {
  Q_OBJECT

 public:
  using QPushButton::QPushButton;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace hailstone::ui
