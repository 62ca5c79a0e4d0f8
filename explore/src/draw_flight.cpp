// A number's flight: its values against the step.
#include <qcustomplot.h>

#include <algorithm>

#include "picture.h"

namespace hailstone::explore {

namespace {

// Past this a value has no double; the flight is drawn as log2 of its values.
constexpr double kMostLog2 = 1000;

// Flights take these in turn and start again after the last: the ninth gets the first one's
// colour.
const QColor kColours[] = {QColor(31, 119, 180),  QColor(214, 39, 40),  QColor(44, 160, 44),
                           QColor(148, 103, 189), QColor(255, 127, 14), QColor(23, 190, 207),
                           QColor(140, 86, 75),   QColor(227, 119, 194)};

// A marker is a graph of its own with one point, so a search over the plot's graphs finds it like
// any other point, with the step as its key. The name must start with N and a space, because the
// property below is cut from it.
QCPGraph* AddMarker(QCustomPlot& plot, const QString& name, const QColor& colour,
                    QCPScatterStyle::ScatterShape shape, double step, double value) {
  QCPGraph* marker = plot.addGraph();
  marker->setName(name);
  marker->setObjectName("marker");
  // The flight's own legend entry names its marks.
  marker->removeFromLegend();
  marker->setLineStyle(QCPGraph::lsNone);
  marker->setScatterStyle(QCPScatterStyle(shape, colour, colour, 9));
  marker->addData(step, value);
  // From "4 peak at step 0" this takes "4", the text the flight's own graph carries as its
  // property, so either leads back to the same flight.
  marker->setProperty("n", name.section(' ', 0, 0));
  return marker;
}

// Exact where a person can read it whole, else as a power of two.
QString PeakText(const Flight& f) {
  const wide::BigInt& peak = f.values[f.peakStep];
  return peak < wide::BigInt(uint64_t{1000000000000000})
             ? QString::fromStdString(peak.str())
             : QString("about 2^%1").arg(Log2(peak), 0, 'f', 1);
}

}  // namespace

void DrawFlights(QCustomPlot& plot, const Request& request, const Flights& flights) {
  QCPAxis* x = plot.axisRect()->axis(QCPAxis::atBottom);
  QCPAxis* y = plot.axisRect()->axis(QCPAxis::atLeft);
  double highest = 0;
  // One peak past the limit turns every flight to log2, since they share one axis.
  for (const Flight& f : flights) highest = std::max(highest, Log2(f.values[f.peakStep]));
  const bool asLog2 = highest > kMostLog2;
  x->setLabel("step");
  // Tested before linear: values already turned to log2 go on a plain axis whatever the request
  // says.
  if (asLog2) {
    y->setLabel("log2 of the value");
  } else if (request.linear) {
    y->setLabel("value");
  } else {
    y->setLabel("value (log scale)");
    y->setScaleType(QCPAxis::stLogarithmic);
    y->setTicker(QSharedPointer<QCPAxisTickerLog>(new QCPAxisTickerLog));
  }
  auto shown = [&](const wide::BigInt& v) { return asLog2 ? Log2(v) : static_cast<double>(v); };
  size_t colour = 0;
  for (const Flight& f : flights) {
    const QColor c = kColours[colour++ % std::size(kColours)];
    const QString n = QString::fromStdString(f.n.str());
    const QString brief = QString::fromStdString(BriefNumber(f.n.str()));
    QCPGraph* graph = plot.addGraph();
    QString name = QString("%1: %2 steps, peak %3 at step %4")
                       .arg(brief)
                       .arg(f.values.size() - 1)
                       .arg(PeakText(f))
                       .arg(f.peakStep);
    // Step 0 is n itself, which can't be below n, so 0 is free to mean none.
    if (f.fallStep != 0) name += QString(", below N at step %1").arg(f.fallStep);
    graph->setName(name);
    graph->setObjectName("flight");
    graph->setProperty("n", n);  // which flight a hovered point belongs to
    graph->setPen(QPen(c, 1.5));
    QVector<double> steps(static_cast<int>(f.values.size()));
    QVector<double> values(steps.size());
    for (size_t i = 0; i < f.values.size(); ++i) {
      steps[static_cast<int>(i)] = static_cast<double>(i);
      values[static_cast<int>(i)] = shown(f.values[i]);
    }
    // The steps are already in rising order; true tells the graph so and saves a sort.
    graph->setData(steps, values, true);
    // Built on the whole n, not the brief form, as the marker's property must equal the flight's.
    AddMarker(plot, QString("%1 peak at step %2").arg(n).arg(f.peakStep), c,
              QCPScatterStyle::ssDisc, static_cast<double>(f.peakStep),
              shown(f.values[f.peakStep]));
    if (f.fallStep != 0) {
      AddMarker(plot, QString("%1 below itself at step %2").arg(n).arg(f.fallStep), c,
                QCPScatterStyle::ssTriangleInverted, static_cast<double>(f.fallStep),
                shown(f.values[f.fallStep]));
    }
  }
  plot.rescaleAxes();
  // Room around the flight, so the markers at its ends show whole.
  const QCPRange steps = x->range();
  x->setRange(steps.lower - 1, steps.upper + 1);
  const QCPRange values = y->range();
  if (y->scaleType() == QCPAxis::stLogarithmic) {
    // On a log axis a factor gives equal room at both ends and keeps the lower bound above 0,
    // where a subtraction might not.
    y->setRange(values.lower / 1.25, values.upper * 1.25);
  } else {
    // A share of the span: values from 1 to 101 gain 3 at each end, giving -2 to 104.
    y->setRange(values.lower - values.size() * 0.03, values.upper + values.size() * 0.03);
  }
  plot.legend->setVisible(true);
  plot.axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignBottom | Qt::AlignLeft);
}

}  // namespace hailstone::explore
