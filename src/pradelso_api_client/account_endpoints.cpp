// Login, logout, registration, companies and the company requests.
#include "models/json_conversions.h"
#include "platform/app_version.h"
#include "platform/text_rules.h"
#include "pradelso_api_client/pradelso_api_client.h"

namespace {

// Login and registration name the application to the server.
void appendAppIdentity(JsonNode& body) {
    // The version and build sent here are the same constants that prepare() also puts into the
    // headers of every request.
    body.insert(QStringLiteral("app"), "ovrin-pradelso");
    body.insert(QStringLiteral("version"), kAppVersion);
    body.insert(QStringLiteral("build"), kAppBuild);
    body.insert(QStringLiteral("channel"), "homologacao");
}

}  // namespace

// The identifier is sent trimmed and the password exactly as typed, and the request carries no
// bearer header even when a token from an earlier session is still held.
QCoro::Task<Result<LoginResult>> PradelsoApiClient::login(QString serverAddress, QString identifier,
                                                          QString password) {
    // The new address stays even when the login then fails.
    m_baseUrl = cleanBaseUrl(serverAddress);
    JsonNode body = JsonNode::object({
        {QStringLiteral("identifier"), trimText(identifier)},
        {QStringLiteral("password"), password},
    });
    appendAppIdentity(body);
    auto payload = co_await postJson(QStringLiteral("/login"), std::move(body),
                                     QStringLiteral("Nao foi possivel entrar."), {.authenticated = false});
    if (!payload)
        co_return fail(payload.error());

    const JsonValue tokenValue = (*payload)["token"];
    // A token that is missing, null or only white space counts as none, so the login fails as a
    // server error and m_token keeps whatever it held before.
    const QString token = tokenValue.isMissingOrNull() ? QString() : trimText(tokenValue.text());
    if (token.isEmpty())
        co_return fail(AppError::server(QStringLiteral("A API nao retornou token de acesso.")));
    // The token is stored before the user is checked, and the check below clears it again, so a
    // rejected user ends with no token at all, not even the previous session's.
    m_token = token;

    LoginResult result;
    result.token = token;
    result.user = PradelsoUser::fromJson(asMap((*payload)["user"]));
    // The companies come from the login reply itself, without a separate call to companies().
    result.companies = asRecordList<PradelsoCompany>((*payload)["companies"]);
    if (!result.user.canUsePradelsoApp()) {
        m_token.clear();
        co_return fail(AppError::server(
            QStringLiteral("Este usuario nao possui acesso ao modulo fiscal do Ovrin Pradelso.")));
    }
    co_return result;
}

// With no server address or no token, nothing is sent and the token is just cleared. If prepare()
// or the transport fails, the function returns before the clear and m_token is kept. Any reply
// that arrives, whatever its status, lets the token be cleared.
QCoro::Task<Result<void>> PradelsoApiClient::logout() {
    if (!m_baseUrl.isEmpty() && !m_token.isEmpty()) {
        auto request = prepare("POST", QStringLiteral("/logout"), {}, std::nullopt, {});
        if (!request)
            co_return fail(request.error());
        // The reply is not read; only a transport failure reaches the caller.
        auto response = co_await m_http.send(std::move(*request));
        if (!response)
            co_return fail(response.error());
    }
    m_token.clear();
    co_return Result<void>{};
}

// Like login, this sets m_baseUrl first and sends without authentication, and it trims every
// field, the passwords included. On success the result is the server's message, or the default
// text when the message is missing or null.
QCoro::Task<Result<QString>> PradelsoApiClient::registerPradelso(QString serverAddress, QString cpf,
                                                                 QString email, QString name,
                                                                 QString password,
                                                                 QString passwordConfirmation,
                                                                 QString whatsapp) {
    m_baseUrl = cleanBaseUrl(serverAddress);
    JsonNode body = JsonNode::object({
        {QStringLiteral("name"), trimText(name)},
        {QStringLiteral("cpf"), trimText(cpf)},
        {QStringLiteral("email"), trimText(email)},
        {QStringLiteral("whatsapp"), trimText(whatsapp)},
        {QStringLiteral("password"), trimText(password)},
        {QStringLiteral("password_confirmation"), trimText(passwordConfirmation)},
    });
    appendAppIdentity(body);
    auto payload =
        co_await postJson(QStringLiteral("/register"), std::move(body),
                          QStringLiteral("Nao foi possivel criar o cadastro."), {.authenticated = false});
    if (!payload)
        co_return fail(payload.error());
    co_return messageOr(*payload, QStringLiteral("Cadastro criado."));
}

// The list is read from "items" and only when that key is missing or null from "companies". So a
// reply with an empty "items" array gives an empty list even when "companies" is filled.
QCoro::Task<Result<QList<PradelsoCompany>>> PradelsoApiClient::companies() {
    auto payload = co_await getJson(QStringLiteral("/companies"), {},
                                    QStringLiteral("Nao foi possivel listar clientes."));
    if (!payload)
        co_return fail(payload.error());
    const JsonValue items = (*payload)["items"];
    co_return asRecordList<PradelsoCompany>(items.isMissingOrNull() ? (*payload)["companies"] : items);
}

// The company object is posted as given, with no trimming, and the result is built from the
// reply's "company" member.
QCoro::Task<Result<PradelsoCompany>> PradelsoApiClient::createCompany(JsonNode company) {
    auto payload = co_await postJson(QStringLiteral("/companies"), std::move(company),
                                     QStringLiteral("Nao foi possivel cadastrar a empresa."));
    if (!payload)
        co_return fail(payload.error());
    co_return PradelsoCompany::fromJson(asMap((*payload)["company"]));
}

QCoro::Task<Result<JsonValue>> PradelsoApiClient::checkCompanyDocument(QString document) {
    // Bodies are built before co_await: GCC 12 miscompiles initializer lists inside it.
    JsonNode body = JsonNode::object({{QStringLiteral("document"), trimText(document)}});
    // The whole judged payload is handed back, and reading it is left to the caller.
    co_return co_await postJson(QStringLiteral("/companies/check-document"), std::move(body),
                                QStringLiteral("Nao foi possivel validar o documento da empresa."));
}

QCoro::Task<Result<JsonValue>> PradelsoApiClient::requestCompanyAccess(QString document, QString message) {
    JsonNode body = JsonNode::object({
        {QStringLiteral("document"), trimText(document)},
        {QStringLiteral("message"), trimText(message)},
    });
    co_return co_await postJson(QStringLiteral("/access-requests"), std::move(body),
                                QStringLiteral("Nao foi possivel enviar o pedido de acesso."));
}

// The certificate file travels as Base64 text in pfx_base64, next to its password and
// confirmation, both sent untrimmed. save is set to true, and the updated company is read from the
// reply's "company" member.
QCoro::Task<Result<PradelsoCompany>> PradelsoApiClient::updateCompanyCertificate(qint64 companyId,
                                                                                 QString certificateName,
                                                                                 QString password,
                                                                                 QString passwordConfirmation,
                                                                                 QByteArray certificate) {
    JsonNode body = JsonNode::object({
        {QStringLiteral("company_id"), companyId},
        {QStringLiteral("save"), true},
        {QStringLiteral("certificate_name"), trimText(certificateName)},
        {QStringLiteral("pfx_base64"), QString::fromLatin1(certificate.toBase64())},
        {QStringLiteral("password"), password},
        {QStringLiteral("password_confirmation"), passwordConfirmation},
    });
    auto payload = co_await postJson(QStringLiteral("/certificates/validate"), std::move(body),
                                     QStringLiteral("Nao foi possivel atualizar o certificado."));
    if (!payload)
        co_return fail(payload.error());
    co_return PradelsoCompany::fromJson(asMap((*payload)["company"]));
}
