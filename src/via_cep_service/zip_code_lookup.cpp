/*
 * Guards and runs one postal-code lookup at a time for a form, then turns the address into
 * key/value pairs for its fields. start() reduces the field text to digits, refuses wrong lengths,
 * a lookup already running and silent repeats, and records the code. lookUp() runs the service for
 * that recorded code. The caller must call finish() afterwards, or every later start() returns
 * Nothing.
 */
#include "via_cep_service/zip_code_lookup.h"

#include "platform/text_rules.h"
#include "via_cep_service/via_cep_service.h"

namespace {

// Only ASCII digits survive, so "01001-000" becomes "01001000".
QString digitsOf(const QString& text) {
    QString digits;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    }
    return digits;
}

// As the forms read their starting values: trimmed, "null" read as empty.
QString replyText(const QString& text) {
    const QString trimmed = trimText(text);
    return trimmed == QLatin1String("null") ? QString() : trimmed;
}

// The service is taken by value, so the coroutine frame keeps it alive even if the ZipCodeLookup
// is destroyed mid-wait.
QCoro::Task<Result<ZipCodeLookup::Fields>> lookUpWith(std::shared_ptr<ViaCepService> service, QString code) {
    const Result<CepAddress> address = co_await service->lookup(code);
    if (!address)
        co_return fail(address.error());
    // "zipcode" is always first and always present; the other keys are added only when non-empty.
    ZipCodeLookup::Fields fields{{ZipCodeLookup::kFieldKey, code}};
    const auto add = [&fields](const char* key, const QString& value) {
        if (!value.isEmpty())
            fields.append({QString::fromLatin1(key), value});
    };
    add("street", replyText(address->street));
    add("district", replyText(address->district));
    add("city", replyText(address->city));
    add("state", replyText(address->state).toUpper());
    // The code is reduced to its digits, e.g. "12-34" gives "1234".
    add("city_ibge_code", digitsOf(replyText(address->ibgeCode)));
    co_return fields;
}

}  // namespace

ZipCodeLookup::ZipCodeLookup(std::shared_ptr<ViaCepService> service) : m_service(std::move(service)) {}

ZipCodeLookup::Start ZipCodeLookup::start(const QString& fieldText, bool silent) {
    const QString digits = digitsOf(fieldText);
    // The length check comes before the running check, so a non-silent wrong code is reported even
    // while a lookup runs.
    if (digits.size() != kDigits)
        return silent ? Start::Nothing : Start::WrongDigits;
    // Only a silent call skips a repeat; a non-silent start with the same code runs again.
    if (m_running || (silent && digits == m_lastCode))
        return Start::Nothing;
    m_running = true;
    // lookUp() reads this, so start() must return Started before lookUp() is called.
    m_lastCode = digits;
    return Start::Started;
}

QCoro::Task<Result<ZipCodeLookup::Fields>> ZipCodeLookup::lookUp() const {
    return lookUpWith(m_service, m_lastCode);
}
