// One picture: what a request computes, and how it is drawn on a plot.
// Computing runs on any thread; drawing only on the plot's.
#pragma once

#include <QPointF>
#include <QString>
#include <cstdint>
#include <variant>
#include <vector>

#include "compute.h"
#include "request.h"

class QCustomPlot;

namespace hailstone::explore {

struct ShapeData {
  wide::CycleGrid grid;
  std::vector<wide::Record> records;
};
struct PeaksData {
  PeakGrid grid;
  std::vector<wide::PathRecord> records;
};
using Flights = std::vector<Flight>;

struct Picture {
  Request request;
  std::variant<Flights, ShapeData, Histogram, PeaksData, RecordSets> data;
};

// columns: how many columns of N the range views split the range into; the
// plot's width in pixels, so each pixel column is one column of N.
Picture ComputePicture(const Request& request, uint32_t columns, Control* control = nullptr);

// Lays the plot out for the request's view (axes, colour scale, legend) so
// that its data area's width can be read before anything is computed.
void PreparePlot(QCustomPlot& plot, const Request& request);
// The data area's width in pixels at the plot's present size.
uint32_t PlotColumns(QCustomPlot& plot);

// Clears the plot and draws the picture on it (PreparePlot included).
void DrawPicture(QCustomPlot& plot, const Picture& picture);

// What lies under a point of the plot, in words: step and exact value,
// N and cycle length, a record's N and value. Empty where nothing is near.
QString DescribePoint(QCustomPlot& plot, const Picture& picture, const QPointF& pixel);

// Each view's drawing, in a file of its own.
void DrawFlights(QCustomPlot& plot, const Request& request, const Flights& flights);
void DrawShape(QCustomPlot& plot, const ShapeData& shape);
void DrawHistogram(QCustomPlot& plot, const Request& request, const Histogram& histogram);
void DrawPeaks(QCustomPlot& plot, const PeaksData& peaks);
void DrawRecords(QCustomPlot& plot, const Request& request, const RecordSets& sets);

}  // namespace hailstone::explore
