// Pictures as files, without a window: PNG, SVG or PDF by the name's ending.
#pragma once

#include <QString>

#include "picture.h"

class QCustomPlot;

namespace hailstone::explore {

enum class FileKind { kPng, kSvg, kPdf };

// The kind a file's name asks for; throws InputError for any other ending.
FileKind KindOf(const QString& path);

// Writes the plot as it stands at width x height pixels; throws
// InputError (naming the file) where it cannot be written.
void SavePlot(QCustomPlot& plot, const QString& path, int width, int height);

// Sizes a fresh plot, computes the request's picture at its resolution,
// draws it and saves it. Returns the picture, for whoever checks it.
Picture RenderToFile(const Request& request, const QString& path, int width, int height);

}  // namespace hailstone::explore
