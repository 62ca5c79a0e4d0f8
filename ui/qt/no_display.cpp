/*
 * Queues Qt's messages through a handler of its own until a fatal message or the guard's end
 * settles what becomes of them. Text seen along the way decides whether a fatal message ends in
 * the short advice or goes, after the queue, to the previous handler. The handler is a plain
 * function, so it shares its state with the guard through file-level variables, which suit one
 * guard at a time.
 */
#include "no_display.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdio>
#include <cstdlib>

namespace hailstone::ui {
namespace {

// Owns copies of the strings, since a QMessageLogContext holds bare pointers that may not outlive
// the handler call.
struct HeldMessage {
  QtMsgType type;
  QByteArray file;
  int line;
  QByteArray function;
  QByteArray category;
  QString text;
};

QtMessageHandler previousHandler = nullptr;
QByteArray programPath;
QList<HeldMessage> held;
bool displayUnreachable = false;

void PassOn(const HeldMessage& message) {
  const QMessageLogContext context(message.file.constData(), message.line,
                                   message.function.constData(), message.category.constData());
  previousHandler(message.type, context, message.text);
}

void PassOnHeld() {
  for (const HeldMessage& message : held) PassOn(message);
  held.clear();
}

// A path such as /opt/bin/app gives app; a name without a slash comes back whole.
QByteArray ProgramName() {
  const qsizetype slash = programPath.lastIndexOf('/');
  return slash < 0 ? programPath : programPath.mid(slash + 1);
}

void Handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  // The platform plugins name the display they could not reach (xcb), or
  // the compositor (wayland), before the fatal error that ends the start.
  if (text.contains(QLatin1String("could not connect to display")) ||
      text.contains(QLatin1String("Failed to create wl_display"))) {
    displayUnreachable = true;
  }
  HeldMessage message{type,
                      QByteArray(context.file),
                      context.line,
                      QByteArray(context.function),
                      QByteArray(context.category),
                      text};
  if (type != QtFatalMsg) {
    held.append(message);
    return;
  }
  if (!displayUnreachable) {
    PassOnHeld();
    PassOn(message);  // Qt aborts once it returns
    return;
  }
  const QByteArray display = qgetenv("DISPLAY");
  const QByteArray why =
      display.isEmpty() ? QByteArray("DISPLAY is not set") : "cannot connect to DISPLAY=" + display;
  std::fprintf(stderr,
               "%s: no display to show the window on (%s): run it in a desktop session, or under "
               "xvfb-run (xvfb-run -a %s)\n",
               ProgramName().constData(), why.constData(), programPath.constData());
  // _Exit runs no destructors or exit handlers and need not flush streams, so the line is flushed
  // first.
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace

NoDisplayGuard::NoDisplayGuard(const char* program) {
  programPath = program ? QByteArray(program) : QByteArray("hailstone");
  previousHandler = qInstallMessageHandler(&Handler);
}

NoDisplayGuard::~NoDisplayGuard() {
  // The old handler goes back first, so that anything logged while the queue drains is not
  // appended to it.
  qInstallMessageHandler(previousHandler);
  PassOnHeld();
}

}  // namespace hailstone::ui
