// A number's flight: its values against the step.
#include <qcustomplot.h>

#include <algorithm>

#include "picture.h"

namespace hailstone::explore {

namespace {

// Past this a value has no double; the flight is drawn as log2 of its values.
constexpr double kMostLog2 = 1000;

const QColor kColours[] = {QColor(31, 119, 180),  QColor(214, 39, 40),  QColor(44, 160, 44),
                           QColor(148, 103, 189), QColor(255, 127, 14), QColor(23, 190, 207),
                           QColor(140, 86, 75),   QColor(227, 119, 194)};

QCPGraph* AddMarker(QCustomPlot& plot, const QString& name, const QColor& colour,
                    QCPScatterStyle::ScatterShape shape, double step, double value) {
  QCPGraph* marker = plot.addGraph();
  marker->setName(name);
  marker->setObjectName("marker");
  marker->setLineStyle(QCPGraph::lsNone);
  marker->setScatterStyle(QCPScatterStyle(shape, colour, colour, 9));
  marker->addData(step, value);
  return marker;
}

}  // namespace

void DrawFlights(QCustomPlot& plot, const Request& request, const Flights& flights) {
  QCPAxis* x = plot.axisRect()->axis(QCPAxis::atBottom);
  QCPAxis* y = plot.axisRect()->axis(QCPAxis::atLeft);
  double highest = 0;
  for (const Flight& f : flights) highest = std::max(highest, Log2(f.values[f.peakStep]));
  const bool asLog2 = highest > kMostLog2;
  x->setLabel("step");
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
    QCPGraph* graph = plot.addGraph();
    graph->setName(QString("%1 (%2 steps)").arg(n).arg(f.values.size() - 1));
    graph->setObjectName("flight");
    graph->setPen(QPen(c, 1.5));
    QVector<double> steps(static_cast<int>(f.values.size()));
    QVector<double> values(steps.size());
    for (size_t i = 0; i < f.values.size(); ++i) {
      steps[static_cast<int>(i)] = static_cast<double>(i);
      values[static_cast<int>(i)] = shown(f.values[i]);
    }
    graph->setData(steps, values, true);
    const QString peak = f.values[f.peakStep] < wide::BigInt(uint64_t{1000000000000000})
                             ? QString::fromStdString(f.values[f.peakStep].str())
                             : QString("2^%1").arg(Log2(f.values[f.peakStep]), 0, 'f', 1);
    AddMarker(plot, QString("%1 peak %2 at step %3").arg(n, peak).arg(f.peakStep), c,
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
    y->setRange(values.lower / 1.25, values.upper * 1.25);
  } else {
    y->setRange(values.lower - values.size() * 0.03, values.upper + values.size() * 0.03);
  }
  plot.legend->setVisible(true);
  plot.axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);
}

}  // namespace hailstone::explore
