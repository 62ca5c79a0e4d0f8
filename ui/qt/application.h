// The application object: what the program's start-up makes first and runs
// last. It carries the program's icon and keeps the message loop alive when
// an event handler lets an exception escape.
#pragma once

#include <QApplication>
#include <QString>

namespace hailstone::ui {

class Application : public QApplication {
 public:
  // Call before the object is made: the window lays itself out from the
  // screen's logical density, and whole device-pixel ratios keep that
  // density exact (a 120 ppi screen gets ratio 1 and 120 ppi, not 1.25 and
  // 96), so text stays crisp and the stored numbers hold as they are.
  static void PrepareScreenScaling();

  Application(int& argc, char** argv);

  // Delivers the event; an exception that escapes the receiver's handler is
  // reported and the loop carries on, the event counting as not handled.
  bool notify(QObject* receiver, QEvent* event) override;

 protected:
  // Shows the message in an error box titled with the application's name.
  virtual void ReportException(const QString& message);

 private:
  void Report(const QString& message);

  bool reporting_ = false;
};

}  // namespace hailstone::ui
