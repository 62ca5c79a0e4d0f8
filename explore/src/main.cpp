// hailstone-explore: pictures of the 3n+1 problem, in a window or as files.
#include <QApplication>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "compute.h"
#include "no_display.h"
#include "render.h"
#include "window.h"

int main(int argc, char** argv) {
  using namespace hailstone::explore;
  std::vector<std::string> args(argv + 1, argv + argc);
  CommandLine line;
  try {
    line = ParseCommandLine(args);
  } catch (const InputError& e) {
    std::fprintf(stderr, "hailstone-explore: %s\n", e.what());
    return 2;
  }
  if (line.help) {
    std::fputs(Usage().c_str(), stdout);
    return 0;
  }
  if (line.version) {
    std::printf("hailstone-explore %s\n", HAILSTONE_VERSION);
    return 0;
  }
  // A file needs no display, wherever it is made.
  if (!line.save.empty() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  std::optional<hailstone::ui::NoDisplayGuard> guard(std::in_place, argv[0]);
  QApplication app(argc, argv);
  guard.reset();
  QApplication::setApplicationName("hailstone-explore");
  QApplication::setApplicationVersion(HAILSTONE_VERSION);
  QGuiApplication::setDesktopFileName(HAILSTONE_EXPLORE_APP_ID);
  QApplication::setWindowIcon(QIcon(":/hailstone-explore/icon.svg"));
  if (!line.save.empty()) {
    try {
      RenderToFile(*line.request, QString::fromStdString(line.save), line.width, line.height);
    } catch (const InputError& e) {
      std::fprintf(stderr, "hailstone-explore: %s\n", e.what());
      return 2;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "hailstone-explore: %s\n", e.what());
      return 2;
    }
    return 0;
  }
  ExploreWindow window;
  window.show();
  // Opened bare, it shows its first view's example at once (the flight of
  // 27) rather than an empty plot.
  if (line.request) {
    window.Show(*line.request);
  } else {
    window.Draw();
  }
  return QApplication::exec();
}
