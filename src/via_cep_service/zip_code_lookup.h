#pragma once

#include <QList>
#include <QString>
#include <memory>
#include <utility>

#include <QCoroTask>

#include "platform/app_error.h"

class ViaCepService;

// The postal-code lookup of the SPED forms (the notes' and the legacy module's): the digits of
// the "zipcode" field looked up one lookup at a time, a silent repeat of the last code
// skipped, and the address given as the form fields it fills. The form keeps its fields and
// errors and shows the texts below. User-interface thread.
class ZipCodeLookup {
public:
    // How long one lookup may take.
    static constexpr int kTimeoutMs = 8000;
    static constexpr qsizetype kDigits = 8;

    static inline const QString kFieldKey = QStringLiteral("zipcode");
    // Under the field and under the form when the field holds other than kDigits digits.
    static inline const QString kWrongDigitsText = QStringLiteral("Informe 8 digitos.");
    static inline const QString kWrongDigitsFormText =
        QStringLiteral("Informe um CEP valido para buscar o endereco.");
    // Under the field, and (unless silent) under the form, when the lookup fails.
    static inline const QString kNotFoundText = QStringLiteral("CEP nao encontrado.");
    static inline const QString kFailedFormText =
        QStringLiteral("Nao foi possivel buscar o CEP. Confira o numero ou preencha o endereco manualmente.");

    // Field key and value, "zipcode" (the digits) first.
    using Fields = QList<std::pair<QString, QString>>;
    enum class Start { Nothing, WrongDigits, Started };

    explicit ZipCodeLookup(std::shared_ptr<ViaCepService> service);

    bool running() const { return m_running; }
    const QString& lastCode() const { return m_lastCode; }

    // A lookup of the field's text: WrongDigits when its digits are not kDigits (Nothing when
    // silent); Nothing while one runs or for a silent repeat of the last code; else Started.
    Start start(const QString& fieldText, bool silent);
    // The address of the code started: "zipcode", then "street", "district", "city", "state"
    // (upper case) and "city_ibge_code" (its digits), each trimmed, "null" read as empty and
    // left out when empty. The service's own text never reaches the user. The task holds the
    // service, so that the form may go while it waits: after it, the form checks its scope
    // and then calls finish().
    QCoro::Task<Result<Fields>> lookUp() const;
    void finish() { m_running = false; }

private:
    std::shared_ptr<ViaCepService> m_service;
    bool m_running = false;
    QString m_lastCode;
};
