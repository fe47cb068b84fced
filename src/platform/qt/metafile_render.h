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

// The SVG a converter made, rewritten so that it draws from itself alone:
// pictures, links and styles that reach outside it (a file, a pipe, the
// network) are dropped, text that looked like markup is written as text, and
// scripts, declarations and entities go. Empty when it is not well-formed SVG.
QByteArray SanitizeSvg(const QByteArray& svg);

// Draws an SVG document at its own size, the larger side at most `maxSide`
// pixels, after SanitizeSvg; a null image when it cannot be drawn.
QImage RenderSvg(const QByteArray& svg, int maxSide = 2048);

}  // namespace kvelta
