// The pictures of a range of N: its shape, histogram, peaks and records.
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "picture.h"

namespace hailstone::explore {

namespace {

QCPAxis* Bottom(QCustomPlot& plot) { return plot.axisRect()->axis(QCPAxis::atBottom); }
QCPAxis* Left(QCustomPlot& plot) { return plot.axisRect()->axis(QCPAxis::atLeft); }

void LogAxis(QCPAxis* axis) {
  axis->setScaleType(QCPAxis::stLogarithmic);
  axis->setTicker(QSharedPointer<QCPAxisTickerLog>(new QCPAxisTickerLog));
}

// A record staircase: one point per record, so the graph's points and the
// records share their index; the last step runs on to the range's end.
QCPGraph* Staircase(QCustomPlot& plot, QCPAxis* value, const QString& name, const QColor& colour,
                    const QVector<double>& keys, const QVector<double>& values, double end) {
  QCPGraph* graph = plot.addGraph(Bottom(plot), value);
  graph->setName(name);
  graph->setObjectName(name);
  graph->setLineStyle(QCPGraph::lsStepLeft);
  graph->setPen(QPen(colour, 1.5));
  graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, colour, 5));
  graph->setData(keys, values, true);
  if (!keys.isEmpty() && end > keys.back()) {
    graph->addData(end, values.back());
  }
  return graph;
}

// A grid of counts as a colour map, its cells columns of N across: the
// counts on a log colour scale, empty cells left clear so the bands stand
// out. valueLow and valueHigh are the first and last rows' centres.
QCPColorMap* DensityMap(QCustomPlot& plot, const wide::CycleGrid& layout, uint32_t rows,
                        double valueLow, double valueHigh,
                        const std::function<uint64_t(uint32_t, uint32_t)>& count) {
  auto* map = new QCPColorMap(Bottom(plot), Left(plot));
  map->setObjectName("density");
  map->data()->setSize(static_cast<int>(layout.columns), static_cast<int>(rows));
  auto centre = [&](uint32_t c) {
    return (static_cast<double>(layout.ColumnFrom(c)) + static_cast<double>(layout.ColumnTo(c))) /
           2;
  };
  map->data()->setRange(QCPRange(centre(0), centre(layout.columns - 1)),
                        QCPRange(valueLow, valueHigh));
  uint64_t most = 1;
  for (uint32_t c = 0; c < layout.columns; ++c) {
    for (uint32_t row = 0; row < rows; ++row) {
      const uint64_t n = count(c, row);
      most = std::max(most, n);
      map->data()->setCell(
          static_cast<int>(c), static_cast<int>(row),
          n == 0 ? std::numeric_limits<double>::quiet_NaN() : static_cast<double>(n));
    }
  }
  // Light for few N, dark for many, as a scatter of points looks.
  QCPColorGradient gradient;
  gradient.setColorStopAt(0, QColor(200, 215, 240));
  gradient.setColorStopAt(0.35, QColor(90, 130, 200));
  gradient.setColorStopAt(0.7, QColor(30, 50, 130));
  gradient.setColorStopAt(1, QColor(10, 10, 40));
  gradient.setNanHandling(QCPColorGradient::nhTransparent);
  map->setInterpolate(false);
  map->removeFromLegend();
  // A map on a scale takes the scale's gradient and data scale.
  auto* scale = qobject_cast<QCPColorScale*>(plot.plotLayout()->element(1, 1));
  if (scale != nullptr) map->setColorScale(scale);
  map->setGradient(gradient);
  map->setDataScaleType(QCPAxis::stLogarithmic);
  if (scale != nullptr) LogAxis(scale->axis());
  map->setDataRange(QCPRange(1, std::max<double>(static_cast<double>(most), 10)));
  return map;
}

const QColor kDelay(214, 39, 40);
const QColor kPath(31, 119, 180);
const QColor kGlide(44, 160, 44);

}  // namespace

void DrawShape(QCustomPlot& plot, const ShapeData& shape) {
  const wide::CycleGrid& grid = shape.grid;
  QCPAxis* x = Bottom(plot);
  QCPAxis* y = Left(plot);
  x->setLabel("N");
  y->setLabel("cycle length");
  const double lo = static_cast<double>(grid.lo);
  const double hi = static_cast<double>(grid.hi);
  if (grid.hi - grid.lo + 1 == grid.columns) {
    // One N a column: the N themselves, as points.
    QCPGraph* points = plot.addGraph();
    points->setName("cycle length of each N");
    points->setObjectName("points");
    points->setLineStyle(QCPGraph::lsNone);
    points->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, QColor(60, 60, 60), 4));
    for (uint32_t c = 0; c < grid.columns; ++c) {
      for (uint32_t length = 1; length <= grid.rows; ++length) {
        if (grid.Count(c, length) != 0)
          points->addData(static_cast<double>(grid.ColumnFrom(c)), length);
      }
    }
  } else {
    DensityMap(plot, grid, grid.rows, 1, std::max<double>(grid.rows, 2),
               [&](uint32_t c, uint32_t row) { return grid.Count(c, row + 1); });
  }
  QVector<double> keys, values;
  for (const wide::Record& r : shape.records) {
    keys.push_back(static_cast<double>(r.n));
    values.push_back(r.length);
  }
  plot.legend->setVisible(true);
  Staircase(plot, y, "delay records", kDelay, keys, values, hi);
  x->setRange(lo, std::max(hi, lo + 1));
  // Room above the longest, so its record step shows.
  y->setRange(0.5, grid.rows * 1.04 + 0.5);
}

void DrawHistogram(QCustomPlot& plot, const Request& request, const Histogram& histogram) {
  QCPAxis* x = Bottom(plot);
  QCPAxis* y = Left(plot);
  x->setLabel(request.glides ? "glide (steps to a value below N)" : "cycle length");
  y->setLabel(request.logCounts ? "N (log scale)" : "N");
  if (request.logCounts) LogAxis(y);
  auto* bars = new QCPBars(x, y);
  bars->setObjectName("histogram");
  bars->setName(request.glides ? "glides" : "cycle lengths");
  bars->setWidth(1);
  bars->setPen(Qt::NoPen);
  bars->setBrush(QColor(31, 119, 180));
  // A log axis has no 0: bars stand on 0.5 there, and a bar's value is its
  // height above its base.
  const double base = request.logCounts ? 0.5 : 0;
  bars->setBaseValue(base);
  uint64_t most = 1;
  for (size_t i = 0; i < histogram.counts.size(); ++i) {
    if (histogram.counts[i] == 0) continue;
    bars->addData(static_cast<double>(histogram.first + i),
                  static_cast<double>(histogram.counts[i]) - base);
    most = std::max(most, histogram.counts[i]);
  }
  x->setRange(
      static_cast<double>(histogram.first) - 0.5,
      static_cast<double>(histogram.first + std::max<size_t>(histogram.counts.size(), 1)) - 0.5);
  if (request.logCounts) {
    y->setRange(0.5, static_cast<double>(most) * 1.5);
  } else {
    y->setRange(0, static_cast<double>(most) * 1.05);
  }
}

void DrawPeaks(QCustomPlot& plot, const PeaksData& peaks) {
  const PeakGrid& grid = peaks.grid;
  QCPAxis* x = Bottom(plot);
  QCPAxis* y = Left(plot);
  x->setLabel("N");
  y->setLabel("highest value reached (log scale)");
  LogAxis(y);
  // Rows are even steps of log2, so on a log axis they are even in pixels.
  auto rowValue = [](double row) { return std::exp2((row + 0.5) / PeakGrid::kBinsPerBit); };
  const uint32_t rows = std::max(grid.rows, 2u);
  DensityMap(plot, grid.layout, rows, rowValue(0), rowValue(rows - 1),
             [&](uint32_t c, uint32_t row) { return grid.Count(c, row); });
  QVector<double> keys, values;
  for (const wide::PathRecord& r : peaks.records) {
    keys.push_back(static_cast<double>(r.n));
    values.push_back(static_cast<double>(r.peak));  // a 64-bit N's peak is far inside a double
  }
  plot.legend->setVisible(true);
  plot.axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignBottom | Qt::AlignRight);
  // Orange, to stand out on the blue map.
  Staircase(plot, y, "path records", QColor(230, 120, 0), keys, values,
            static_cast<double>(grid.layout.hi));
  x->setRange(
      static_cast<double>(grid.layout.lo),
      std::max(static_cast<double>(grid.layout.hi), static_cast<double>(grid.layout.lo) + 1));
  y->setRange(1, std::exp2(static_cast<double>(rows) / PeakGrid::kBinsPerBit + 2));
}

void DrawRecords(QCustomPlot& plot, const Request& request, const RecordSets& sets) {
  QCPAxis* x = Bottom(plot);
  QCPAxis* steps = Left(plot);
  QCPAxis* peak = plot.axisRect()->axis(QCPAxis::atRight);
  x->setLabel("N (log scale)");
  steps->setLabel("cycle length, glide (log scale)");
  peak->setLabel("peak (log scale)");
  peak->setVisible(true);
  for (QCPAxis* axis : {x, steps, peak}) LogAxis(axis);
  QVector<double> keys, values;
  // Each staircase runs on to the range's end: no record after the last.
  const double end = static_cast<double>(request.hi);
  for (const wide::Record& r : sets.delay) {
    keys.push_back(static_cast<double>(r.n));
    values.push_back(r.length);
  }
  Staircase(plot, steps, "delay records", kDelay, keys, values, end);
  keys.clear();
  values.clear();
  for (const wide::GlideRecord& r : sets.glide) {
    keys.push_back(static_cast<double>(r.n));
    values.push_back(static_cast<double>(r.glide));
  }
  Staircase(plot, steps, "glide records", kGlide, keys, values, end);
  keys.clear();
  values.clear();
  for (const wide::PathRecord& r : sets.path) {
    keys.push_back(static_cast<double>(r.n));
    values.push_back(static_cast<double>(r.peak));  // a 64-bit N's peak is far inside a double
  }
  Staircase(plot, peak, "path records", kPath, keys, values, end);
  plot.legend->setVisible(true);
  plot.axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);
  plot.rescaleAxes();
  // Log axes need room at both ends, and a range of one N has none.
  for (QCPAxis* axis : {x, steps, peak}) {
    const QCPRange r = axis->range();
    axis->setRange(std::max(r.lower / 1.3, 0.7), std::max(r.upper * 1.3, 2.0));
  }
}

}  // namespace hailstone::explore
