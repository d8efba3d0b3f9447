#pragma once

#include <QString>

#include <QCoroTask>

#include "platform/app_error.h"
#include "platform/http/http_client.h"

// An address as the postal-code service gives it, every value trimmed ("" when absent).
struct CepAddress {
    QString cep;
    QString street;
    QString district;
    QString city;
    QString state;  // upper case
    QString ibgeCode;
};

// The public ViaCEP postal-code service. Its base address is the installation setting
// "viacep_url" (https, or http on this computer only). No application headers or token are
// sent. Failures carry the user's text: "CEP nao encontrado." for an unknown code,
// "Nao foi possivel consultar o CEP." for a refusal or an unreadable reply.
class ViaCepService {
public:
    static constexpr int kTimeoutMs = 12000;

    // The address from "viacep_url", with the given limit for the whole lookup.
    ViaCepService();
    explicit ViaCepService(int timeoutMs);
    explicit ViaCepService(QString baseUrl, int timeoutMs = kTimeoutMs);

    const QString& baseUrl() const { return m_baseUrl; }

    // `cep` holds the 8 digits.
    QCoro::Task<Result<CepAddress>> lookup(QString cep);

private:
    QString m_baseUrl;
    int m_timeoutMs;
    HttpClient m_http;
};
