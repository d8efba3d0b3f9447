/*
 * Holds the bulk tax form's values and decides what is sent. Setters store a value and emit
 * changed(), which the dialog turns into a redraw; texts are kept per field, and only the NCM text
 * sets off further work. NCM edits go through scheduleNcmLookup, which restarts a single-shot
 * timer. The timer's timeout starts lookupNcm, whose answer is applied only while the state is
 * open and the field still holds the same digits. submit() asks collectFields for the current
 * action's JSON fields, then checks that some value is given and that a reason is written; close()
 * stops the timer and marks every pending flow closed.
 */
#include "screens/tax_review_screen/bulk_change/bulk_tax_dialog_state.h"

#include <QTimer>

#include "platform/clean_app_error.h"
#include "platform/owned_flow.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "screens/tax_review_screen/tax_decimal_text.h"

namespace tax_review {

namespace {

// Upper bound for the desonerated ICMS rate; 100 itself passes.
constexpr double kDesonRateLimit = 100;

// Only strings that trim to empty count as blank. Numbers, including a profile id of 0, count as a
// value.
bool isBlank(const JsonNode& value) {
    return value.type() == JsonNode::Type::String && value.stringValue().trimmed().isEmpty();
}

}  // namespace

// Code and label per action. The codes are the action select's values and are turned back into
// actions by fromCode.
const CodeTable<BulkTaxAction>& bulkTaxActions() {
    static const CodeTable<BulkTaxAction> actions{CodeRows<BulkTaxAction, kBulkTaxActionCount>({
        {BulkTaxAction::TaxProfile, "tax_profile", "Perfil tributario"},
        {BulkTaxAction::ReformProfile, "reform_profile", "Perfil da Reforma"},
        {BulkTaxAction::Ncm, "ncm", "NCM"},
        {BulkTaxAction::Cest, "cest", "CEST"},
        {BulkTaxAction::Benefit, "benefit", "Codigo de beneficio"},
        {BulkTaxAction::Origin, "origin", "Origem fiscal"},
        {BulkTaxAction::Deson, "deson", "ICMS desonerado"},
        {BulkTaxAction::Special, "special", "Tipo fiscal especial"},
        {BulkTaxAction::Anp, "anp", "Codigo ANP"},
    })};
    return actions;
}

// The clear check is offered only for these actions. The two profile actions instead carry a 0
// "Limpar perfil" entry in their lists.
bool bulkActionSupportsClear(BulkTaxAction action) {
    switch (action) {
        case BulkTaxAction::Ncm:
        case BulkTaxAction::Cest:
        case BulkTaxAction::Benefit:
        case BulkTaxAction::Origin:
        case BulkTaxAction::Deson:
        case BulkTaxAction::Anp:
            return true;
        case BulkTaxAction::TaxProfile:
        case BulkTaxAction::ReformProfile:
        case BulkTaxAction::Special:
            break;
    }
    return false;
}

// Keeps ASCII digits only, so "1234.56.78" gives "12345678". It compares typed codes with server
// codes that may carry dots.
QString ncmDigitsOf(const QString& text) {
    QString digits;
    for (QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    }
    return digits;
}

// Checks run in a fixed order: no digits gives the default notice, then loading, then a message,
// then no answer yet (Waiting for 8 digits, Incomplete otherwise), then the answer itself.
NcmNotice ncmNotice(const std::optional<TaxReviewNcmInfo>& info, bool loading, const QString& message,
                    const QString& digits) {
    if (digits.isEmpty())
        return {};
    if (loading)
        return {NcmNoticeKind::Loading, QStringLiteral("Validando NCM %1...").arg(digits)};
    if (!message.isEmpty())
        return {NcmNoticeKind::Error, message};
    if (!info) {
        if (digits.size() == 8)
            return {NcmNoticeKind::Waiting, QStringLiteral("Aguardando validacao do NCM.")};
        return {NcmNoticeKind::Incomplete, QStringLiteral("Informe os 8 digitos do NCM.")};
    }
    // A valid code shows its description, or the status label when there is none, plus the end
    // date if given. An invalid one shows the status, description and any replacement code, joined
    // by " | ".
    QString text = QStringLiteral("NCM ") + info->code + QStringLiteral(": ");
    if (info->isValid()) {
        text += info->description.isEmpty() ? info->statusLabel : info->description;
        if (!info->validTo.isEmpty())
            text += QStringLiteral(" | Valido ate ") + info->validTo;
        return {NcmNoticeKind::Valid, text};
    }
    text += info->statusLabel;
    if (!info->description.isEmpty())
        text += QStringLiteral(" | ") + info->description;
    if (!info->replacementCode.isEmpty())
        text += QStringLiteral(" | Substituto ") + info->replacementCode;
    return {NcmNoticeKind::Invalid, text};
}

BulkTaxDialogState::BulkTaxDialogState(PradelsoApiClient& client, qint64 companyId, QObject* parent)
    : QObject(parent), m_client(client), m_companyId(companyId), m_ncmTimer(new QTimer(this)) {
    m_ncmTimer->setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the wait is a promise to the typist.
    m_ncmTimer->setTimerType(Qt::PreciseTimer);
    m_ncmTimer->setInterval(kNcmLookupDelayMs);
    // The pending digits are read when the timer fires, so only the last scheduled code is looked
    // up.
    connect(m_ncmTimer, &QTimer::timeout, this, [this] { startOwnedFlow(this, lookupNcm(m_pendingNcm)); });
}

// Switching action resets the clear check and any error, and leaving NCM drops its lookup state.
// Typed texts are kept, so coming back to NCM schedules a lookup for the digits still in the
// field.
void BulkTaxDialogState::setAction(BulkTaxAction action) {
    m_action = action;
    m_clearValue = false;
    m_error.clear();
    if (action != BulkTaxAction::Ncm) {
        m_ncmTimer->stop();
        m_ncmInfo.reset();
        m_ncmMessage.clear();
        m_ncmLoading = false;
    }
    emit changed();
    if (action == BulkTaxAction::Ncm)
        scheduleNcmLookup();
}

void BulkTaxDialogState::setTaxProfileId(qint64 id) {
    m_taxProfileId = id;
    emit changed();
}

void BulkTaxDialogState::setReformProfileId(qint64 id) {
    m_reformProfileId = id;
    emit changed();
}

void BulkTaxDialogState::setOriginCode(const QString& code) {
    m_originCode = code;
    emit changed();
}

void BulkTaxDialogState::setSpecialFiscalType(const QString& key) {
    m_specialFiscalType = key;
    emit changed();
}

// scheduleNcmLookup ignores this unless the action is NCM. There, checking clear drops the NCM
// answer and the message.
void BulkTaxDialogState::setClearValue(bool clear) {
    m_clearValue = clear;
    emit changed();
    scheduleNcmLookup();
}

QString BulkTaxDialogState::text(BulkText which) const {
    return m_texts[static_cast<int>(which)];
}

// Only NCM edits lead to a changed(); the other texts are read at submit. An unchanged text
// returns early, so it does not restart the NCM wait.
void BulkTaxDialogState::setText(BulkText which, const QString& text) {
    QString& slot = m_texts[static_cast<int>(which)];
    if (slot == text)
        return;
    slot = text;
    if (which == BulkText::Ncm)
        scheduleNcmLookup();
}

bool BulkTaxDialogState::ncmLookupPending() const {
    return m_ncmTimer->isActive();
}

// Every call restarts the timer, so the lookup runs only after kNcmLookupDelayMs with no newer
// call. Clearing, or a code that is not 8 digits, cancels the wait. For example, "12345" sets the
// hint to type 8 digits, while an empty field or a checked clear sets no message.
void BulkTaxDialogState::scheduleNcmLookup() {
    if (m_action != BulkTaxAction::Ncm || !isOpen())
        return;
    m_ncmTimer->stop();
    const QString digits = ncmDigits();
    if (m_clearValue || digits.size() != 8) {
        m_ncmInfo.reset();
        m_ncmLoading = false;
        m_ncmMessage = !digits.isEmpty() && !m_clearValue
                           ? QStringLiteral("Informe os 8 digitos do NCM para validar.")
                           : QString();
        emit changed();
        return;
    }
    // While the wait runs the note says so, instead of the hint for a short code or the
    // answer for a code no longer typed.
    const bool otherCode = m_ncmInfo && ncmDigitsOf(m_ncmInfo->code) != digits;
    const bool stale = otherCode || !m_ncmMessage.isEmpty();
    if (stale) {
        if (otherCode)
            m_ncmInfo.reset();
        m_ncmMessage.clear();
        emit changed();
    }
    // The digits the timer will look up. An answer already held for these same digits stays shown
    // meanwhile.
    m_pendingNcm = digits;
    m_ncmTimer->start();
}

// Takes the code by value, since the coroutine outlives the caller's frame. It marks loading,
// waits for the server, then applies either the answer or the cleaned error text.
QCoro::Task<void> BulkTaxDialogState::lookupNcm(QString code) {
    const AsyncScope scope = openScope();
    if (!scope)
        co_return;
    m_ncmLoading = true;
    m_ncmMessage.clear();
    emit changed();

    // Read into locals before the wait, so the call itself needs nothing from this object.
    PradelsoApiClient& client = m_client;
    const qint64 companyId = m_companyId;
    Result<TaxReviewNcmInfo> answer = co_await client.taxReviewNcmLookup(code, companyId);
    // Answers for a code the field no longer holds never replace the current state.
    if (!scope || ncmDigits() != code)
        co_return;
    if (answer) {
        m_ncmInfo = *answer;
        m_ncmMessage.clear();
    } else {
        m_ncmInfo.reset();
        // A failure leaves no answer, so submit keeps refusing the NCM until a later lookup
        // succeeds.
        m_ncmMessage = cleanAppError(answer.error());
    }
    m_ncmLoading = false;
    emit changed();
}

// Fills fields for the current action and returns a refusal message, or nullopt when the input is
// acceptable. With clear on, typed values read as empty strings.
std::optional<QString> BulkTaxDialogState::collectFields(JsonNode& fields) {
    const bool clear = m_clearValue;
    auto typed = [&](BulkText which) { return clear ? QString() : text(which).trimmed(); };

    switch (m_action) {
        case BulkTaxAction::TaxProfile:
            // Negative ids are the "Escolha" placeholder; 0, the clear entry, passes.
            if (m_taxProfileId < 0)
                return QStringLiteral("Escolha o perfil tributario ou Limpar.");
            fields.insert(QStringLiteral("tax_profile_id"), m_taxProfileId);
            break;
        case BulkTaxAction::ReformProfile:
            if (m_reformProfileId < 0)
                return QStringLiteral("Escolha o perfil da Reforma ou Limpar.");
            fields.insert(QStringLiteral("tax_reform_profile_id"), m_reformProfileId);
            break;
        case BulkTaxAction::Ncm:
            if (!clear) {
                const QString digits = ncmDigits();
                if (digits.size() != 8)
                    return QStringLiteral("Informe um NCM com 8 digitos.");
                if (m_ncmLoading)
                    return QStringLiteral("Aguarde a validacao do NCM.");
                // The server may write the code with its dots: only the digits are compared.
                if (!m_ncmInfo || ncmDigitsOf(m_ncmInfo->code) != digits) {
                    // A missing or outdated answer starts a new lookup wait before refusing, so
                    // pressing "Aplicar" again once the lookup ends can pass.
                    scheduleNcmLookup();
                    return QStringLiteral("Valide o NCM antes de aplicar.");
                }
                if (!m_ncmInfo->isValid())
                    return QStringLiteral("NCM %1 nao esta valido: %2.")
                        .arg(m_ncmInfo->code, m_ncmInfo->statusLabel);
            }
            // Clearing sends an empty code; otherwise the bare 8 digits are sent.
            fields.insert(QStringLiteral("ncm_code"), clear ? QString() : ncmDigits());
            break;
        case BulkTaxAction::Cest:
            fields.insert(QStringLiteral("cest_code"), typed(BulkText::Cest));
            break;
        case BulkTaxAction::Benefit:
            fields.insert(QStringLiteral("benefit_code"), typed(BulkText::Benefit));
            break;
        case BulkTaxAction::Anp:
            fields.insert(QStringLiteral("anp_code"), typed(BulkText::Anp));
            break;
        case BulkTaxAction::Origin:
            if (!clear && m_originCode.isEmpty())
                return QStringLiteral("Escolha a origem fiscal.");
            fields.insert(QStringLiteral("origin_code"), clear ? QString() : m_originCode);
            break;
        case BulkTaxAction::Deson: {
            // The rate goes as a decimal with "." and two places, like every rate we send.
            const QString rate = typed(BulkText::DesonRate);
            // An empty rate skips both checks. For example, "150" is refused and "100" passes.
            if (!rate.isEmpty()) {
                const std::optional<double> value = parseDecimal(rate);
                if (!value)
                    return QStringLiteral("ICMS deson. % deve ser um numero valido.");
                if (*value > kDesonRateLimit)
                    return QStringLiteral("ICMS deson. % deve ficar entre 0 e 100.");
            }
            fields.insert(QStringLiteral("icms_deson_rate"), decimalPayload(rate, 2));
            fields.insert(QStringLiteral("icms_deson_reason"), typed(BulkText::DesonReason));
            break;
        }
        case BulkTaxAction::Special:
            if (m_specialFiscalType.isEmpty())
                return QStringLiteral("Escolha o tipo fiscal especial.");
            fields.insert(QStringLiteral("special_fiscal_type"), m_specialFiscalType);
            break;
    }
    return std::nullopt;
}

// Refusals are checked in order and the first one wins: the action's own check; then, unless
// clearing, at least one non-blank value; then a reason of at least 5 characters after trimming.
// For example, a CEST of spaces is sent as "", which is blank, so it is refused. The reason
// "ajuste" has 6 characters and passes; "ok" does not.
std::optional<BulkTaxChange> BulkTaxDialogState::submit() {
    JsonNode fields = JsonNode::object();
    std::optional<QString> refusal = collectFields(fields);
    if (!refusal && !m_clearValue) {
        bool anyValue = false;
        for (const QString& key : fields.keys())
            anyValue = anyValue || !isBlank(*fields.find(key));
        if (!anyValue)
            refusal = QStringLiteral("Informe o valor que sera aplicado.");
    }
    const QString reason = text(BulkText::Reason).trimmed();
    if (!refusal && reason.size() < 5)
        refusal = QStringLiteral("Informe o motivo da alteracao.");
    // The refusal is kept for the error label and announced through changed(); the caller gets
    // nothing to apply.
    if (refusal) {
        m_error = *refusal;
        emit changed();
        return std::nullopt;
    }
    return BulkTaxChange{std::move(fields), reason};
}

// After this, scheduleNcmLookup returns at once, and a lookup already in flight drops its answer.
void BulkTaxDialogState::close() {
    m_generation.close();
    m_ncmTimer->stop();
}

}  // namespace tax_review
