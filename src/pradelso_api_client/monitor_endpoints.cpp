// The heartbeat's two calls.
#include "pradelso_api_client/pradelso_api_client.h"

// Hands back the decoded reply untouched, so the caller can read its "commands". A timeout of zero
// leaves the client's default limit in place.
QCoro::Task<Result<JsonValue>> PradelsoApiClient::monitorPulse(JsonNode pulse, int timeoutMs) {
    co_return co_await postJson(QStringLiteral("/monitor/pulse"), std::move(pulse),
                                QStringLiteral("Nao foi possivel enviar o pulso do modulo pradelso."),
                                {.authenticated = true, .timeoutMs = timeoutMs});
}

QCoro::Task<Result<void>> PradelsoApiClient::monitorCommandResult(JsonNode result, int timeoutMs) {
    auto payload = co_await postJson(QStringLiteral("/monitor/command-result"), std::move(result),
                                     QStringLiteral("Nao foi possivel registrar o resultado do comando."),
                                     {.authenticated = true, .timeoutMs = timeoutMs});
    // The payload is dropped once it has been judged. Only success or the AppError reaches the
    // caller.
    if (!payload)
        co_return fail(payload.error());
    co_return Result<void>{};
}
