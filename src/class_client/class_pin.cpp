/*
 * Turns the two accepted pin spellings into one canonical text and compares a peer's certificate
 * with it. MatchesPin() compares strings exactly, so its `pin` must have gone through
 * NormalizedPin() first.
 */
#include "class_pin.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSslKey>

namespace kvelta::class_client {

QString NormalizedPin(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(QStringLiteral("sha256//"))) {
        const QByteArray digest = QByteArray::fromBase64(trimmed.mid(8).toLatin1(),
                                                         QByteArray::AbortOnBase64DecodingErrors);
        // A SHA-256 digest is 32 bytes. Encoding it again gives one spelling for equal digests.
        if (digest.size() != 32) return {};
        return QStringLiteral("sha256//") + QString::fromLatin1(digest.toBase64());
    }
    QString hex = trimmed.toUpper();
    hex.remove(QRegularExpression(QStringLiteral("[:\\s]")));
    if (!QRegularExpression(QStringLiteral("^[0-9A-F]{64}$")).match(hex).hasMatch()) return {};
    QString colons;
    for (int i = 0; i < hex.size(); i += 2) {
        // Pairs are joined without a leading colon: "ab12" at the start becomes "AB:12".
        if (i) colons += ':';
        colons += hex.mid(i, 2);
    }
    return colons;
}

bool MatchesPin(const QSslCertificate& certificate, const QString& pin) {
    // An empty pin, which is what unusable text normalizes to, matches no certificate.
    if (certificate.isNull() || pin.isEmpty()) return false;
    if (pin.startsWith(QStringLiteral("sha256//"))) {
        // This form depends on the key alone, so a renewed certificate with the same key still
        // matches.
        const QByteArray spki = certificate.publicKey().toDer();
        if (spki.isEmpty()) return false;
        const QByteArray digest = QCryptographicHash::hash(spki, QCryptographicHash::Sha256);
        return QStringLiteral("sha256//") + QString::fromLatin1(digest.toBase64()) == pin;
    }
    return NormalizedPin(
               QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex())) == pin;
}

}  // namespace kvelta::class_client
