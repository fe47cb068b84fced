#pragma once
// Whether a certificate is the class service's: the service's certificate is
// self-signed, so it is trusted only when it matches what the pupil was
// given (the fingerprint the service prints, or the public-key pin it prints
// and announces). There is no "accept any certificate".

#include <QSslCertificate>
#include <QString>

namespace kvelta::class_client {

// "AB:CD:…" (SHA-256 of the certificate, as the service prints it; colons,
// spaces and letter case ignored) or "sha256//BASE64" (SHA-256 of the
// public key). Empty when the text is neither.
QString NormalizedPin(const QString& text);

// Whether `certificate` is the one `pin` (normalized) names.
bool MatchesPin(const QSslCertificate& certificate, const QString& pin);

}  // namespace kvelta::class_client
