/*
 * Turns an AppError, or its printed text, into the message shown to the user. Typed errors are
 * sorted first by kind and network code. Everything else is stripped of "Bad state: ", lowercased
 * with its white space folded, and compared against the outdated-rule answer and the known
 * connection-failure wordings, which map to fixed explanations. Any other text is passed on as its
 * own trimmed self.
 */
#include "platform/clean_app_error.h"

#include <QNetworkReply>
#include <QRegularExpression>

#include "platform/network_failure_text.h"
#include "platform/text_rules.h"

namespace {

const QString kOutdatedRuleText = QStringLiteral(
    "Este usuario pode acessar como gestor ou pradelso, mas a retaguarda respondeu com uma regra antiga. "
    "Publique o patch atualizado do Ovrin Pradelso no servidor e limpe o cache do PHP.");
const QString kConnectionText = QStringLiteral(
    "O tempo de conexao com o Ovrin expirou ao consultar o modulo antigo. Verifique a internet e tente "
    "novamente. Se acontecer em varios clientes, confira se o patch da API foi publicado e se o servidor "
    "consegue acessar o banco PRADELSO_DB.");
const QString kFallbackText = QStringLiteral("Nao foi possivel concluir a operacao.");

// Lower case with every run of white space as one blank.
QString comparisonKey(const QString& text) {
    // U+FEFF, the byte-order mark, is listed beside \s so that a stray mark in a server answer
    // folds like a blank and the comparison still matches.
    static const QRegularExpression spaces(QStringLiteral("[\\s\\x{FEFF}]+"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    QString key = text.toLower();
    key.replace(spaces, QStringLiteral(" "));
    return key;
}

bool isOutdatedRuleAnswer(const QString& key) {
    // Both spellings of the answer are accepted, with and without the accented "é", because the
    // key only lowers case and folds white space.
    return key == QStringLiteral("este acesso e exclusivo para perfil de pradelso.") ||
           key == QString::fromUtf8("este acesso \u00e9 exclusivo para perfil de pradelso.");
}

// Marks of socket failures and connection time-outs in a text, the Portuguese wording of
// the Windows semaphore time-out (error 121) among them.
bool mentionsConnectionFailure(const QString& key) {
    static const QStringList marks = {
        QStringLiteral("clientexception with socketexception"),
        QStringLiteral("socketexception"),
        QStringLiteral("tempo limite do semaforo"),
        QString::fromUtf8("tempo limite do sem\u00e1foro"),
        QStringLiteral("errno = 121"),
        QStringLiteral("connection timed out"),
    };
    for (const QString& mark : marks) {
        if (key.contains(mark))
            return true;
    }
    return false;
}

}  // namespace

bool isConnectionFailure(const AppError& error) {
    if (error.isTimeout())
        return true;
    if (!error.isNetwork())
        return false;
    // Only the listed codes are kept apart from the connection itself: cancellation, TLS,
    // background refusal, redirects and proxy authentication. Any other network code, an unknown
    // one included, counts as a connection failure and gets the fixed connection text.
    switch (static_cast<QNetworkReply::NetworkError>(error.networkError)) {
        case QNetworkReply::OperationCanceledError:
        case QNetworkReply::SslHandshakeFailedError:
        case QNetworkReply::BackgroundRequestNotAllowedError:
        case QNetworkReply::TooManyRedirectsError:
        case QNetworkReply::InsecureRedirectError:
        case QNetworkReply::ProxyAuthenticationRequiredError:
            return false;
        default:
            return true;
    }
}

QString cleanAppError(const AppError& error) {
    if (isConnectionFailure(error))
        return kConnectionText;
    if (error.isNetwork())
        return networkFailureText(error);
    // Other kinds go through their printed form, so the text rules apply to them as well; the "Bad
    // state: " that printed() adds is removed again there.
    return cleanAppError(error.printed());
}

QString cleanAppError(const QString& errorText) {
    // Joined failures (the update check's list) carry the mark once per part.
    QString cleaned = errorText;
    // remove drops every occurrence, not only a leading one.
    cleaned.remove(QStringLiteral("Bad state: "));
    cleaned = trimText(cleaned);

    const QString key = comparisonKey(cleaned);
    if (isOutdatedRuleAnswer(key))
        return kOutdatedRuleText;
    if (mentionsConnectionFailure(key))
        return kConnectionText;
    return cleaned.isEmpty() ? kFallbackText : cleaned;
}
