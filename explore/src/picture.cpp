/*
 * Turns a request into computed data, puts that data on a plot, and words what lies under a given
 * pixel. ComputePicture touches no widget, and its result carries the request along with the data.
 * DrawPicture first resets the plot, then hands the data to the drawing function for its type.
 * DescribePoint reads the plot's axes and graphs against a Picture, so it has to be given the one
 * last drawn there.
 */
#include "picture.h"

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace hailstone::explore {

Picture ComputePicture(const Request& request, uint32_t columns, Control* control) {
  Picture picture;
  picture.request = request;
  const uint64_t size = request.hi - request.lo + 1;
  // No more columns than N: 800 columns over N 1 to 10 become 10, one N each. The minimum is taken
  // in 64 bits, so a size past 32 bits isn't cut short by the cast.
  const auto fit = static_cast<uint32_t>(std::min<uint64_t>(std::max(columns, 1u), size));
  switch (request.view) {
    case View::kFlight: {
      Flights flights;
      for (const wide::BigInt& n : request.ns) flights.push_back(ComputeFlight(n, control));
      picture.data = std::move(flights);
      break;
    }
    case View::kShape: {
      ShapeData shape;
      shape.grid = ComputeGrid(request.lo, request.hi, fit, control);
      shape.records = DelayRecords(request.lo, request.hi, control);
      picture.data = std::move(shape);
      break;
    }
    case View::kHistogram:
      picture.data = request.glides ? GlideHistogram(request.lo, request.hi, control)
                                    : LengthHistogram(request.lo, request.hi, control);
      break;
    case View::kPeaks: {
      PeaksData peaks;
      peaks.grid = ComputePeaks(request.lo, request.hi, fit, control);
      peaks.records = PathRecords(request.lo, request.hi, control);
      picture.data = std::move(peaks);
      break;
    }
    case View::kRecords:
      picture.data = ComputeRecords(request.lo, request.hi, control);
      break;
  }
  return picture;
}

// Brings a plot used for another view back to plain axes, then lays out what this request needs.
// It must come before the drawing functions: they set log scales over these defaults, and a
// density map looks for its colour scale in the layout.
void PreparePlot(QCustomPlot& plot, const Request& request) {
  plot.clearPlottables();
  plot.clearItems();
  QCPAxisRect* rect = plot.axisRect();
  QCPLayoutGrid* layout = plot.plotLayout();
  // The last view's title and colour scale go; the axis rect stays, and
  // with it the legend.
  for (int i = layout->elementCount() - 1; i >= 0; --i) {
    QCPLayoutElement* element = layout->elementAt(i);
    if (element != nullptr && element != rect) layout->remove(element);
  }
  // Drops the emptied rows and columns, so the axis rect is back at row 0, column 0. The row
  // inserted below then moves it to row 1, under the title.
  layout->simplify();
  for (QCPAxis* axis : rect->axes()) {
    axis->setScaleType(QCPAxis::stLinear);
    axis->setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
    axis->setLabel(QString());
    axis->setNumberFormat("gb");
    axis->setNumberPrecision(6);
  }
  rect->axis(QCPAxis::atRight)->setVisible(false);
  rect->axis(QCPAxis::atTop)->setVisible(false);
  plot.legend->setVisible(false);
  plot.legend->clearItems();
  const ViewInfo& info = Info(request.view);
  layout->insertRow(0);
  auto* title = new QCPTextElement(
      &plot, QString("%1 %2").arg(info.name, QString::fromStdString(OperandText(request, true))),
      QFont(plot.font().family(), plot.font().pointSize() + 2, QFont::Bold));
  title->setObjectName("title");
  layout->addElement(0, 0, title);
  if (request.view == View::kShape || request.view == View::kPeaks) {
    auto* scale = new QCPColorScale(&plot);
    scale->setObjectName("counts");
    scale->setLabel("N in the cell");
    scale->setDataScaleType(QCPAxis::stLogarithmic);
    scale->axis()->setTicker(QSharedPointer<QCPAxisTickerLog>(new QCPAxisTickerLog));
    // Right of the axis rect, and the very cell where DensityMap looks for the scale.
    layout->addElement(1, 1, scale);
    // The scale as tall as the data area, not the whole plot.
    auto* margins = new QCPMarginGroup(&plot);
    rect->setMarginGroup(QCP::msTop | QCP::msBottom, margins);
    scale->setMarginGroup(QCP::msTop | QCP::msBottom, margins);
  }
}

// Runs the layout steps without painting, so the axis rect's width is known before a picture is
// drawn. A title or colour scale takes room from that width, so it counts only if already in
// place.
uint32_t PlotColumns(QCustomPlot& plot) {
  plot.plotLayout()->update(QCPLayoutElement::upPreparation);
  plot.plotLayout()->update(QCPLayoutElement::upMargins);
  plot.plotLayout()->update(QCPLayoutElement::upLayout);
  return static_cast<uint32_t>(std::max(1, plot.axisRect()->width()));
}

void DrawPicture(QCustomPlot& plot, const Picture& picture) {
  PreparePlot(plot, picture.request);
  std::visit(
      [&](const auto& data) {
        using Data = std::decay_t<decltype(data)>;
        if constexpr (std::is_same_v<Data, Flights>) {
          DrawFlights(plot, picture.request, data);
        } else if constexpr (std::is_same_v<Data, ShapeData>) {
          DrawShape(plot, data);
        } else if constexpr (std::is_same_v<Data, Histogram>) {
          DrawHistogram(plot, picture.request, data);
        } else if constexpr (std::is_same_v<Data, PeaksData>) {
          DrawPeaks(plot, data);
        } else {
          DrawRecords(plot, picture.request, data);
        }
      },
      picture.data);
  plot.replot();
}

namespace {

// The column of a grid whose N hold the key.
std::optional<uint32_t> ColumnAt(const wide::CycleGrid& grid, double key) {
  const double lo = static_cast<double>(grid.lo);
  const double hi = static_cast<double>(grid.hi);
  // Half an N of slack each side, as keys round to the nearest: for lo 10, 9.6 counts as 10 and
  // 9.4 is outside.
  if (key < lo - 0.5 || key > hi + 0.5) return std::nullopt;
  // Doubles this large are past every 64-bit N but the last few.
  if (key >= 18446744073709549568.0) return grid.columns - 1;
  const auto n = static_cast<uint64_t>(std::max(std::round(key), lo));
  // Above 2^53 lo and hi may round when made doubles, so n is clamped again in whole numbers.
  return grid.ColumnOf(std::clamp(n, grid.lo, grid.hi));
}

// The graph point nearest to the pixel, within a few pixels' reach.
struct Nearest {
  QCPGraph* graph = nullptr;
  int index = -1;
};

// Measures in pixels, so the reach is the same on linear and log axes. With nothing in reach the
// graph stays null.
Nearest NearestPoint(QCustomPlot& plot, const QPointF& pixel) {
  constexpr double kReach = 12;
  Nearest best;
  // Starting at the reach refuses points 12 pixels off or more; after that only a strictly nearer
  // one wins, so on a tie the graph added first keeps it.
  double bestDistance = kReach;
  for (int g = 0; g < plot.graphCount(); ++g) {
    QCPGraph* graph = plot.graph(g);
    const auto& data = *graph->data();
    for (int i = 0; i < data.size(); ++i) {
      const auto at = data.at(i);
      // Through the graph's own axes, as path records may stand on the right one.
      const QPointF p = graph->coordsToPixels(at->key, at->value);
      const double d = std::hypot(p.x() - pixel.x(), p.y() - pixel.y());
      if (d < bestDistance) {
        bestDistance = d;
        best = {graph, i};
      }
    }
  }
  return best;
}

}  // namespace

// An empty string means there is nothing to tell. A record point within reach goes before the cell
// under the pixel.
QString DescribePoint(QCustomPlot& plot, const Picture& picture, const QPointF& pixel) {
  QCPAxisRect* rect = plot.axisRect();
  if (!rect->rect().contains(pixel.toPoint())) return {};
  const double key = rect->axis(QCPAxis::atBottom)->pixelToCoord(pixel.x());
  const double value = rect->axis(QCPAxis::atLeft)->pixelToCoord(pixel.y());
  const Nearest near = NearestPoint(plot, pixel);
  if (const auto* flights = std::get_if<Flights>(&picture.data)) {
    if (near.graph == nullptr) return {};
    // The step comes from the key, not the index: a marker's only point has index 0, but its key
    // is the step it marks.
    const auto step = static_cast<size_t>(std::llround(near.graph->data()->at(near.index)->key));
    for (const Flight& f : *flights) {
      if (near.graph->property("n").toString() == QString::fromStdString(f.n.str()) &&
          step < f.values.size()) {
        return QString("N=%1 step %2: %3")
            .arg(QString::fromStdString(f.n.str()))
            .arg(step)
            .arg(QString::fromStdString(f.values[step].str()));
      }
    }
    return {};
  }
  if (const auto* shape = std::get_if<ShapeData>(&picture.data)) {
    // The staircase may end in an extra point with no record behind it: after 5 records its index
    // is 5, which fails this test and leaves the cell to be described.
    if (near.graph != nullptr && near.graph->objectName() == "delay records" &&
        near.index < static_cast<int>(shape->records.size())) {
      const wide::Record& r = shape->records[static_cast<size_t>(near.index)];
      return QString("delay record N=%1: cycle length %2").arg(r.n).arg(r.length);
    }
    const wide::CycleGrid& grid = shape->grid;
    const auto c = ColumnAt(grid, key);
    if (!c) return {};
    // Rows are centred on whole lengths, so 111.6 reads as 112.
    const auto length = static_cast<uint32_t>(std::max(1.0, std::round(value)));
    return QString("N %1..%2, cycle length %3: %4 N")
        .arg(grid.ColumnFrom(*c))
        .arg(grid.ColumnTo(*c))
        .arg(length)
        .arg(grid.Count(*c, length));
  }
  if (const auto* peaks = std::get_if<PeaksData>(&picture.data)) {
    if (near.graph != nullptr && near.graph->objectName() == "path records" &&
        near.index < static_cast<int>(peaks->records.size())) {
      const wide::PathRecord& r = peaks->records[static_cast<size_t>(near.index)];
      return QString("path record N=%1: peak %2")
          .arg(r.n)
          .arg(QString::fromStdString(r.peak.str()));
    }
    const PeakGrid& grid = peaks->grid;
    const auto c = ColumnAt(grid.layout, key);
    // A value under 1 has a negative log2, which can't become an unsigned row.
    if (!c || value < 1) return {};
    // The cast drops the fraction: 9232 has a log2 of about 13.17, times 8 is about 105.4, so row
    // 105, from 2^13.125 to 2^13.25.
    const auto row = static_cast<uint32_t>(std::log2(value) * PeakGrid::kBinsPerBit);
    return QString("N %1..%2: %3 N peak at 2^%4..2^%5; the highest, %6, at N=%7")
        .arg(grid.layout.ColumnFrom(*c))
        .arg(grid.layout.ColumnTo(*c))
        .arg(grid.Count(*c, row))
        .arg(static_cast<double>(row) / PeakGrid::kBinsPerBit)
        .arg(static_cast<double>(row + 1) / PeakGrid::kBinsPerBit)
        .arg(grid.highest[*c], 0, 'g', 17)
        .arg(grid.at[*c]);
  }
  if (const auto* histogram = std::get_if<Histogram>(&picture.data)) {
    const auto at = std::llround(key);
    // Checked before the subtraction, which is unsigned and would wrap.
    if (at < static_cast<long long>(histogram->first)) return {};
    const auto i = static_cast<size_t>(at) - histogram->first;
    if (i >= histogram->counts.size()) return {};
    return QString("%1 %2: %3 N")
        .arg(picture.request.glides ? "glide" : "cycle length")
        .arg(at)
        .arg(histogram->counts[i]);
  }
  // The other types have returned by now, so the get below finds RecordSets. This view has no
  // cells to fall back on.
  if (near.graph == nullptr) return {};
  const int i = near.index;
  const auto& sets = std::get<RecordSets>(picture.data);
  const auto at = static_cast<size_t>(i);
  // The bound keeps out the point that carries a staircase on to the range's end.
  if (near.graph->objectName() == "delay records" && at < sets.delay.size()) {
    return QString("delay record N=%1: cycle length %2")
        .arg(sets.delay[at].n)
        .arg(sets.delay[at].length);
  }
  if (near.graph->objectName() == "path records" && at < sets.path.size()) {
    return QString("path record N=%1: peak %2")
        .arg(sets.path[at].n)
        .arg(QString::fromStdString(sets.path[at].peak.str()));
  }
  if (near.graph->objectName() == "glide records" && at < sets.glide.size()) {
    return QString("glide record N=%1: glide %2").arg(sets.glide[at].n).arg(sets.glide[at].glide);
  }
  return {};
}

}  // namespace hailstone::explore
