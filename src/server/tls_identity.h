#pragma once
// The service's own TLS identity: an EC P-256 key and a self-signed
// certificate made on the first start and kept (mode 0600) in the service's
// folder, so the fingerprint clients pinned stays the same at the next start.

#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <filesystem>

namespace kvelta::server {

inline constexpr const char* CertificateFileName = "server-cert.pem";
inline constexpr const char* KeyFileName = "server-key.pem";

struct TTlsIdentity {
    QSslCertificate Certificate;
    QSslKey Key;
    // "AB:CD:..." SHA-256 of the certificate, as browsers show it.
    QString Fingerprint;
    // "sha256//..." of the public key, as curl's --pinnedpubkey takes it.
    QString PublicKeyPin;
};

// Reads the identity from `folder`, making it first when it is not there.
// std::runtime_error (Russian) when it can be neither read nor made.
TTlsIdentity LoadOrMakeIdentity(const std::filesystem::path& folder);

}  // namespace kvelta::server
