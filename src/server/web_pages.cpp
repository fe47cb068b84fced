#include "server/web_pages.h"

#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponse>

#include "service/class_service.h"

namespace kvelta::server {

namespace {

QHttpServerResponse Resource(const char* name, const char* type) {
    QFile file(QStringLiteral(":/kvelta/web/") + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly))
        return QHttpServerResponse(QHttpServerResponse::StatusCode::InternalServerError);
    return QHttpServerResponse(QByteArray(type), file.readAll());
}

}  // namespace

void AddWebPages(QHttpServer& http) {
    http.route("/", QHttpServerRequest::Method::Get,
               [] { return Resource("index.html", "text/html; charset=utf-8"); });
    http.route("/app.js", QHttpServerRequest::Method::Get,
               [] { return Resource("app.js", "text/javascript; charset=utf-8"); });
    http.route("/app.css", QHttpServerRequest::Method::Get,
               [] { return Resource("app.css", "text/css; charset=utf-8"); });
    // Browsers ask for an icon by themselves; there is none.
    http.route("/favicon.ico", QHttpServerRequest::Method::Get,
               [] { return QHttpServerResponse(QHttpServerResponse::StatusCode::NoContent); });
    http.afterRequest([](QHttpServerResponse&& response) {
        AddReplyHeaders(response);
        return std::move(response);
    });
}

void AddReplyHeaders(QHttpServerResponse& response) {
    response.setHeader("Content-Security-Policy", PageSecurityPolicy);
    response.setHeader("X-Content-Type-Options", "nosniff");
    response.setHeader("Referrer-Policy", "no-referrer");
    response.setHeader("X-Frame-Options", "DENY");
    // The page is small and the answers it shows are a pupil's own:
    // nothing is kept by the browser or anything between.
    response.setHeader("Cache-Control", "no-store");
    response.setHeader(service::ProtocolHeader, service::ProtocolVersion);
}

}  // namespace kvelta::server
