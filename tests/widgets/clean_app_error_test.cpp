/*
 * Checks that cleanAppError turns raw error text and AppError values into the message shown to the
 * user, and that networkFailureText gives one Portuguese line for each Qt network error code. Each
 * test is a table of inputs and expected outputs run in a single loop, and the input or case name
 * is streamed into a failure so the failing row can be found. The expected texts are shared
 * constants, so the connection, stale-rule and fallback outcomes are each compared against one
 * exact string.
 */
#include "platform/clean_app_error.h"

#include <QNetworkReply>

#include <gtest/gtest.h>

namespace {

// Expected for every connection-type failure in these tables: socket exceptions, failed host
// lookups, the semaphore time-out text, "timed out", and the Qt refused, host-not-found, closed
// and time-out codes all end here.
const char* const kConnection =
    "O tempo de conexao com o Ovrin expirou ao consultar o modulo antigo. Verifique a internet e tente "
    "novamente. Se acontecer em varios clientes, confira se o patch da API foi publicado e se o servidor "
    "consegue acessar o banco PRADELSO_DB.";
// Expected when the whole remaining text is the access-rule sentence. It matches regardless of
// case, extra spaces, line breaks, a leading prefix or an accented letter, but not with other
// words in front, as the "Erro:" case shows.
const char* const kOutdatedRule =
    "Este usuario pode acessar como gestor ou pradelso, mas a retaguarda respondeu com uma regra antiga. "
    "Publique o patch atualizado do Ovrin Pradelso no servidor e limpe o cache do PHP.";
// Returned when nothing is left once the prefix is removed and the text trimmed, as for an empty
// or all-blank input.
const char* const kFallback = "Nao foi possivel concluir a operacao.";

// The exact-case prefix "Bad state: " is removed wherever it appears and the rest is trimmed. For
// example, "Falhou. Bad state:  detalhe " keeps the spaces on both sides of the prefix, losing
// only the trailing one, which gives "Falhou.  detalhe". Lower-case "bad state:" is left alone.
TEST(CleanAppError, Texts) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"Bad state: Empresa nao encontrada.", "Empresa nao encontrada."},
        // Every mark goes: an update check joins one per address.
        {"Bad state: Bad state: X", "X"},
        {"Bad state: Nao foi possivel consultar atualizacoes.\nhttps://a/v.json: Bad state: HTTP 500",
         "Nao foi possivel consultar atualizacoes.\nhttps://a/v.json: HTTP 500"},
        {"Falhou. Bad state:  detalhe ", "Falhou.  detalhe"},
        {"bad state: minusculo", "bad state: minusculo"},
        {"Bad state:    ", kFallback},
        {"", kFallback},
        {"Este acesso e exclusivo para perfil de pradelso.", kOutdatedRule},
        {"Bad state: ESTE   ACESSO E\nEXCLUSIVO PARA PERFIL DE PRADELSO. ", kOutdatedRule},
        {"Este acesso \xc3\xa9 exclusivo para perfil de Pradelso.", kOutdatedRule},
        {"Erro: Este acesso e exclusivo para perfil de pradelso.",
         "Erro: Este acesso e exclusivo para perfil de pradelso."},
        {"ClientException with SocketException: Connection refused", kConnection},
        {"SocketException: Failed host lookup: 'api.exemplo.test'", kConnection},
        {"O tempo limite do sem\xc3\xa1"
         "foro expirou (errno = 121)",
         kConnection},
        {"TEMPO LIMITE DO SEMAFORO", kConnection},
        {"Connection   timed out", kConnection},
    };
    for (const auto& c : cases) {
        // The input goes through fromUtf8 so the escaped bytes become one accented character, and
        // the result is compared as std::string for a readable gtest message.
        EXPECT_EQ(cleanAppError(QString::fromUtf8(c.text)).toStdString(), c.expected) << c.text;
    }
}

// AppError values are classified by kind and Qt error code before their message is looked at. Qt's
// English messages are replaced by fixed texts, while the insecure-redirect code, which has no
// text of its own, keeps the message it carries.
TEST(CleanAppError, ErrorValues) {
    const auto network = [](QNetworkReply::NetworkError code, const char* message) {
        // Builds a Network-kind error with an empty third field and the Qt code stored as int, so
        // only the code and message vary between rows.
        return AppError{AppError::Kind::Network, QString::fromUtf8(message), {}, static_cast<int>(code)};
    };
    const struct {
        const char* name;
        AppError error;
        const char* expected;
    } cases[] = {
        {"refused", network(QNetworkReply::ConnectionRefusedError, "Connection refused"), kConnection},
        {"host not found", network(QNetworkReply::HostNotFoundError, "Host not found"), kConnection},
        {"reset", network(QNetworkReply::RemoteHostClosedError, "closed"), kConnection},
        {"time-out",
         {AppError::Kind::Timeout, "O servidor nao respondeu a tempo.", {}, QNetworkReply::TimeoutError},
         kConnection},
        // Qt's English never reaches the user.
        {"TLS", network(QNetworkReply::SslHandshakeFailedError, "SSL handshake failed"),
         "Nao foi possivel estabelecer uma conexao segura com o servidor. Confira a data e a hora deste "
         "computador e o certificado do servidor."},
        {"proxy", network(QNetworkReply::ProxyAuthenticationRequiredError, "Proxy requires authentication"),
         "Falha no proxy da rede. Confira as configuracoes de proxy deste computador."},
        {"cancelled", network(QNetworkReply::OperationCanceledError, "Operation canceled"),
         "A operacao foi cancelada antes de terminar."},
        {"redirect keeps its own text", network(QNetworkReply::InsecureRedirectError, "Redirecionou"),
         "Redirecionou"},
        {"server message", AppError::server("Senha incorreta."), "Senha incorreta."},
        {"server message with the prefix", AppError::server("Bad state: X"), "X"},
        {"blank validation", AppError::validation("   "), kFallback},
        {"server text that names a socket failure", AppError::server("SocketException: x"), kConnection},
        {"outdated rule", AppError::server("ESTE ACESSO E EXCLUSIVO PARA PERFIL DE PRADELSO."),
         kOutdatedRule},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cleanAppError(c.error).toStdString(), c.expected) << c.name;
}

// The update check lists each address with its failure: a network failure in Portuguese.
TEST(NetworkFailureText, ByQtErrorCode) {
    // Every call carries the same English message, so the different results come only from the Qt
    // error code.
    const auto network = [](QNetworkReply::NetworkError code) {
        return AppError{AppError::Kind::Network,
                        QStringLiteral("Host api.exemplo.test not found"),
                        {},
                        static_cast<int>(code)};
    };
    EXPECT_EQ(networkFailureText(network(QNetworkReply::HostNotFoundError)),
              "Servidor nao encontrado. Confira o endereco do servidor e a internet.");
    EXPECT_EQ(networkFailureText(network(QNetworkReply::ConnectionRefusedError)),
              "O servidor recusou a conexao. Tente novamente em alguns minutos.");
    EXPECT_EQ(networkFailureText(network(QNetworkReply::UnknownNetworkError)),
              "Falha de comunicacao com o servidor. Verifique a internet e tente novamente.");
    // A non-network error keeps its own message unchanged.
    EXPECT_EQ(networkFailureText(AppError::server("Recusado.")), "Recusado.");
}

}  // namespace
