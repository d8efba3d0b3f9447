#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <cstddef>
#include <optional>

#include <QCoroTask>

#include "models/code_table.h"
#include "models/tax_review_records.h"
#include "platform/json/json_node.h"
#include "screens/async_scope.h"

class PradelsoApiClient;
class QTimer;

namespace tax_review {

// What the bulk change dialog hands back: the server's field keys with their new values,
// in the order they are sent, and the trimmed reason (at least 5 characters).
struct BulkTaxChange {
    JsonNode fields;
    QString reason;
};

// The entries of "Alterar".
enum class BulkTaxAction { TaxProfile, ReformProfile, Ncm, Cest, Benefit, Origin, Deson, Special, Anp };
// One past the last member above.
inline constexpr std::size_t kBulkTaxActionCount = static_cast<std::size_t>(BulkTaxAction::Anp) + 1;
// Each action's key (the list's value) and label, in the list's order.
const CodeTable<BulkTaxAction>& bulkTaxActions();
// NCM, CEST, benefit, origin, deson and ANP offer "Limpar este campo".
bool bulkActionSupportsClear(BulkTaxAction action);
// Every run of the digits 0-9 in the text, joined in order.
QString ncmDigitsOf(const QString& text);

// What the note under the NCM field shows, in the first case that applies.
enum class NcmNoticeKind { Hidden, Loading, Error, Waiting, Incomplete, Valid, Invalid };
struct NcmNotice {
    NcmNoticeKind kind = NcmNoticeKind::Hidden;
    QString text;
};
NcmNotice ncmNotice(const std::optional<TaxReviewNcmInfo>& info, bool loading, const QString& message,
                    const QString& digits);

// The typed values the bulk change reads when "Aplicar" is pressed.
enum class BulkText { Ncm, Cest, Benefit, DesonRate, DesonReason, Anp, Reason };

// The bulk change dialog's data: the chosen action and values, the error under the reason
// and the NCM lookup. A new NCM is looked up 280 ms after the last change of the field
// (one single-shot timer, restarted on every change); an answer counts only while the state
// is open and the field still holds the code asked. All on the UI thread. The client must
// outlive this object.
class BulkTaxDialogState : public QObject {
    Q_OBJECT
public:
    static constexpr int kNcmLookupDelayMs = 280;

    BulkTaxDialogState(PradelsoApiClient& client, qint64 companyId, QObject* parent = nullptr);

    BulkTaxAction action() const { return m_action; }
    // Resets the tick and the error; an action other than NCM drops the lookup, NCM looks
    // the typed code up again after the wait.
    void setAction(BulkTaxAction action);
    // -1: none chosen; 0: clear the profile.
    qint64 taxProfileId() const { return m_taxProfileId; }
    void setTaxProfileId(qint64 id);
    qint64 reformProfileId() const { return m_reformProfileId; }
    void setReformProfileId(qint64 id);
    const QString& originCode() const { return m_originCode; }
    void setOriginCode(const QString& code);
    const QString& specialFiscalType() const { return m_specialFiscalType; }
    void setSpecialFiscalType(const QString& key);
    bool clearValue() const { return m_clearValue; }
    void setClearValue(bool clear);
    QString text(BulkText which) const;
    // The NCM field's text schedules a lookup; the others are only read by submit().
    void setText(BulkText which, const QString& text);

    const QString& error() const { return m_error; }
    const std::optional<TaxReviewNcmInfo>& ncmInfo() const { return m_ncmInfo; }
    const QString& ncmMessage() const { return m_ncmMessage; }
    bool ncmLoading() const { return m_ncmLoading; }
    bool ncmLookupPending() const;
    QString ncmDigits() const { return ncmDigitsOf(text(BulkText::Ncm)); }
    NcmNotice notice() const { return ncmNotice(m_ncmInfo, m_ncmLoading, m_ncmMessage, ncmDigits()); }

    // "Aplicar": the change, or nothing with the reason in error().
    std::optional<BulkTaxChange> submit();

    // The dialog went away: the timer stops and answers still on their way change nothing.
    void close();
    bool isOpen() const { return !m_generation.isClosed(); }

signals:
    void changed();

private:
    AsyncScope openScope() const { return AsyncScope(this, m_generation, AsyncScope::Follow::Open); }
    void scheduleNcmLookup();
    QCoro::Task<void> lookupNcm(QString code);
    // Fills `fields` for the current action, or gives the message that refuses it.
    std::optional<QString> collectFields(JsonNode& fields);

    PradelsoApiClient& m_client;
    qint64 m_companyId;
    BulkTaxAction m_action = BulkTaxAction::TaxProfile;
    qint64 m_taxProfileId = -1;
    qint64 m_reformProfileId = -1;
    QString m_originCode;
    QString m_specialFiscalType;
    bool m_clearValue = false;
    QString m_texts[7];
    QString m_error;
    QTimer* m_ncmTimer = nullptr;
    QString m_pendingNcm;
    std::optional<TaxReviewNcmInfo> m_ncmInfo;
    QString m_ncmMessage;
    bool m_ncmLoading = false;
    ScopeGeneration m_generation;
};

}  // namespace tax_review
