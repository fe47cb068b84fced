/*
 * Carries HTTPS requests to the service and its replies back. A new connection is first counted
 * against its address and only then passed on to the TLS server. Each request is turned into a
 * plain service request, and the path decides how the reply returns: Serve has it at once, while
 * ServeLater hands the service a callback that writes it when it comes. Routes are set in the
 * constructor, and nothing is accepted until Listen succeeds.
 */
#include "server/class_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QDateTime>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QSslSocket>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "server/web_pages.h"
#include "service/service_limits.h"

namespace kvelta::server {

namespace {

// Asks the kernel for the peer, because at this point there is only a raw descriptor and no Qt
// socket yet. Gives an empty string when the peer cannot be read.
QString PeerOf(qintptr descriptor) {
    sockaddr_storage storage{};
    socklen_t size = sizeof storage;
    if (::getpeername(static_cast<int>(descriptor), reinterpret_cast<sockaddr*>(&storage), &size) !=
        0)
        return QString();
    QHostAddress address(reinterpret_cast<sockaddr*>(&storage));
    return address.toString();
}

void Log(const std::string& line) {
    if (line.empty()) return;
    std::fprintf(stderr, "kvelta-server: %s\n", line.c_str());
    std::fflush(stderr);
}

}  // namespace

TCappedSslServer::TCappedSslServer(QObject* parent) : QSslServer(parent) {
    // The list owns no socket: the QPointer turns null when Qt deletes one, and Prune then drops
    // the entry.
    connect(this, &QSslServer::startedEncryptionHandshake, this, [this](QSslSocket* socket) {
        open_.emplace_back(socket->peerAddress().toString(), QPointer<QSslSocket>(socket));
    });
}

// Qt's HTTP server keeps a socket the client has closed until it next reads
// from it, so whether a connection is still open is asked of the socket
// itself: gone, closed here, or at its end from the client's side.
void TCappedSslServer::Prune() {
    std::erase_if(open_, [](const auto& entry) {
        const QSslSocket* socket = entry.second.data();
        if (!socket || socket->state() != QAbstractSocket::ConnectedState) return true;
        char byte;
        // MSG_PEEK leaves the byte for the TLS layer to read, and MSG_DONTWAIT keeps an idle
        // connection from blocking the server. Only 0, the client's orderly end, removes the
        // entry; -1 on a quiet connection keeps it.
        const auto got =
            ::recv(static_cast<int>(socket->socketDescriptor()), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        return got == 0;
    });
}

void TCappedSslServer::incomingConnection(qintptr descriptor) {
    const QString peer = PeerOf(descriptor);
    // Must come before the count, or connections already closed would still use up the address's
    // share.
    Prune();
    const auto open = std::count_if(open_.begin(), open_.end(),
                                    [&](const auto& entry) { return entry.first == peer; });
    // The new connection is not in the list yet, hence >=: with a limit of 3, the third finds 2
    // open and passes, the fourth finds 3 and is refused.
    if (open >= service::MaxConnectionsPerAddress) {
        // The base class never sees a refused descriptor, so it has to be closed here or it would
        // leak.
        Log("отказ: слишком много соединений с " + peer.toStdString());
        ::close(static_cast<int>(descriptor));
        return;
    }
    QSslServer::incomingConnection(descriptor);
}

TClassServer::TClassServer(service::TClassService& service, const TTlsIdentity& identity)
    : service_(service) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(identity.Certificate);
    tls.setPrivateKey(identity.Key);
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    // Clients are not asked for a certificate.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    tcp_ = new TCappedSslServer(&http_);
    tcp_->setSslConfiguration(tls);
    // In milliseconds: a client that has not completed the handshake in 10 seconds is dropped.
    tcp_->setHandshakeTimeout(10000);

    auto serve = [this](const QHttpServerRequest& request) { return Serve(request); };
    for (const char* path : {"/v1/info", "/v1/join"}) http_.route(QString::fromLatin1(path), serve);
    auto later = [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
        ServeLater(request, std::move(responder));
    };
    for (const char* path : {"/v1/questions", "/v1/answer", "/v1/finish", "/v1/focus"})
        http_.route(QString::fromLatin1(path), later);
    // The matched argument is ignored, as RequestOf passes the whole path on.
    http_.route("/v1/pictures/<arg>", [this](const QString&, const QHttpServerRequest& request) {
        return Serve(request);
    });
    AddWebPages(http_);
    // The teacher's actions: the core checks the teacher's token.
    http_.route("/v1/teacher/<arg>", [this](const QString&, const QHttpServerRequest& request) {
        return Serve(request);
    });
    // Paths no route knows, other versions' among them: the core says what
    // they are, in the protocol's own words.
    http_.setMissingHandler(
        [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            QHttpServerResponse response = Serve(request);
            AddReplyHeaders(response);
            response.write(std::move(responder));
        });
}

TClassServer::~TClassServer() = default;

// Returns the port really taken, which matters when 0 was passed and the system chose one; 0 means
// failure. The HTTP server is bound only after listening has begun, as Qt requires.
quint16 TClassServer::Listen(const QHostAddress& address, quint16 port) {
    if (!tcp_->listen(address, port)) return 0;
    http_.bind(tcp_);
    return tcp_->serverPort();
}

namespace {

service::TRequest RequestOf(const QHttpServerRequest& request) {
    service::TRequest in;
    switch (request.method()) {
        case QHttpServerRequest::Method::Get:
            in.Method = "GET";
            break;
        case QHttpServerRequest::Method::Post:
            in.Method = "POST";
            break;
        default:
            in.Method = "OTHER";
            break;
    }
    // Percent escapes stay as they were sent, and the query is left out.
    in.Path = request.url().path(QUrl::FullyEncoded).toStdString();
    in.Authorization = request.value("Authorization").toStdString();
    in.Protocol = request.value(service::ProtocolHeader).toStdString();
    in.Address = request.remoteAddress().toString().toStdString();
    in.Now = QDateTime::currentMSecsSinceEpoch();
    // An oversized body is replaced by spaces, one byte over the cap: with a cap of 1000, a body
    // of 5000 becomes 1001 spaces, still too long, while one of exactly 1000 goes through
    // unchanged.
    const QByteArray body = request.body();
    // Anything beyond the cap is refused unread by the core.
    in.Body = body.size() > static_cast<qsizetype>(service::MaxRequestBytes)
                  ? std::string(service::MaxRequestBytes + 1, ' ')
                  : body.toStdString();
    return in;
}

}  // namespace

void TClassServer::ServeLater(const QHttpServerRequest& request, QHttpServerResponder&& responder) {
    // A client gone before its reply leaves nothing to write to; the
    // responder then only goes.
    QPointer<QTcpSocket> socket(responder.socket());
    // The responder can only be moved, so it is held by a shared pointer that a copyable callback
    // can carry. The callback keeps no reference to the request, which may be gone by the time it
    // runs.
    auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
    service_.Handle(RequestOf(request), [socket, held](service::TReply reply) {
        // Logged before the socket is checked, so the line is kept even when the client has left.
        Log(reply.Log);
        if (!socket || socket->state() != QAbstractSocket::ConnectedState) return;
        // The same headers as every other reply: afterRequest does not reach
        // one written later.
        QHttpServerResponse response(QByteArray::fromStdString(reply.ContentType),
                                     QByteArray::fromStdString(reply.Body),
                                     static_cast<QHttpServerResponse::StatusCode>(reply.Status));
        AddReplyHeaders(response);
        // This uses up the responder, so the callback may write only one reply.
        response.write(std::move(*held));
    });
}

QHttpServerResponse TClassServer::Serve(const QHttpServerRequest& request) {
    const service::TReply reply = service_.Handle(RequestOf(request));
    Log(reply.Log);
    QHttpServerResponse response(QByteArray::fromStdString(reply.ContentType),
                                 QByteArray::fromStdString(reply.Body),
                                 static_cast<QHttpServerResponse::StatusCode>(reply.Status));
    response.setHeader("Cache-Control", "no-store");
    return response;
}

}  // namespace kvelta::server
