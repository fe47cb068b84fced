#include "platform/qt/metafile_render.h"

#include <QPainter>
#include <QSvgRenderer>
#include <cstdlib>
#include <memory>

extern "C" {
#include <libwmf/api.h>
#include <libwmf/svg.h>
}
#include <emf2svg.h>

#include "platform/c_locale.h"

namespace kvelta {

namespace {

// Metafiles are measured in the screen's 96 dots per inch.
constexpr double kDotsPerInch = 96.0;

struct TWmfApiDeleter {
    void operator()(wmfAPI* api) const { wmf_api_destroy(api); }
};

}  // namespace

QByteArray WmfToSvg(const QByteArray& wmf) {
    if (wmf.isEmpty()) return {};
    // The converter prints the SVG's coordinates with printf: under a locale
    // with a decimal comma they would not be numbers, and the picture blank.
    const TCLocaleScope cNumbers;
    wmfAPI_Options options{};
    options.function = wmf_svg_function;
    // Errors come back as codes; the library is not to print to the terminal.
    const unsigned long flags =
        WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    wmfAPI* raw = nullptr;
    if (wmf_api_create(&raw, flags, &options) != wmf_E_None) {
        if (raw) wmf_api_destroy(raw);
        return {};
    }
    std::unique_ptr<wmfAPI, TWmfApiDeleter> api(raw);

    // The reader only reads, but its interface takes a writable buffer.
    QByteArray input = wmf;
    if (wmf_mem_open(api.get(), reinterpret_cast<unsigned char*>(input.data()),
                     static_cast<long>(input.size())) != wmf_E_None)
        return {};
    wmfD_Rect bbox{};
    if (wmf_scan(api.get(), 0, &bbox) != wmf_E_None) return {};

    unsigned int width = 0;
    unsigned int height = 0;
    if (wmf_display_size(api.get(), &width, &height, kDotsPerInch, kDotsPerInch) != wmf_E_None ||
        width == 0 || height == 0)
        return {};

    wmf_svg_t* device = WMF_SVG_GetData(api.get());
    device->out = wmf_stream_create(api.get(), nullptr);
    if (!device->out) return {};
    static char description[] = "kvelta";
    device->Description = description;
    device->bbox = bbox;
    device->width = width;
    device->height = height;
    device->flags |= WMF_SVG_INLINE_IMAGES;

    const wmf_error_t played = wmf_play(api.get(), 0, &bbox);
    char* text = nullptr;
    unsigned long length = 0;
    wmf_stream_destroy(api.get(), device->out, &text, &length);
    device->out = nullptr;
    QByteArray svg;
    if (played == wmf_E_None && text) svg = QByteArray(text, static_cast<qsizetype>(length));
    if (text) wmf_free(api.get(), text);
    return svg;
}

QByteArray EmfToSvg(const QByteArray& emf) {
    if (emf.isEmpty()) return {};
    // As for WMF: the SVG's numbers are printed in the thread's locale.
    const TCLocaleScope cNumbers;
    static char noNamespace[] = "";
    generatorOptions options{};
    options.nameSpace = noNamespace;
    options.verbose = false;
    options.emfplus = true;
    options.svgDelimiter = true;
    options.imgWidth = 0;  // the metafile's own size
    options.imgHeight = 0;

    QByteArray input = emf;
    char* text = nullptr;
    size_t length = 0;
    const int converted =
        emf2svg(input.data(), static_cast<size_t>(input.size()), &text, &length, &options);
    QByteArray svg;
    if (converted && text) svg = QByteArray(text, static_cast<qsizetype>(length));
    std::free(text);
    return svg;
}

QImage RenderSvg(const QByteArray& svg, int maxSide) {
    if (svg.isEmpty()) return {};
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) return {};
    QSizeF size = renderer.defaultSize();
    if (size.isEmpty()) size = renderer.viewBoxF().size();
    if (size.isEmpty()) return {};
    if (size.width() > maxSide || size.height() > maxSide)
        size.scale(maxSide, maxSide, Qt::KeepAspectRatio);
    const QSize pixels(qMax(1, qRound(size.width())), qMax(1, qRound(size.height())));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // A metafile draws on white paper.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    painter.end();
    return image;
}

}  // namespace kvelta
