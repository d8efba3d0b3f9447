#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/json/json_node.h"
#include "platform/json/json_value.h"
#include "via_cep_service/via_cep_service.h"

// How the server answered "is this CPF/CNPJ known?", with the message dialog it calls for.
struct DocumentCheckAnswer {
    enum class Kind { AlreadyLinked, NeedsAccess, Pending, Free };
    Kind kind = Kind::Free;
    QString title;    // empty for Free
    QString message;  // the server's message, or the fixed text of the kind

    // "status" and "message" of the reply; any unknown or missing status is Free.
    static DocumentCheckAnswer read(const JsonValue& reply);
};

// What the company registration dialog holds while it is open: one text per input (by the
// input's JSON key), the tax regime and the three busy flags. The dialog binds its fields to
// it; the rules live here so that they are tested without widgets. UI thread only.
class CompanyRegistrationState : public QObject {
    Q_OBJECT
public:
    static constexpr char kInvalidDocument[] =
        "Informe CPF valido com 11 numeros ou CNPJ valido com 14 posicoes alfanumericas.";

    struct TaxRegime {
        QString label;
        QString value;
    };

    // The inputs' keys in the order of the request body.
    static const QStringList& fieldKeys();
    static const QList<TaxRegime>& taxRegimes();

    explicit CompanyRegistrationState(const QString& initialDocument = {}, QObject* parent = nullptr);

    QString value(const QString& key) const { return m_values.value(key); }
    void setValue(const QString& key, const QString& text);

    const QString& taxRegime() const { return m_taxRegime; }
    // An empty value keeps the current regime.
    void chooseTaxRegime(const QString& value);

    bool saving() const { return m_saving; }
    bool checkingDocument() const { return m_checkingDocument; }
    bool lookingUpCep() const { return m_lookingUpCep; }
    void setSaving(bool on);
    void setCheckingDocument(bool on);
    void setLookingUpCep(bool on);

    // Writes the normalised document back; none when it is not a valid CPF or CNPJ.
    std::optional<QString> normalizeDocument();
    // The first problem of the inputs, or none. Writes normalised values back as it goes.
    std::optional<QString> validateFields();
    // The postal code's digits, when there are exactly 8.
    std::optional<QString> cepForLookup() const;
    // Overwrites the address inputs, also with empty texts.
    void applyAddress(const CepAddress& address);
    // Every input trimmed in key order, then the regime and the module switches.
    JsonNode requestBody() const;

signals:
    void valueChanged(const QString& key);
    void busyChanged();

private:
    void setFlag(bool& flag, bool on);

    QHash<QString, QString> m_values;
    QString m_taxRegime = QStringLiteral("SN");
    bool m_saving = false;
    bool m_checkingDocument = false;
    bool m_lookingUpCep = false;
};
