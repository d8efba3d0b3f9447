/*
 * Turns an AppError into the Portuguese sentence shown to the user. Errors that are not network
 * ones, and the two redirect codes, keep their own message. Each listed Qt code gets a fixed
 * sentence, with related codes grouped under one, and any other network code gets a general
 * sentence.
 */
#include "platform/network_failure_text.h"

#include <QNetworkReply>

QString networkFailureText(const AppError& error) {
    if (!error.isNetwork())  // a time-out's text is ours already
        return error.message;
    // networkError holds Qt's code as an integer; the cast lets the switch name Qt's enum values,
    // and an integer matching none of the cases falls to default.
    switch (static_cast<QNetworkReply::NetworkError>(error.networkError)) {
        case QNetworkReply::HostNotFoundError:
            return QStringLiteral("Servidor nao encontrado. Confira o endereco do servidor e a internet.");
        case QNetworkReply::ConnectionRefusedError:
            return QStringLiteral("O servidor recusou a conexao. Tente novamente em alguns minutos.");
        case QNetworkReply::RemoteHostClosedError:
            return QStringLiteral("O servidor encerrou a conexao antes de responder.");
        case QNetworkReply::TimeoutError:
            return QStringLiteral(
                "O servidor nao respondeu a tempo. Verifique a internet e tente novamente.");
        case QNetworkReply::OperationCanceledError:
            return QStringLiteral("A operacao foi cancelada antes de terminar.");
        case QNetworkReply::SslHandshakeFailedError:
            return QStringLiteral(
                "Nao foi possivel estabelecer uma conexao segura com o servidor. Confira a data e a hora "
                "deste computador e o certificado do servidor.");
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
            return QStringLiteral("A conexao de rede caiu durante a operacao. Verifique a internet.");
        // Every proxy code shares one sentence that points to this computer's proxy settings.
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyConnectionClosedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ProxyTimeoutError:
        case QNetworkReply::ProxyAuthenticationRequiredError:
        case QNetworkReply::UnknownProxyError:
            return QStringLiteral(
                "Falha no proxy da rede. Confira as configuracoes de proxy deste computador.");
        case QNetworkReply::TooManyRedirectsError:
        case QNetworkReply::InsecureRedirectError:
            return error.message;  // already ours
        // Any other code, such as a content or protocol error, gets the general sentence.
        default:
            return QStringLiteral(
                "Falha de comunicacao com o servidor. Verifique a internet e tente novamente.");
    }
}
