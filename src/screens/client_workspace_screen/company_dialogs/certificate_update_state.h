#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "models/account_records.h"

// The whole content of a certificate file, read on a worker thread.
struct CertificateFile {
    bool ok = false;
    QByteArray bytes;
};

// A1 certificates are a few kilobytes; anything above this is not one, and is refused
// before it is read.
inline constexpr qint64 kMaxCertificateBytes = 1024 * 1024;

// Reads the file whole when it is no larger than `maxBytes`. Blocking: call it off the UI thread.
CertificateFile readCertificateFile(const QString& path, qint64 maxBytes = kMaxCertificateBytes);

// What the A1 certificate dialog holds while it is open. The password and the file's bytes
// go nowhere but into the request, and `release` forgets them.
struct CertificateUpdateState {
    static constexpr char kUnreadableFile[] = "Nao foi possivel ler o arquivo selecionado.";

    PradelsoCompany company;
    QString password;
    QString confirmation;
    QString filePath;  // empty until a file is picked
    QByteArray bytes;
    bool saving = false;
    bool hidePasswords = true;
    QString error;

    // The first of the three checks that fails, in order, or none.
    std::optional<QString> submitProblem() const;
    // The picked file's own name with its extension, never its folder.
    QString certificateName() const;
    void release();
};
