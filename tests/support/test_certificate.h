#pragma once

#include <QSslCertificate>
#include <QString>

#include "stand_in_server.h"

// A self-signed certificate for 127.0.0.1 (and "localhost"), made for one test program and
// written as PEM files into a folder. trustForThisProcess() adds it to Qt's default TLS
// configuration, so that only this test program accepts it.
struct TestCertificate {
    QString certificatePath;
    QString keyPath;

    static TestCertificate create(const QString& folder);
    StandInTls tls() const { return {certificatePath.toStdString(), keyPath.toStdString()}; }
    QSslCertificate certificate() const;
    void trustForThisProcess() const;
};
