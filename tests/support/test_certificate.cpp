/*
 * Generates a fresh P-256 key and a self-signed certificate for it, then writes both as PEM files
 * into the given folder. certificate() reads the written certificate file back through Qt, and
 * trustForThisProcess() adds it to the default TLS configuration, so create() must have returned
 * before either is called. Every failure prints a short label to stderr and aborts the process.
 */
#include "test_certificate.h"

#include <QDir>
#include <QFile>
#include <QSslConfiguration>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace {

// Aborting stops the whole test program at once, and the label names the step that failed.
[[noreturn]] void giveUp(const char* what) {
    std::fprintf(stderr, "TestCertificate: %s\n", what);
    std::abort();
}

void addExtension(X509* certificate, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Subject and issuer are both the certificate itself, so the "hash" key identifier is taken
    // from its own public key.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension || X509_add_ext(certificate, extension, -1) != 1)
        giveUp("extension");
    // X509_add_ext stores a copy, so the extension built here is freed in any case.
    X509_EXTENSION_free(extension);
}

}  // namespace

TestCertificate TestCertificate::create(const QString& folder) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    if (!key)
        giveUp("key");
    std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), X509_free);
    X509* cert = certificate.get();
    // The value 2 means X.509 version 3, which extensions need.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Backdated one hour against small clock differences; it stays valid 7 × 24 × 3600 = 604800
    // seconds from now.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 7L * 24 * 3600);
    X509_set_pubkey(cert, key.get());
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                               -1, -1, 0);
    X509_set_issuer_name(cert, name);
    // CA:TRUE lets the certificate serve as its own trust anchor once added as a CA certificate.
    addExtension(cert, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert, NID_subject_key_identifier, "hash");
    addExtension(cert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    if (X509_sign(cert, key.get(), EVP_sha256()) == 0)
        giveUp("sign");

    TestCertificate result;
    result.certificatePath = QDir(folder).filePath(QStringLiteral("stand-in-cert.pem"));
    result.keyPath = QDir(folder).filePath(QStringLiteral("stand-in-key.pem"));
    FILE* certFile = std::fopen(QFile::encodeName(result.certificatePath).constData(), "wb");
    FILE* keyFile = std::fopen(QFile::encodeName(result.keyPath).constData(), "wb");
    if (!certFile || !keyFile)
        giveUp("files");
    // If the certificate write fails, the key is not written, and both files are closed before
    // aborting.
    const bool written = PEM_write_X509(certFile, cert) == 1 &&
                         PEM_write_PrivateKey(keyFile, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    std::fclose(certFile);
    std::fclose(keyFile);
    if (!written)
        giveUp("write");
    return result;
}

QSslCertificate TestCertificate::certificate() const {
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(certificatePath);
    if (certificates.isEmpty())
        giveUp("read back");
    return certificates.first();
}

void TestCertificate::trustForThisProcess() const {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificate(certificate());
    QSslConfiguration::setDefaultConfiguration(configuration);
}
