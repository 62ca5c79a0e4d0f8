/*
 * Turns raw mouse and key events into clicks, accepting those it handles and leaving the rest to
 * the Qt base class.
 */
#include "controls.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace hailstone::ui {

void ClickableLabel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    pressed_ = true;
    event->accept();
    return;
  }
  QLabel::mousePressEvent(event);
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && pressed_) {
    // Cleared even when the release lands outside, so an abandoned press cannot pair with a later
    // release.
    pressed_ = false;
    event->accept();
    if (rect().contains(event->position().toPoint())) emit clicked();
    return;
  }
  QLabel::mouseReleaseEvent(event);
}

void PushButton::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // Keypad Enter carries KeypadModifier, so that bit is masked out; Ctrl+Enter still goes to the
  // base class.
  if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    // A held key would queue searches behind the running one.
    if (!event->isAutoRepeat()) click();
    event->accept();
    return;
  }
  QPushButton::keyPressEvent(event);
}

}  // namespace hailstone::ui
