#pragma once
// The class service over HTTPS: Qt's HTTP server hands each /v1 request to
// the core (TClassService) and writes its reply back. Nothing here decides
// anything but the size of what is read and how many connections one
// address may hold.

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerResponder>
#include <QPointer>
#include <QSslServer>
#include <QSslSocket>
#include <utility>
#include <vector>

#include "server/tls_identity.h"
#include "service/class_service.h"

namespace kvelta::server {

// Refuses a connection beyond MaxConnectionsPerAddress from one address
// before its TLS handshake begins.
class TCappedSslServer : public QSslServer {
public:
    explicit TCappedSslServer(QObject* parent = nullptr);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void Prune();
    std::vector<std::pair<QString, QPointer<QSslSocket>>> open_;
};

class TClassServer {
public:
    TClassServer(service::TClassService& service, const TTlsIdentity& identity);
    ~TClassServer();
    // The port listened on (the one chosen when `port` is 0); 0 on failure.
    quint16 Listen(const QHostAddress& address, quint16 port);

private:
    QHttpServerResponse Serve(const QHttpServerRequest& request);
    // A pupil's own requests: replied to once what they wrote is durable,
    // while this thread goes on with the others.
    void ServeLater(const QHttpServerRequest& request, QHttpServerResponder&& responder);

    service::TClassService& service_;
    QHttpServer http_;
    TCappedSslServer* tcp_ = nullptr;  // owned by http_ once bound
};

}  // namespace kvelta::server
