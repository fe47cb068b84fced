// The SVG a metafile converter makes is drawn from itself alone: text in an
// EMF or WMF that closes its element and opens an <image> of a file (or a
// FIFO) elsewhere on the disk shows nothing of it, and a converter's output
// that is not well-formed SVG is "not a picture".

#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <cstring>
#include <string>

#include "platform/errors.h"
#include "platform/qt/metafile_render.h"
#include "platform/qt/picture_loader.h"
#include "support/red_pixels.h"

namespace kvelta::test {
namespace {

void Put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// An enhanced metafile of 100 x 80 pixels whose one record writes `text`
// (EMR_EXTTEXTOUTW).
QByteArray EmfWithText(const QString& text) {
    std::string record;
    const std::u16string chars = text.toStdU16String();
    const std::uint32_t n = static_cast<std::uint32_t>(chars.size());
    const std::uint32_t stringBytes = n * 2;
    const std::uint32_t pad = (4 - stringBytes % 4) % 4;
    const std::uint32_t size = 76 + stringBytes + pad + 4 * n;
    Put32(record, 84);
    Put32(record, size);
    for (std::uint32_t v : {0u, 0u, 100u, 80u, 1u}) Put32(record, v);  // bounds, graphics mode
    float scale = 1.0f;
    std::uint32_t bits;
    std::memcpy(&bits, &scale, 4);
    Put32(record, bits);
    Put32(record, bits);
    for (std::uint32_t v : {10u, 10u, n, 76u, 0u, 0u, 0u, 100u, 80u, 76 + stringBytes + pad})
        Put32(record, v);
    for (char16_t c : chars) {
        record += static_cast<char>(c & 0xFF);
        record += static_cast<char>(c >> 8);
    }
    record.append(pad, '\0');
    for (std::uint32_t i = 0; i < n; ++i) Put32(record, 8);
    std::string eof;
    for (std::uint32_t v : {14u, 20u, 0u, 16u, 20u}) Put32(eof, v);
    std::string header;
    const std::uint32_t total = 88 + static_cast<std::uint32_t>(record.size() + eof.size());
    for (std::uint32_t v :
         {1u, 88u, 0u, 0u, 99u, 79u, 0u, 0u, 3124u, 2499u, 0x464D4520u, 0x10000u, total, 3u})
        Put32(header, v);
    header += std::string("\x02\x00\x00\x00", 4);  // handles, reserved
    for (std::uint32_t v : {0u, 0u, 0u, 1024u, 768u, 320u, 240u}) Put32(header, v);
    const std::string all = header + record + eof;
    return QByteArray(all.data(), static_cast<qsizetype>(all.size()));
}

TEST(MetafileSvg, TextInjectingAPictureFromElsewhereShowsNothingOfIt) {
    QTemporaryDir dir;
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString outside = dir.filePath("red.png");
    ASSERT_TRUE(red.save(outside));
    const QByteArray emf =
        EmfWithText(QStringLiteral("]]></text><image x=\"0\" y=\"0\" width=\"100\" height=\"80\" "
                                   "xlink:href=\"%1\"/><text><![CDATA[")
                        .arg(outside));
    // The converter does let the text out of its element, and drawn as it
    // is, the SVG shows the file it names...
    const QByteArray svg = EmfToSvg(emf);
    ASSERT_TRUE(svg.contains("<image")) << svg.toStdString();
    QSvgRenderer unguarded(svg);
    QImage raw(100, 80, QImage::Format_ARGB32_Premultiplied);
    raw.fill(Qt::white);
    QPainter painter(&raw);
    unguarded.render(&painter);
    painter.end();
    EXPECT_GT(RedPixels(raw), 0) << "the hostile input no longer reaches out: renew it";
    // ...and what is drawn holds nothing from the file it names.
    const QImage drawn = RenderSvg(svg);
    ASSERT_FALSE(drawn.isNull());
    EXPECT_EQ(RedPixels(drawn), 0);
    EXPECT_FALSE(SanitizeSvg(svg).contains(outside.toUtf8()));

    const QString file = dir.filePath("inject.emf");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(emf);
    out.close();
    EXPECT_EQ(RedPixels(LoadPicture(file).toImage()), 0);
}

TEST(MetafileSvg, WhatReachesOutsideIsDropped) {
    const QByteArray head =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
        "width=\"10\" height=\"10\">";
    struct TCase {
        const char* Name;
        const char* Body;
        const char* Gone;  // text the result must not hold
        const char* Kept;  // text it must still hold
    };
    const TCase cases[] = {
        {"a picture file", "<image xlink:href=\"/etc/x.png\" width=\"5\" height=\"5\"/><rect/>",
         "/etc/x.png", "<rect"},
        {"a picture by plain href", "<image href=\"file:///etc/x.png\"/>", "x.png", "<svg"},
        {"a picture from the network", "<image xlink:href=\"http://example.invalid/x.png\"/>",
         "example.invalid", "<svg"},
        {"a picture held inside", "<image xlink:href=\"data:image/png;base64,AAAA\"/>", "",
         "data:image/png"},
        {"use of another file", "<use xlink:href=\"other.svg#a\"/>", "other.svg", "<svg"},
        {"use inside the drawing", "<defs><rect id=\"a\"/></defs><use xlink:href=\"#a\"/>", "",
         "#a"},
        {"a fill from a file", "<rect fill=\"url(/etc/p.svg#g)\" width=\"1\"/>", "/etc/p.svg",
         "<rect"},
        {"a style naming a file", "<rect style=\"fill:url('x.svg#g')\"/>", "x.svg", "<rect"},
        {"a fill from inside", "<rect fill=\"url(#g)\"/>", "", "url(#g)"},
        {"a script", "<script>alert(1)</script><rect/>", "alert", "<rect"},
        {"a style sheet", "<style>@import url(x.css);</style><rect/>", "x.css", "<rect"},
        {"a foreign object", "<foreignObject><p>x</p></foreignObject><rect/>", "<p", "<rect"},
        {"text that looks like markup", "<text>&lt;image/&gt;</text>", "<image", "&lt;image"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray result = SanitizeSvg(head + c.Body + "</svg>");
        ASSERT_FALSE(result.isEmpty());
        if (*c.Gone) {
            EXPECT_FALSE(result.contains(c.Gone)) << result.toStdString();
        }
        EXPECT_TRUE(result.contains(c.Kept)) << result.toStdString();
    }
}

TEST(MetafileSvg, WhatIsNoWellFormedSvgIsNoPicture) {
    for (const char* svg :
         {"", "<svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect></svg>",
          "<html><svg/></html>",
          "<!DOCTYPE svg [<!ENTITY x SYSTEM \"/etc/passwd\">]><svg>&x;</svg>",
          "<svg xmlns=\"http://www.w3.org/2000/svg\"><image xlink:href=\"a\"/></svg>"}) {
        EXPECT_TRUE(SanitizeSvg(svg).isEmpty()) << svg;
        EXPECT_TRUE(RenderSvg(svg).isNull()) << svg;
    }
}

}  // namespace
}  // namespace kvelta::test
