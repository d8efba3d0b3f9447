/*
 * Holds the registration form's texts and busy flags and applies the form's rules without widgets.
 * Texts are kept per JSON key, and setValue signals only real changes. The validation and
 * normalisation methods write cleaned values back through setValue, so the bound fields show them.
 * DocumentCheckAnswer turns the server's document-check reply into a kind plus the title and
 * message to show, and requestBody turns the texts into the creation request.
 */
#include "screens/client_workspace_screen/company_dialogs/company_registration_state.h"

#include <QRegularExpression>

#include "document_validators/document_validators.h"
#include "models/json_conversions.h"
#include "platform/text_rules.h"

namespace {

// Reuses the CPF normaliser for the phone, the postal code and the IBGE code; the sizes checked
// afterwards count the characters of its result.
QString digitsOf(const QString& text) {
    return DocumentValidators::normalizeCpf(text);
}

}  // namespace

DocumentCheckAnswer DocumentCheckAnswer::read(const JsonValue& reply) {
    const QString status = asText(reply["status"]);
    const QString message = asText(reply["message"]);
    const QString alreadyExists = QStringLiteral(
        "Esta empresa ja existe no Ovrin. Envie um pedido de acesso ao cliente antes de cadastrar "
        "novamente.");
    DocumentCheckAnswer answer;
    // Example: status "pending" with an empty message gives Pending, the title "Pedido pendente"
    // and the fixed already-exists text. A status matching none of the three leaves the defaults:
    // Free, with an empty title and message.
    if (status == QLatin1String("already_linked")) {
        answer.kind = Kind::AlreadyLinked;
        answer.title = QStringLiteral("Empresa ja liberada");
        answer.message =
            message.isEmpty() ? QStringLiteral("Esta empresa ja esta liberada para este usuario.") : message;
    } else if (status == QLatin1String("needs_access") || status == QLatin1String("pending")) {
        answer.kind = status == QLatin1String("pending") ? Kind::Pending : Kind::NeedsAccess;
        answer.title = answer.kind == Kind::Pending ? QStringLiteral("Pedido pendente")
                                                    : QStringLiteral("Empresa ja cadastrada");
        answer.message = message.isEmpty() ? alreadyExists : message;
    }
    return answer;
}

const QStringList& CompanyRegistrationState::fieldKeys() {
    // Besides setting the body's order, this list is the set of keys the state accepts, because
    // setValue ignores any other key.
    static const QStringList keys = {
        QStringLiteral("legal_name"),
        QStringLiteral("trade_name"),
        QStringLiteral("document"),
        QStringLiteral("email"),
        QStringLiteral("phone"),
        QStringLiteral("zipcode"),
        QStringLiteral("street"),
        QStringLiteral("number"),
        QStringLiteral("district"),
        QStringLiteral("city"),
        QStringLiteral("state"),
        QStringLiteral("national_ibge_code"),
        QStringLiteral("municipal_registration"),
        QStringLiteral("state_registration"),
    };
    return keys;
}

const QList<CompanyRegistrationState::TaxRegime>& CompanyRegistrationState::taxRegimes() {
    // The label is shown and the value is stored and sent as tax_regime; the default "SN" is the
    // first entry.
    static const QList<TaxRegime> regimes = {
        {QStringLiteral("Simples Nacional"), QStringLiteral("SN")},
        {QStringLiteral("MEI"), QStringLiteral("MEI")},
        {QStringLiteral("Lucro Presumido"), QStringLiteral("LP")},
        {QStringLiteral("Lucro Real"), QStringLiteral("LR")},
    };
    return regimes;
}

CompanyRegistrationState::CompanyRegistrationState(const QString& initialDocument, QObject* parent)
    : QObject(parent) {
    for (const QString& key : fieldKeys())
        m_values.insert(key, QString());
    // Replaces the empty document entry with the normalised initial document without validating
    // it; validity is checked only in normalizeDocument.
    m_values.insert(QStringLiteral("document"), DocumentValidators::normalizeCpfCnpj(initialDocument));
}

void CompanyRegistrationState::setValue(const QString& key, const QString& text) {
    auto found = m_values.find(key);
    // No signal for an unknown key or an unchanged text, which ends the loop between an edit's
    // textChanged and the dialog's valueChanged handler.
    if (found == m_values.end() || *found == text)
        return;
    *found = text;
    emit valueChanged(key);
}

void CompanyRegistrationState::chooseTaxRegime(const QString& value) {
    if (!value.isEmpty())
        m_taxRegime = value;
}

// One busyChanged signal serves all three flags and is emitted only on a real change.
void CompanyRegistrationState::setFlag(bool& flag, bool on) {
    if (flag == on)
        return;
    flag = on;
    emit busyChanged();
}

void CompanyRegistrationState::setSaving(bool on) {
    setFlag(m_saving, on);
}
void CompanyRegistrationState::setCheckingDocument(bool on) {
    setFlag(m_checkingDocument, on);
}
void CompanyRegistrationState::setLookingUpCep(bool on) {
    setFlag(m_lookingUpCep, on);
}

std::optional<QString> CompanyRegistrationState::normalizeDocument() {
    const QString document = DocumentValidators::normalizeCpfCnpj(value(QStringLiteral("document")));
    // Written back even when invalid, so the field shows the normalised form alongside the
    // warning.
    setValue(QStringLiteral("document"), document);
    if (!DocumentValidators::isValidCpfOrCnpj(document))
        return std::nullopt;
    return document;
}

// Checks run in this order and the first failure is returned, so later fields are not normalised.
// Email, UF and IBGE code are written back before their test; phone and postal code are written
// back only once their length passes.
std::optional<QString> CompanyRegistrationState::validateFields() {
    if (!normalizeDocument())
        return QString::fromLatin1(kInvalidDocument);

    if (trimText(value(QStringLiteral("legal_name"))).size() < 3)
        return QStringLiteral("Informe a razao social com pelo menos 3 caracteres.");

    const QString email = trimText(value(QStringLiteral("email")));
    setValue(QStringLiteral("email"), email);
    if (!DocumentValidators::isValidEmail(email))
        return QStringLiteral("Informe um e-mail valido.");

    const QString phone = digitsOf(value(QStringLiteral("phone")));
    if (phone.size() != 10 && phone.size() != 11)
        return QStringLiteral("Informe telefone com DDD, usando 10 ou 11 digitos.");
    setValue(QStringLiteral("phone"), phone);

    const QString cep = digitsOf(value(QStringLiteral("zipcode")));
    if (cep.size() != 8)
        return QStringLiteral("Informe CEP com 8 digitos.");
    setValue(QStringLiteral("zipcode"), cep);

    static const QList<std::pair<QString, QString>> required = {
        {QStringLiteral("street"), QStringLiteral("endereco")},
        {QStringLiteral("number"), QStringLiteral("numero")},
        {QStringLiteral("district"), QStringLiteral("bairro")},
        {QStringLiteral("city"), QStringLiteral("cidade")},
        {QStringLiteral("state"), QStringLiteral("UF")},
        {QStringLiteral("national_ibge_code"), QStringLiteral("codigo IBGE")},
    };
    // Emptiness is tested before the formats below, so a blank UF gives "Informe UF da empresa."
    // rather than the two-letter message.
    for (const auto& [key, name] : required) {
        if (trimText(value(key)).isEmpty())
            return QStringLiteral("Informe %1 da empresa.").arg(name);
    }

    // Example: "sp" becomes "SP" and passes, while "S1" or "SPA" fails the pattern.
    const QString state = trimText(value(QStringLiteral("state"))).toUpper();
    setValue(QStringLiteral("state"), state);
    static const QRegularExpression twoLetters(QStringLiteral("^[A-Z]{2}$"));
    if (!twoLetters.match(state).hasMatch())
        return QStringLiteral("Informe UF com 2 letras.");

    const QString ibge = digitsOf(value(QStringLiteral("national_ibge_code")));
    setValue(QStringLiteral("national_ibge_code"), ibge);
    if (ibge.size() != 7)
        return QStringLiteral("Informe codigo IBGE municipal com 7 digitos.");

    return std::nullopt;
}

// Unlike validateFields, this writes nothing back; the lookup receives only the 8-character
// result.
std::optional<QString> CompanyRegistrationState::cepForLookup() const {
    const QString cep = digitsOf(value(QStringLiteral("zipcode")));
    if (cep.size() != 8)
        return std::nullopt;
    return cep;
}

void CompanyRegistrationState::applyAddress(const CepAddress& address) {
    // Each setValue emits valueChanged only for a changed text, so only the altered fields
    // refresh; "number" and the non-address inputs are left as they are.
    setValue(QStringLiteral("zipcode"), address.cep);
    setValue(QStringLiteral("street"), address.street);
    setValue(QStringLiteral("district"), address.district);
    setValue(QStringLiteral("city"), address.city);
    setValue(QStringLiteral("state"), address.state);
    setValue(QStringLiteral("national_ibge_code"), address.ibgeCode);
}

JsonNode CompanyRegistrationState::requestBody() const {
    // Texts go in fieldKeys order, trimmed. The tax regime follows, then four fixed switches:
    // module_nfe_enabled and module_dfe_enabled set to 1, module_nfse_enabled and
    // module_mdfe_enabled set to 0.
    JsonNode body = JsonNode::object();
    for (const QString& key : fieldKeys())
        body.insert(key, trimText(value(key)));
    body.insert(QStringLiteral("tax_regime"), m_taxRegime);
    body.insert(QStringLiteral("module_nfe_enabled"), 1);
    body.insert(QStringLiteral("module_dfe_enabled"), 1);
    body.insert(QStringLiteral("module_nfse_enabled"), 0);
    body.insert(QStringLiteral("module_mdfe_enabled"), 0);
    return body;
}
