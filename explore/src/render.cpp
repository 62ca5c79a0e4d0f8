/*
 * Renders a request into a picture file through a plot that is never shown. RenderToFile lays the
 * plot out, measures its data area, computes at that width, draws, and passes the plot to
 * SavePlot. KindOf picks the writer by the name's suffix, and a refused name or failed write
 * leaves as InputError.
 */
#include "render.h"

#include <qcustomplot.h>

#include <QFileInfo>
#include <QSvgGenerator>

namespace hailstone::explore {

FileKind KindOf(const QString& path) {
  // Only what follows the last dot counts, in any case: "a.b.PNG" is a PNG, and a name with no dot
  // is refused.
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == "png") return FileKind::kPng;
  if (suffix == "svg") return FileKind::kSvg;
  if (suffix == "pdf") return FileKind::kPdf;
  throw InputError("the file's name must end in .png, .svg or .pdf: '" + path.toStdString() + "'");
}

void SavePlot(QCustomPlot& plot, const QString& path, int width, int height) {
  bool saved = false;
  switch (KindOf(path)) {
    case FileKind::kPng:
      saved = plot.savePng(path, width, height);
      break;
    case FileKind::kPdf:
      saved = plot.savePdf(path, width, height);
      break;
    case FileKind::kSvg: {
      QSvgGenerator svg;
      svg.setFileName(path);
      svg.setSize(QSize(width, height));
      svg.setViewBox(QRect(0, 0, width, height));
      svg.setTitle(plot.objectName());
      QCPPainter painter;
      saved = painter.begin(&svg);
      if (saved) {
        plot.toPainter(&painter, width, height);
        // The painter must end before the size check below, since that is what completes the file.
        saved = painter.end();
      }
      // The generator says nothing when it cannot open its file.
      saved = saved && QFileInfo(path).size() > 0;
      break;
    }
  }
  if (!saved) throw InputError("cannot write '" + path.toStdString() + "'");
}

Picture RenderToFile(const Request& request, const QString& path, int width, int height) {
  KindOf(path);  // a bad name is refused before any work
  QCustomPlot plot;
  plot.setObjectName(
      QString("%1 %2").arg(Info(request.view).name, QString::fromStdString(OperandText(request))));
  plot.resize(width, height);
  PreparePlot(plot, request);
  const Picture picture = ComputePicture(request, PlotColumns(plot));
  DrawPicture(plot, picture);
  SavePlot(plot, path, width, height);
  return picture;
}

}  // namespace hailstone::explore
