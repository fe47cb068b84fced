#pragma once
// Windows metafiles (.wmf) and enhanced metafiles (.emf) as pictures: the
// Debian-maintained converters (libwmf, libemf2svg) turn them into SVG, which
// Qt SVG draws. Nothing here parses a metafile by hand.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace kvelta {

// The SVG drawing of a metafile; an empty array when the converter refuses it.
QByteArray WmfToSvg(const QByteArray& wmf);
QByteArray EmfToSvg(const QByteArray& emf);

// Draws an SVG document at its own size, the larger side at most `maxSide`
// pixels; a null image when it cannot be drawn.
QImage RenderSvg(const QByteArray& svg, int maxSide = 2048);

}  // namespace kvelta
