#include "screens/client_workspace_screen/company_dialogs/certificate_update_state.h"

#include <QFile>
#include <QFileInfo>

CertificateFile readCertificateFile(const QString& path, qint64 maxBytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The size is known before anything is read; a special file that reports none is read
    // only up to one byte past the limit.
    if (file.size() > maxBytes)
        return {};
    CertificateFile result;
    result.bytes = file.read(maxBytes + 1);
    if (result.bytes.size() > maxBytes || file.error() != QFileDevice::NoError)
        return {};
    result.ok = true;
    return result;
}

std::optional<QString> CertificateUpdateState::submitProblem() const {
    if (filePath.isEmpty() || bytes.isEmpty())
        return QStringLiteral("Selecione o arquivo PFX/P12.");
    if (password.isEmpty())
        return QStringLiteral("Informe a senha do certificado.");
    if (password != confirmation)
        return QStringLiteral("A senha e a confirmacao precisam ser iguais.");
    return std::nullopt;
}

QString CertificateUpdateState::certificateName() const {
    return QFileInfo(filePath).fileName();
}

void CertificateUpdateState::release() {
    password.clear();
    confirmation.clear();
    bytes.clear();
    bytes.squeeze();
}
