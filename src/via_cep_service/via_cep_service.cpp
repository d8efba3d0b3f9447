/*
 * Looks a postal code up over HTTP and turns the JSON reply into a CepAddress, with every failure
 * mapped to an AppError that carries the user's text. The base address comes from the caller or
 * from the installation setting "viacep_url", and it is trimmed and stripped of trailing slashes
 * once, in the constructor. Each lookup checks the address again before anything is sent. The
 * request URL is built by plain concatenation, then sent through the member HttpClient with one
 * limit for the whole exchange.
 */
#include "via_cep_service/via_cep_service.h"

#include <QUrl>

#include "models/json_conversions.h"
#include "platform/http/url_encoding.h"
#include "platform/installation_settings.h"
#include "platform/json/json_value.h"
#include "platform/text_rules.h"

namespace {

const QString kNotFound = QStringLiteral("CEP nao encontrado.");
const QString kUnavailable = QStringLiteral("Nao foi possivel consultar o CEP.");

AppError unavailable(QString detail) {
    AppError error = AppError::server(kUnavailable);
    error.detail = std::move(detail);
    return error;
}

}  // namespace

ViaCepService::ViaCepService() : ViaCepService(kTimeoutMs) {}

ViaCepService::ViaCepService(int timeoutMs)
    : ViaCepService(
          InstallationSettings::value(QStringLiteral("viacep_url"), QStringLiteral("https://viacep.com.br")),
          timeoutMs) {}

ViaCepService::ViaCepService(QString baseUrl, int timeoutMs)
    : m_baseUrl(trimText(baseUrl)), m_timeoutMs(timeoutMs) {
    while (m_baseUrl.endsWith(QLatin1Char('/')))
        m_baseUrl.chop(1);
}

QCoro::Task<Result<CepAddress>> ViaCepService::lookup(QString cep) {
    const QUrl base(m_baseUrl, QUrl::StrictMode);
    const QString scheme = base.scheme().toLower();
    // Plain http passes only when isLoopbackHost accepts the host; any other scheme, or a URL that
    // fails strict parsing or has no host, is refused before any request.
    const bool allowed =
        scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopbackHost(base.host()));
    if (!base.isValid() || base.host().isEmpty() || !allowed) {
        co_return fail(unavailable(QStringLiteral("endereco do servico de CEP recusado: %1").arg(m_baseUrl)));
    }

    HttpRequest request;
    request.url = QUrl(m_baseUrl + QStringLiteral("/ws/") + cep + QStringLiteral("/json/"));
    // The whole lookup, so that a server dripping bytes can't hold the dialog either.
    request.totalTimeoutMs = m_timeoutMs;
    auto response = co_await m_http.send(request);
    if (!response) {
        // A timeout keeps the client's error and only swaps its message; every other failure keeps
        // just the detail, under the shared "unavailable" text.
        if (response.error().isTimeout()) {
            AppError error = response.error();
            error.message = QStringLiteral("O servico de CEP nao respondeu a tempo.");
            co_return fail(error);
        }
        co_return fail(unavailable(response.error().detail));
    }
    // Any status outside 200..299 fails with the code as detail, e.g. 404 gives "HTTP 404".
    if (response->status < 200 || response->status > 299) {
        co_return fail(unavailable(QStringLiteral("HTTP %1").arg(response->status)));
    }
    const std::optional<JsonValue> parsed = JsonValue::parse(response->body);
    if (!parsed)
        co_return fail(unavailable(QStringLiteral("resposta que nao e JSON")));
    // The service says "erro": true for an unknown code, some of its versions as the text
    // "true"; either way nothing is filled.
    if (!parsed->isObject() || asBool((*parsed)["erro"]))
        co_return fail(AppError::server(kNotFound));

    const JsonValue& reply = *parsed;
    CepAddress address;
    // The code is echoed as the caller passed it, not as the service returned it.
    address.cep = cep;
    address.street = asText(reply["logradouro"]);
    address.district = asText(reply["bairro"]);
    address.city = asText(reply["localidade"]);
    address.state = asText(reply["uf"]).toUpper();
    address.ibgeCode = asText(reply["ibge"]);
    co_return address;
}
