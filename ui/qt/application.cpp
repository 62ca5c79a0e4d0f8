#include "application.h"

#include <QGuiApplication>
#include <QIcon>
#include <QMessageBox>
#include <cstdio>
#include <exception>

namespace hailstone::ui {

void Application::PrepareScreenScaling() {
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  // No application name of our own: boxes and the task bar take the
  // executable's, which is what QCoreApplication defaults to.
  setWindowIcon(QIcon(QStringLiteral(":/hailstone/hailstone-32.png")));
}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    Report(QString::fromLocal8Bit(error.what()));
  } catch (...) {
    Report(QStringLiteral("An unexpected error occurred."));
  }
  return false;
}

void Application::Report(const QString& message) {
  // The box runs a loop of its own; should that fail the same way, say so
  // on the console rather than stacking boxes without end.
  if (reporting_) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(applicationName()), qPrintable(message));
    return;
  }
  reporting_ = true;
  try {
    ReportException(message);
  } catch (...) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(applicationName()), qPrintable(message));
  }
  reporting_ = false;
}

void Application::ReportException(const QString& message) {
  QMessageBox::critical(nullptr, applicationDisplayName(), message);
}

}  // namespace hailstone::ui
