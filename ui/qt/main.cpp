// Start-up: the application object, the main window, the message loop.
// The program takes no arguments of its own (Qt's own are left to Qt).
#include <QGuiApplication>
#include <memory>

#include "application.h"
#include "no_display.h"
#include "tform1.h"

int main(int argc, char** argv) {
  hailstone::ui::Application::PrepareScreenScaling();
  auto noDisplay = std::make_unique<hailstone::ui::NoDisplayGuard>(argv[0]);
  hailstone::ui::Application application(argc, argv);
  noDisplay.reset();
  // Lets a Wayland desktop find the launcher entry and its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral(HAILSTONE_APP_ID));
  TForm1 form;
  Form1 = &form;
  form.show();
  const int status = application.exec();
  Form1 = nullptr;
  return status;
}
