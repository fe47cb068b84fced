/*
 * Gives the service its TLS certificate and key, together with the two hashes by which clients
 * recognise it. If either file is absent, a new pair is generated and written; then both are read
 * back from disk, so a first start and a later one take the same path. The fingerprint covers the
 * whole certificate, the pin only its public key. OpenSSL builds the certificate and extracts the
 * public key, while Qt's types carry the result to the server.
 */
#include "server/tls_identity.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <QCryptographicHash>
#include <memory>
#include <stdexcept>

#include "platform/file_ops.h"

namespace kvelta::server {

namespace {

// The free function is part of the type, so the deleter holds no state and each OpenSSL object is
// released on every way out, a throw by Fail included.
template <typename T, void (*Free)(T*)>
using TOwned = std::unique_ptr<T, std::integral_constant<decltype(Free), Free>>;

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error("Не удалось создать сертификат службы (" + what +
                             "). Проверьте, что папка службы доступна для записи.");
}

std::string BioText(BIO* bio) {
    char* data = nullptr;
    // The pointer leads into the BIO's own memory and the text has no terminating zero, so it is
    // copied by length while the BIO is alive.
    const long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(size));
}

void MakeIdentity(const std::filesystem::path& certFile, const std::filesystem::path& keyFile) {
    TOwned<EVP_PKEY, EVP_PKEY_free> key(EVP_EC_gen("P-256"));
    if (!key) Fail("ключ P-256");
    TOwned<X509, X509_free> cert(X509_new());
    // The field counts from zero: 2 means X.509 version 3.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Clears the top bit, so the number fits 16 bytes as a positive integer: a first byte 0xC5
    // becomes 0x45. Left set, DER would need an extra leading zero byte.
    serial[0] &= 0x7f;
    TOwned<BIGNUM, BN_free> number(BN_bin2bn(serial, sizeof serial, nullptr));
    BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(cert.get()));
    // Valid from a day ago, so that a client whose clock runs somewhat behind does not find the
    // certificate not yet valid.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24 * 3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 10L * 365 * 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    // Points into the certificate, which keeps ownership: entries added go straight in, and it
    // must not be freed.
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("kvelta-server"), -1, -1, 0);
    // Issuer equal to subject makes it self-signed. The signature covers every field set above, so
    // signing must stay last.
    X509_set_issuer_name(cert.get(), name);
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) Fail("подпись");

    TOwned<BIO, BIO_free_all> keyBio(BIO_new(BIO_s_mem()));
    TOwned<BIO, BIO_free_all> certBio(BIO_new(BIO_s_mem()));
    // No cipher is given, so the key is written unencrypted and the service can start without a
    // passphrase; the file's 0600 mode is what guards it.
    if (!PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) ||
        !PEM_write_bio_X509(certBio.get(), cert.get()))
        Fail("запись PEM");
    // The key first: a certificate without its key would be remade anyway.
    WriteFileAtomically(keyFile, BioText(keyBio.get()), 0600, false);
    WriteFileAtomically(certFile, BioText(certBio.get()), 0600, false);
}

QString PinOf(const std::string& certPem) {
    TOwned<BIO, BIO_free_all> bio(
        BIO_new_mem_buf(certPem.data(), static_cast<int>(certPem.size())));
    TOwned<X509, X509_free> cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!cert) Fail("чтение сертификата");
    unsigned char* der = nullptr;
    // With `der` null, OpenSSL allocates the buffer, which is freed below once hashed. It holds
    // the public key with its algorithm, so a new certificate for the same key would keep the pin.
    const int size = i2d_PUBKEY(X509_get0_pubkey(cert.get()), &der);
    if (size <= 0) Fail("открытый ключ");
    const QByteArray hash = QCryptographicHash::hash(
        QByteArray(reinterpret_cast<const char*>(der), size), QCryptographicHash::Sha256);
    OPENSSL_free(der);
    return QStringLiteral("sha256//") + QString::fromLatin1(hash.toBase64());
}

}  // namespace

TTlsIdentity LoadOrMakeIdentity(const std::filesystem::path& folder) {
    const auto certFile = folder / CertificateFileName;
    const auto keyFile = folder / KeyFileName;
    // One missing file remakes both, since a certificate is of use only with its own key.
    if (!std::filesystem::exists(certFile) || !std::filesystem::exists(keyFile))
        MakeIdentity(certFile, keyFile);
    const std::string certPem = ReadWholeFile(certFile);
    const std::string keyPem = ReadWholeFile(keyFile);
    TTlsIdentity identity;
    identity.Certificate =
        QSslCertificate(QByteArray(certPem.data(), static_cast<qsizetype>(certPem.size())));
    identity.Key = QSslKey(QByteArray(keyPem.data(), static_cast<qsizetype>(keyPem.size())),
                           QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
    // Qt reports unparsable data as a null object, not by throwing. Damaged files are left in
    // place, because a new identity would change what clients pinned.
    if (identity.Certificate.isNull() || identity.Key.isNull())
        throw std::runtime_error("Сертификат или ключ службы в " + folder.string() +
                                 " повреждён. Удалите файлы " + CertificateFileName + " и " +
                                 KeyFileName +
                                 ": служба создаст новые (ученикам нужно будет "
                                 "принять новый отпечаток).");
    // 32 bytes give 64 hex digits and 31 colons, 95 characters; toHex writes lower case, hence
    // toUpper.
    identity.Fingerprint =
        QString::fromLatin1(identity.Certificate.digest(QCryptographicHash::Sha256).toHex(':'))
            .toUpper();
    identity.PublicKeyPin = PinOf(certPem);
    return identity;
}

}  // namespace kvelta::server
