#include "platform/qt/metafile_render.h"

#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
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

// Whether an attribute names something outside the drawing: a link
// (href, xlink:href) that is not to a part of the same document or to data
// held in it, or a url() that is not "#id".
bool ReachesOut(const QXmlStreamAttribute& attribute) {
    const QString value = attribute.value().toString().trimmed();
    if (attribute.name() == u"href")
        return !value.startsWith(u'#') &&
               !value.startsWith(QStringLiteral("data:image/"), Qt::CaseInsensitive);
    qsizetype at = 0;
    while ((at = value.indexOf(QStringLiteral("url("), at, Qt::CaseInsensitive)) >= 0) {
        at += 4;
        while (at < value.size() && (value[at] == u' ' || value[at] == u'\'' || value[at] == u'"'))
            ++at;
        if (at >= value.size() || value[at] != u'#') return true;
    }
    return false;
}

}  // namespace

QByteArray SanitizeSvg(const QByteArray& svg) {
    // Elements that run code, embed other documents or carry styles (whose
    // rules could name files) have no place in a converted metafile.
    static const QStringList dropped = {QStringLiteral("script"), QStringLiteral("foreignObject"),
                                        QStringLiteral("style"),  QStringLiteral("iframe"),
                                        QStringLiteral("audio"),  QStringLiteral("video")};
    QXmlStreamReader reader(svg);
    QByteArray out;
    QXmlStreamWriter writer(&out);
    int skipDepth = 0;  // inside a dropped element
    bool root = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (skipDepth > 0) {
                ++skipDepth;
                continue;
            }
            const QXmlStreamAttributes attributes = reader.attributes();
            const bool external = std::any_of(attributes.begin(), attributes.end(), ReachesOut);
            const QString name = reader.name().toString();
            // A picture or reference to anything outside is dropped whole;
            // elsewhere only the reaching attribute goes.
            if (dropped.contains(name) ||
                (external && (name == u"image" || name == u"use" || name == u"a"))) {
                skipDepth = 1;
                continue;
            }
            if (!root) {
                if (name != u"svg") return {};
                root = true;
            }
            // Names and namespace declarations as the converter wrote them.
            writer.writeStartElement(reader.qualifiedName().toString());
            for (const QXmlStreamNamespaceDeclaration& declaration :
                 reader.namespaceDeclarations()) {
                if (declaration.prefix().isEmpty())
                    writer.writeDefaultNamespace(declaration.namespaceUri().toString());
                else
                    writer.writeNamespace(declaration.namespaceUri().toString(),
                                          declaration.prefix().toString());
            }
            for (const QXmlStreamAttribute& attribute : attributes)
                if (!ReachesOut(attribute))
                    writer.writeAttribute(attribute.qualifiedName().toString(),
                                          attribute.value().toString());
        } else if (token == QXmlStreamReader::EndElement) {
            if (skipDepth > 0) {
                --skipDepth;
                continue;
            }
            writer.writeEndElement();
        } else if (token == QXmlStreamReader::EntityReference ||
                   (token == QXmlStreamReader::DTD && !reader.entityDeclarations().isEmpty())) {
            // No converter declares entities; one that names a file is worse.
            return {};
        } else if (token == QXmlStreamReader::Characters && skipDepth == 0 && root) {
            // Written anew, so text that looked like markup stays text.
            writer.writeCharacters(reader.text().toString());
        }
        // Declarations, DTDs, comments and processing instructions are left out.
    }
    if (reader.hasError() || !root) return {};
    return out;
}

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

QImage RenderSvg(const QByteArray& untrusted, int maxSide) {
    const QByteArray svg = SanitizeSvg(untrusted);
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
