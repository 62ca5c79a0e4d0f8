// Every view drawn headless for a small fixed input, checked by what the
// plot objects hold; the program's answers to bad input; the window's
// cancel and zoom.
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <numeric>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "command_line.h"
#include "render.h"
#include "window.h"

namespace hailstone::explore {
namespace {

Request Parse(std::vector<std::string> words) { return ParseRequest(words); }

// The "N VALUE" lines of one of the CLI's record modes.
std::vector<std::pair<uint64_t, std::string>> CliRecords(const char* mode, const char* lo,
                                                         const char* hi) {
  QProcess cli;
  // The command line program serves as an independent reference for the records.
  cli.start(HAILSTONE_CLI, {mode, lo, hi});
  EXPECT_TRUE(cli.waitForFinished(60000));
  std::istringstream lines(cli.readAllStandardOutput().toStdString());
  std::vector<std::pair<uint64_t, std::string>> records;
  uint64_t n = 0;
  // Values are read as text, so one too wide for 64 bits does not end the loop early.
  for (std::string value; lines >> n >> value;) records.emplace_back(n, value);
  // An empty list would let ExpectStaircase pass without comparing a single point.
  EXPECT_FALSE(records.empty()) << mode;
  return records;
}

QCPGraph* GraphNamed(QCustomPlot& plot, const QString& name) {
  for (int i = 0; i < plot.graphCount(); ++i) {
    if (plot.graph(i)->objectName() == name) return plot.graph(i);
  }
  // Callers check for null before they use the graph.
  return nullptr;
}

// A staircase's points and the CLI's records, N for N (the last point only
// carries the last step on to the range's end).
void ExpectStaircase(QCPGraph* graph, const std::vector<std::pair<uint64_t, std::string>>& cli) {
  // These assertions leave only this helper; the calling test runs on with the failure recorded.
  ASSERT_NE(graph, nullptr);
  ASSERT_GE(graph->data()->size(), static_cast<int>(cli.size()));
  for (size_t i = 0; i < cli.size(); ++i) {
    const auto point = graph->data()->at(static_cast<int>(i));
    EXPECT_EQ(point->key, static_cast<double>(cli[i].first)) << i;
    EXPECT_DOUBLE_EQ(point->value, std::stod(cli[i].second)) << i;
  }
}

// Gives each test a fresh directory and plot. Render takes the request through the whole path to a
// file, then draws the returned picture again on plot_, because the plot inside RenderToFile is
// gone once it returns.
class Rendered : public testing::Test {
 protected:
  // Renders to each kind of file, checks each starts as its kind does, and
  // leaves the plot of the last for the test to read.
  Picture Render(const Request& request) {
    Picture picture;
    for (const char* name : {"p.svg", "p.pdf", "p.png"}) {
      const QString path = dir_.filePath(name);
      picture = RenderToFile(request, path, 900, 600);
      QFile file(path);
      EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
      const QByteArray head = file.read(8);
      // The letters after "p." choose the signature: 's' for SVG, "pd" for PDF, anything else PNG.
      // The PNG one begins with the byte 0x89, and the hex escape ends there because P is no hex
      // digit.
      const char* magic = name[2] == 's'                     ? "<?xml"
                          : name[2] == 'p' && name[3] == 'd' ? "%PDF"
                                                             : "\x89PNG";
      EXPECT_TRUE(head.startsWith(magic)) << name;
    }
    // The same size as the files, so that pixel positions computed from plot_ match the layout
    // that was rendered.
    plot_.resize(900, 600);
    DrawPicture(plot_, picture);
    return picture;
  }
  QTemporaryDir dir_;
  QCustomPlot plot_;
};

TEST_F(Rendered, FlightOf27) {
  const Picture picture = Render(Parse({"flight", "27"}));
  QCPGraph* flight = GraphNamed(plot_, "flight");
  ASSERT_NE(flight, nullptr);
  bool found = false;
  const QCPRange steps = flight->getKeyRange(found);
  const QCPRange values = flight->getValueRange(found);
  EXPECT_EQ(steps.lower, 0);
  // 27 takes 111 steps to reach 1, so with step 0 the flight has 112 values, the cycle length the
  // other tests expect.
  EXPECT_EQ(steps.upper, 111);
  EXPECT_EQ(values.lower, 1);
  EXPECT_EQ(values.upper, 9232);
  // The axes hold the whole flight, with little room to spare.
  for (auto [axis, low, high] : {std::tuple{plot_.xAxis, 0.0, 111.0}, {plot_.yAxis, 1.0, 9232.0}}) {
    EXPECT_LE(axis->range().lower, low);
    EXPECT_GE(axis->range().upper, high);
    // At most half as much again: the step axis may end no later than 166.5 and the value axis no
    // higher than 13848.
    EXPECT_LE(axis->range().upper, high * 1.5);
  }
  EXPECT_EQ(plot_.yAxis->scaleType(), QCPAxis::stLogarithmic);
  // Hovering names the step and the exact value.
  EXPECT_EQ(DescribePoint(plot_, picture, flight->coordsToPixels(77, 9232)), "N=27 step 77: 9232");
  const Flight& f = std::get<Flights>(picture.data)[0];
  EXPECT_EQ(f.peakStep, 77u);
  EXPECT_EQ(f.fallStep, 96u);  // 23 is 27's first value below it
  EXPECT_EQ(f.values[f.fallStep], 23);
}

TEST_F(Rendered, FlightsPastADoubleAreDrawnAsLog2) {
  wide::BigInt big = 1;
  // 2^1500 is far past the largest double, just under 2^1024, so the values cannot be plotted as
  // they are.
  big <<= 1500;
  big += 1;
  const Picture picture = Render(Parse({"flight", "--linear", "7", big.str()}));
  ASSERT_EQ(std::get<Flights>(picture.data).size(), 2u);
  EXPECT_EQ(plot_.yAxis->scaleType(), QCPAxis::stLinear);
  EXPECT_TRUE(plot_.yAxis->label().contains("log2"));
  bool found = false;
  // Graph 0 is the flight of 7, whose lowest value is 1.
  EXPECT_NEAR(plot_.graph(0)->getValueRange(found).lower, 0, 1e-9);  // log2 of 1
}

TEST_F(Rendered, ShapeCountsAddUpToTheRange) {
  const Picture picture = Render(Parse({"shape", "1", "10000"}));
  const auto& shape = std::get<ShapeData>(picture.data);
  // Each N falls in exactly one cell, so the counts must add up to the size of the range.
  EXPECT_EQ(std::accumulate(shape.grid.counts.begin(), shape.grid.counts.end(), uint64_t{0}),
            10000u);
  EXPECT_EQ(shape.grid.rows, 262u);  // 6171's, the longest below 10^4
  QCPColorMap* map = nullptr;
  for (int i = 0; i < plot_.plottableCount(); ++i) {
    // Plottables are of mixed types; the cast picks out the colour map from among the graphs.
    if (auto* m = qobject_cast<QCPColorMap*>(plot_.plottable(i))) map = m;
  }
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(static_cast<uint32_t>(map->data()->keySize()), shape.grid.columns);
  // One row of the map for each cycle length up to the longest.
  EXPECT_EQ(map->data()->valueSize(), 262);
  EXPECT_GT(shape.grid.columns, 500u);  // about a column per pixel
  ExpectStaircase(GraphNamed(plot_, "delay records"), CliRecords("--records", "1", "10000"));
}

TEST_F(Rendered, ShapeOfAFewNShowsEachN) {
  Render(Parse({"shape", "20", "40"}));
  QCPGraph* points = GraphNamed(plot_, "points");
  ASSERT_NE(points, nullptr);
  // 20 to 40 inclusive is 21 N, so index 7 is 27.
  ASSERT_EQ(points->data()->size(), 21);
  EXPECT_EQ(points->data()->at(7)->value, 112);  // 27
}

TEST_F(Rendered, Histograms) {
  for (const bool glides : {false, true}) {
    std::vector<std::string> words = {"histogram", "1", "10000"};
    // The second pass covers the log axis along with the glides.
    if (glides) words.push_back("--glides");
    if (glides) words.push_back("--log");
    const Picture picture = Render(Parse(words));
    const Histogram& h = std::get<Histogram>(picture.data);
    // N = 1 has no glide.
    EXPECT_EQ(std::accumulate(h.counts.begin(), h.counts.end(), uint64_t{0}),
              glides ? 9999u : 10000u);
    auto* bars = qobject_cast<QCPBars*>(plot_.plottable(0));
    ASSERT_NE(bars, nullptr);
    double sum = 0;
    // Each bar's top is its count, whatever it stands on.
    for (int i = 0; i < bars->data()->size(); ++i) {
      // QCustomPlot measures a bar from its base, so the base is added back: a count of 3 over a
      // base of 0.5 would be held as 2.5.
      sum += bars->data()->at(i)->value + bars->baseValue();
    }
    EXPECT_EQ(sum, glides ? 9999 : 10000);
  }
}

TEST_F(Rendered, PeaksWithPathRecords) {
  const Picture picture = Render(Parse({"peaks", "1", "10000"}));
  const auto cli = CliRecords("--path-records", "1", "10000");
  ExpectStaircase(GraphNamed(plot_, "path records"), cli);
  const PeakGrid& grid = std::get<PeaksData>(picture.data).grid;
  EXPECT_EQ(std::accumulate(grid.counts.begin(), grid.counts.end(), uint64_t{0}), 10000u);
  // The highest peak of the range is by definition its last path record, so the grid must agree
  // with the CLI.
  EXPECT_EQ(*std::max_element(grid.highest.begin(), grid.highest.end()),
            std::stod(cli.back().second));
  // 27's peak, 9232, is in the row of floor(8 log2 9232) = 105.
  uint32_t column = 0;
  while (grid.layout.ColumnTo(column) < 27) ++column;
  // The loop above stops at the first column whose last N is at least 27, the one holding 27. Row
  // 105 spans 2^(105/8) to 2^(106/8), about 8934 to 9742, and other N of the column may share it,
  // hence at least 1.
  EXPECT_GE(grid.Count(column, 105), 1u);
}

TEST_F(Rendered, RecordsEqualTheCli) {
  const Picture picture = Render(Parse({"records", "1", "1000000"}));
  QCPGraph* delay = GraphNamed(plot_, "delay records");
  ASSERT_NE(delay, nullptr);
  // Pointing exactly at a record's own position must name it with its exact value.
  EXPECT_EQ(DescribePoint(plot_, picture, delay->coordsToPixels(27, 112)),
            "delay record N=27: cycle length 112");
  ExpectStaircase(GraphNamed(plot_, "delay records"), CliRecords("--records", "1", "1000000"));
  ExpectStaircase(GraphNamed(plot_, "path records"), CliRecords("--path-records", "1", "1000000"));
  // Asked from 2, since 1 has no glide.
  ExpectStaircase(GraphNamed(plot_, "glide records"),
                  CliRecords("--glide-records", "2", "1000000"));
  EXPECT_EQ(plot_.xAxis->scaleType(), QCPAxis::stLogarithmic);
}

// Runs the built program as a separate process, so that its real exit status and standard error
// are what is checked.
TEST(Program, BadInputGetsAWordAndStatusTwo) {
  QTemporaryDir dir;
  const QString png = dir.filePath("x.png");
  struct Case {
    QStringList args;
    const char* says;
  };
  // Each case has one thing wrong, and its text must appear in the message. 18446744073709551616
  // is 2^64, one past the highest bound; the peaks case asks for 10^11 N against a limit of 10^10.
  const Case cases[] = {
      {{"--save", png, "shape", "0", "10"}, "at least 1"},
      {{"--save", png, "shape", "1", "18446744073709551616"}, "past 18446744073709551615"},
      {{"--save", png, "shape", "9", "3"}, "LOW is above HIGH"},
      {{"--save", png, "flight", "2x7"}, "not a decimal number"},
      {{"--save", png, "flight"}, "no N"},
      {{"--save", png, "peaks", "1", "100000000000"}, "at most 10000000000 N"},
      {{"--save", png, "spiral", "1", "2"}, "unknown view"},
      {{"--save", png, "--size", "10x10", "flight", "27"}, "--size"},
      {{"--save", dir.filePath("x.bmp"), "flight", "27"}, ".png, .svg or .pdf"},
      {{"--save", dir.filePath("no/such/x.png"), "flight", "27"}, "cannot write"},
      {{"--save", png}, "needs a view"},
  };
  for (const Case& c : cases) {
    QProcess program;
    program.start(HAILSTONE_EXPLORE, c.args);
    // A program that fails to start or hangs for a minute ends the test here.
    ASSERT_TRUE(program.waitForFinished(60000));
    const QString err = program.readAllStandardError();
    EXPECT_EQ(program.exitCode(), 2) << c.args.join(' ').toStdString();
    EXPECT_TRUE(err.contains(c.says)) << err.toStdString();
  }
  // A window with no display to show it on: a line of advice, status 1.
  QProcess windowless;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // QT_QPA_PLATFORM goes as well: an inherited value such as offscreen would let the window open
  // with no display.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    environment.remove(name);
  }
  windowless.setProcessEnvironment(environment);
  windowless.start(HAILSTONE_EXPLORE, {"flight", "27"});
  ASSERT_TRUE(windowless.waitForFinished(60000));
  EXPECT_EQ(windowless.exitCode(), 1);
  EXPECT_TRUE(QString(windowless.readAllStandardError()).contains("no display"));
  QProcess good;
  good.start(HAILSTONE_EXPLORE, {"--save", png, "--size", "400x300", "flight", "27"});
  ASSERT_TRUE(good.waitForFinished(60000));
  EXPECT_EQ(good.exitCode(), 0) << good.readAllStandardError().toStdString();
  // Reading the image back proves both that a file was written and that --size reached it.
  EXPECT_EQ(QImage(png).size(), QSize(400, 300));
}

// The spy hears only what is emitted during the wait. That is enough for computations, whose Done
// is queued and runs once events are processed, but not for refused input, which emits Finished
// inside Draw.
bool WaitFor(ExploreWindow& window) {
  QSignalSpy finished(&window, &ExploreWindow::Finished);
  return finished.wait(60000);
}

TEST(Window, CancelKeepsThePreviousPicture) {
  ExploreWindow window;
  window.show();
  window.Show(Parse({"flight", "27"}));
  ASSERT_TRUE(WaitFor(window));
  ASSERT_TRUE(window.Current().has_value());
  // 10^11 N keep the worker occupied, so the cancel arrives while it is still computing.
  window.Show(Parse({"shape", "1", "100000000000"}));
  EXPECT_TRUE(window.Busy());
  window.Cancel();
  ASSERT_TRUE(WaitFor(window));
  // By the time Finished is emitted, Done has already dropped the job.
  EXPECT_FALSE(window.Busy());
  EXPECT_EQ(window.Current()->request.view, View::kFlight);
  // The plot itself is checked too, since the stored picture and what is drawn could differ.
  EXPECT_NE(GraphNamed(*window.Plot(), "flight"), nullptr);
  EXPECT_TRUE(window.Status().contains("cancelled"));
}

TEST(Window, ANewRequestReplacesARunningOne) {
  ExploreWindow window;
  window.Show(Parse({"shape", "1", "100000000000"}));
  // Start cancels the shape and joins its thread. The shape's answer is already queued but carries
  // the old number, so the first Finished heard below is the flight's.
  window.Show(Parse({"flight", "27"}));
  ASSERT_TRUE(WaitFor(window));
  EXPECT_FALSE(window.Busy());
  EXPECT_EQ(window.Current()->request.view, View::kFlight);
  // Nothing of the replaced one comes after.
  QSignalSpy more(&window, &ExploreWindow::Finished);
  EXPECT_FALSE(more.wait(300));
}

TEST(Window, BadInputIsShownAndDrawsNothing) {
  ExploreWindow window;
  window.Show(Parse({"histogram", "1", "1000"}));
  ASSERT_TRUE(WaitFor(window));
  // LOW parses and HIGH does not, so the refusal comes from the second bound.
  window.findChild<QLineEdit*>()->setText("1000 x");
  // No WaitFor here: the refusal is complete when Draw returns.
  window.Draw();
  EXPECT_FALSE(window.Busy());
  EXPECT_TRUE(window.Status().contains("not a decimal number"));
  // The earlier histogram is still the current picture.
  EXPECT_EQ(window.Current()->request.hi, 1000u);
}

TEST(Window, ZoomRecomputesTheShape) {
  ExploreWindow window;
  window.resize(1000, 700);
  window.show();
  window.Show(Parse({"shape", "1", "1000000"}));
  ASSERT_TRUE(WaitFor(window));
  // Set outside any drawing, so it counts as the user's change and starts the zoom timer; the wait
  // covers its 400 ms and the computation after it.
  window.Plot()->xAxis->setRange(5000, 9000);  // as a wheel or rubber band does
  ASSERT_TRUE(WaitFor(window));
  const auto& shape = std::get<ShapeData>(window.Current()->data);
  EXPECT_EQ(shape.grid.lo, 5000u);
  EXPECT_EQ(shape.grid.hi, 9000u);
  // Both ends belong to the range: 9000 - 5000 + 1 = 4001.
  EXPECT_EQ(std::accumulate(shape.grid.counts.begin(), shape.grid.counts.end(), uint64_t{0}),
            4001u);
  // The keyboard's zoom: + halves the view about its middle.
  QTest::keyClick(window.Plot(), Qt::Key_Plus);
  ASSERT_TRUE(WaitFor(window));
  const auto& zoomed = std::get<ShapeData>(window.Current()->data);
  EXPECT_EQ(zoomed.grid.lo, 6000u);
  EXPECT_EQ(zoomed.grid.hi, 8000u);
}

TEST(Window, EveryControlHasAName) {
  ExploreWindow window;
  // Hidden controls are found as well, so one pass covers the boxes of every view.
  for (QWidget* w : window.findChildren<QWidget*>()) {
    // What cannot take the focus is passed over, and so are labels.
    if (w->focusPolicy() == Qt::NoFocus || qobject_cast<QLabel*>(w)) continue;
    if (w->parentWidget() != &window) continue;  // parts of a control, named by it
    EXPECT_FALSE(w->accessibleName().isEmpty()) << w->metaObject()->className();
  }
}

}  // namespace
}  // namespace hailstone::explore

int main(int argc, char** argv) {
  // Must exist before any test runs, because widgets cannot be created without it.
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
