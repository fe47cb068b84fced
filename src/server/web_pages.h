#pragma once
// The pupils' page for browsers and phones: its HTML, style and script come
// from the program's own resources (nothing fetched from elsewhere) and are
// served under a policy that lets the page load nothing but what this
// service serves.

#include <QHttpServer>

namespace kvelta::server {

// The policy every reply carries. Pictures are fetched with the session
// secret and shown from blob: addresses, hence that one exception.
inline constexpr const char* PageSecurityPolicy =
    "default-src 'self'; img-src 'self' blob:; script-src 'self'; style-src 'self'; "
    "connect-src 'self'; object-src 'none'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

// Routes "/", "/app.js" and "/app.css", and gives every reply of the server
// (the /v1 ones included) the security headers.
void AddWebPages(QHttpServer& http);
// The same headers on a reply that does not pass through the routes (one for
// a path no route knows), with the protocol's version.
void AddReplyHeaders(QHttpServerResponse& response);

}  // namespace kvelta::server
