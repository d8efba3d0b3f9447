/*
 * Decides which document actions apply to a fiscal document row and runs them, and builds the
 * row's error text and tooltips. One constant table holds, for each DocumentAction, its qualifying
 * rule, menu texts, bar button and the tasks run for a row or a selection. A compile-time check
 * keeps that table in enum order, and documentMenuEntries and selectionAggregates read everything
 * from it. Error text is assembled from several row fields, folded to plain lowercase for keyword
 * checks, and scanned for the item numbers it names.
 */
#include "screens/notes_screen/document_actions.h"

#include <QRegularExpression>
#include <algorithm>

#include "platform/text_rules.h"

namespace DocumentRules {

namespace {

// The comparison is exact and case-sensitive, so "Error" does not match "error".
bool isOneOf(const QString& key, std::initializer_list<QLatin1StringView> members) {
    for (QLatin1StringView member : members) {
        if (key == member)
            return true;
    }
    return false;
}

template <typename Enum>
bool isAnyOf(Enum value, std::initializer_list<Enum> members) {
    return std::find(members.begin(), members.end(), value) != members.end();
}

using Status = DocumentStatus;
using Source = DocumentSource;

// These statuses make a row eligible to have its number invalidated even when it has a protocol
// (canInvalidateNumberRow). With a cancelled sale, they also rule out deleting the attempt.
bool isInvalidationStatus(Status status) {
    return isAnyOf(status, {Status::Error, Status::Open, Status::Reserved, Status::PendingInvalidation,
                            Status::CancelledInternal, Status::Issued});
}

bool isClosedStatus(Status status) {
    return isAnyOf(status,
                   {Status::Invalidated, Status::Excluded, Status::EntryConfirmed, Status::EntryOpen});
}

bool isDeletableAttemptStatus(Status status) {
    return isAnyOf(status, {Status::Error, Status::Open, Status::Contingency, Status::Issued});
}

bool isDeletableAttemptSource(Source source) {
    return isAnyOf(source, {Source::SaleFiscalDocument, Source::NfeReturn});
}

// This compares the server's raw status string, not statusKey.
bool isRenumberingRawStatus(const QString& raw) {
    return isOneOf(
        raw, {QLatin1StringView("error"), QLatin1StringView("xml_generated"), QLatin1StringView("signed")});
}

bool isExternalXmlStatus(Status status) {
    return isAnyOf(status, {Status::Error, Status::Open, Status::Contingency});
}

QString foldedErrorText(const FiscalDocumentRow& row) {
    return foldFiscalMessage(documentErrorText(row));
}

// Both names are checked, because "nf-e" is not a substring of "nfc-e".
bool mentionsDocumentModel(const QString& folded) {
    return folded.contains(QLatin1StringView("nf-e")) || folded.contains(QLatin1StringView("nfc-e"));
}

}  // namespace

// Parts are joined with a blank line in a fixed order: the error message, the queue message, then
// status details. For example, an Error row with message "X" and raw status "signed" gives
// "X\n\nStatus tecnico: signed". The queue and PDVOFF lines only appear for Contingency rows, and
// a row with none of these fields gives an empty string.
QString documentErrorText(const FiscalDocumentRow& row) {
    QStringList parts;
    if (!row.errorMessage.isEmpty())
        parts << row.errorMessage;
    if (!row.queueMessage.isEmpty())
        parts << row.queueMessage;
    if (row.statusKey == DocumentStatus::Error && !row.rawStatus.isEmpty())
        parts << QStringLiteral("Status tecnico: ") + row.rawStatus;
    if (row.statusKey == DocumentStatus::Contingency) {
        if (!row.queueStatus.isEmpty())
            parts << QStringLiteral("Fila: ") + row.queueStatus;
        if (!row.offlineStatus.isEmpty())
            parts << QStringLiteral("PDVOFF: ") + row.offlineStatus;
    }
    return parts.join(QStringLiteral("\n\n"));
}

// Lowercasing comes first, so only lowercase accented letters need cases. Each character is
// replaced in place, so the length is unchanged and any other character is kept as it is.
QString foldFiscalMessage(const QString& text) {
    QString folded = text.toLower();
    for (QChar& c : folded) {
        switch (c.unicode()) {
            case 0x00E1:
            case 0x00E0:
            case 0x00E2:
            case 0x00E3:
            case 0x00E4:
                c = QLatin1Char('a');
                break;
            case 0x00E9:
            case 0x00EA:
                c = QLatin1Char('e');
                break;
            case 0x00ED:
                c = QLatin1Char('i');
                break;
            case 0x00F3:
            case 0x00F4:
            case 0x00F5:
                c = QLatin1Char('o');
                break;
            case 0x00FA:
            case 0x00FC:
                c = QLatin1Char('u');
                break;
            case 0x00E7:
                c = QLatin1Char('c');
                break;
            default:
                break;
        }
    }
    return folded;
}

// The three patterns run in order and a number found again is dropped, so the list is ordered by
// pattern before position. For "item 2; nItem=7; Item: 2" the result is ["7","2"]. The \b before
// Item keeps "nItem" from matching the second pattern a second time.
QStringList errorItemNumbers(const QString& text) {
    static const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral(R"(\bnItem\s*[:=]\s*(\d+))"),
                           QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral(R"(\bItem\s*[:=]\s*(\d+))"),
                           QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral(R"(\bitem\s+(\d+)\b)"), QRegularExpression::CaseInsensitiveOption),
    };
    QStringList numbers;
    for (const QRegularExpression& pattern : patterns) {
        auto matches = pattern.globalMatch(text);
        while (matches.hasNext()) {
            const QString number = matches.next().captured(1).trimmed();
            if (!number.isEmpty() && !numbers.contains(number))
                numbers << number;
        }
    }
    return numbers;
}

// An Error or Contingency row counts as having an error even when documentErrorText would be empty
// for it.
bool hasDocumentError(const FiscalDocumentRow& row) {
    if (!row.errorMessage.isEmpty() || !row.queueMessage.isEmpty())
        return true;
    return row.statusKey == DocumentStatus::Error || row.statusKey == DocumentStatus::Contingency;
}

// The codes are compared after trimming. Without a code, the folded text must contain
// "duplicidade" as well as a document model name.
bool isDuplicateNumberingRejection(const FiscalDocumentRow& row) {
    const QString code = row.sefazRejectionCode.trimmed();
    if (code == QLatin1StringView("204") || code == QLatin1StringView("539"))
        return true;
    const QString folded = foldedErrorText(row);
    return folded.contains(QLatin1StringView("duplicidade")) && mentionsDocumentModel(folded);
}

// The checks are ordered: a non-positive number or a duplicate rejection refuses the row first. An
// invalidation status then allows it regardless of protocol. Otherwise a protocol or a purchase
// XML entry refuses it, and anything left is allowed unless its status is closed. For example, an
// Invalidated row without a protocol gets false at the last step.
bool canInvalidateNumberRow(const FiscalDocumentRow& row) {
    if (row.number <= 0)
        return false;
    if (isDuplicateNumberingRejection(row))
        return false;
    if (isInvalidationStatus(row.statusKey))
        return true;
    if (!row.protocol.trimmed().isEmpty())
        return false;
    if (row.sourceType == DocumentSource::PurchaseXmlEntry)
        return false;
    return !isClosedStatus(row.statusKey);
}

// Code 539 alone is enough here, but 204 is not. Text-only matches also need one of the three
// further phrases, and "diferenc" is matched as a stem of the folded text.
bool isPdvRenumberingDuplicateRejection(const FiscalDocumentRow& row) {
    if (row.sefazRejectionCode.trimmed() == QLatin1StringView("539"))
        return true;
    const QString folded = foldedErrorText(row);
    if (!folded.contains(QLatin1StringView("duplicidade")) || !mentionsDocumentModel(folded))
        return false;
    return folded.contains(QLatin1StringView("diferenc")) ||
           folded.contains(QLatin1StringView("chave de acesso")) ||
           folded.contains(QLatin1StringView("chnfe"));
}

// All conditions must hold: an NFC-e sale document with a positive number, no protocol, a sale
// that is not cancelled, a renumbering raw status, and a duplicate rejection of the PDV kind.
bool canRequestPdvNumber(const FiscalDocumentRow& row) {
    return row.sourceType == DocumentSource::SaleFiscalDocument && row.documentModel == DocumentModel::Nfce &&
           row.number > 0 && row.protocol.trimmed().isEmpty() && !row.saleCancelled &&
           isRenumberingRawStatus(row.rawStatus) && isPdvRenumberingDuplicateRejection(row);
}

// A cancelled sale excludes only rows in invalidation statuses. A cancelled sale in Contingency
// can still have its attempt deleted.
bool canDeleteAttempt(const FiscalDocumentRow& row) {
    if (row.saleCancelled && isInvalidationStatus(row.statusKey))
        return false;
    return isDeletableAttemptStatus(row.statusKey) && isDeletableAttemptSource(row.sourceType);
}

// PendingInvalidation needs a reservation or a cancelled sale. Reserved needs a reservation whose
// folded error text mentions "inutiliz". Any other status needs a cancelled sale in an
// invalidation status.
bool canConfirmInvalidated(const FiscalDocumentRow& row) {
    const bool reservation = row.sourceType == DocumentSource::Reservation;
    if (row.statusKey == DocumentStatus::PendingInvalidation)
        return reservation || row.saleCancelled;
    if (row.statusKey == DocumentStatus::Reserved)
        return reservation && foldedErrorText(row).contains(QLatin1StringView("inutiliz"));
    return row.saleCancelled && isInvalidationStatus(row.statusKey);
}

bool canAttachExternalXml(const FiscalDocumentRow& row) {
    return row.sourceType == DocumentSource::SaleFiscalDocument && isExternalXmlStatus(row.statusKey);
}

// Only actions with a selection form get a bit. An action without a qualifying rule counts as met
// by every row, and an empty selection returns the default aggregates.
SelectionAggregates selectionAggregates(const QList<FiscalDocumentRow>& selectedRows) {
    SelectionAggregates all;
    if (selectedRows.isEmpty())
        return all;
    for (const DocumentActionRow& action : documentActions()) {
        if (!action.onSelection)
            continue;
        const bool every = std::all_of(
            selectedRows.begin(), selectedRows.end(),
            [&](const FiscalDocumentRow& row) { return !action.qualifies || action.qualifies(row); });
        all.set(action.action, every);
    }
    return all;
}

namespace {

// --- What each action runs -----------------------------------------------------------------

using Targets = DocumentActionTargets;
using Row = FiscalDocumentRow;

// Each of these run functions forwards to the targets' documents or batch object and moves the row
// along.
QCoro::Task<Result<void>> viewDanfe(const Targets& t, Row row) {
    return t.documents->viewDanfe(std::move(row));
}
QCoro::Task<Result<void>> viewXml(const Targets& t, Row row) {
    return t.documents->viewXml(std::move(row));
}
QCoro::Task<Result<void>> viewEvents(const Targets& t, Row row) {
    return t.documents->viewEvents(std::move(row));
}
QCoro::Task<Result<void>> viewError(const Targets& t, Row row) {
    return t.viewError(std::move(row));
}
QCoro::Task<Result<void>> downloadXml(const Targets& t, Row row) {
    return t.documents->downloadXml(std::move(row));
}
QCoro::Task<Result<void>> downloadDanfe(const Targets& t, Row row) {
    return t.documents->downloadDanfe(std::move(row));
}
// The batch operations show their own failures: their end is a success.
QCoro::Task<Result<void>> shownItself(QCoro::Task<void> run) {
    // Whatever the batch run does, the caller sees a success once it has finished.
    co_await std::move(run);
    co_return Result<void>{};
}
QCoro::Task<Result<void>> reprocessRow(const Targets& t, Row row) {
    return shownItself(t.batch->reprocessDocuments({std::move(row)}, false));
}
QCoro::Task<Result<void>> reprocessSelection(const Targets& t) {
    return shownItself(t.batch->reprocessSelected());
}
QCoro::Task<Result<void>> requestPdvNumberRow(const Targets& t, Row row) {
    return shownItself(t.batch->requestPdvNumberDocuments({std::move(row)}));
}
QCoro::Task<Result<void>> requestPdvNumberSelection(const Targets& t) {
    return shownItself(t.batch->requestPdvNumberSelected());
}
// This is an already-finished success, for actions that have nothing to await.
QCoro::Task<Result<void>> done() {
    co_return Result<void>{};
}
// Runs at once, without waiting for anything.
QCoro::Task<Result<void>> toggleRow(const Targets& t, Row row) {
    // toggleRow is not a coroutine, so the toggle happens when it is called, before the task is
    // returned.
    t.toggle(row);
    return done();
}
QCoro::Task<Result<void>> invalidateRow(const Targets& t, Row row) {
    return t.documents->invalidateNumber(std::move(row));
}
QCoro::Task<Result<void>> invalidateSelection(const Targets& t) {
    return shownItself(t.batch->invalidateSelected());
}
QCoro::Task<Result<void>> confirmInvalidated(const Targets& t, Row row) {
    return t.documents->confirmInvalidated(std::move(row));
}
QCoro::Task<Result<void>> recoverXml(const Targets& t, Row row) {
    return t.documents->recoverExternalXml(std::move(row));
}
QCoro::Task<Result<void>> importExternalXml(const Targets& t, Row row) {
    return t.documents->importExternalXml(std::move(row));
}
QCoro::Task<Result<void>> deleteAttemptRow(const Targets& t, Row row) {
    return shownItself(t.batch->deleteErrorAttempts({std::move(row)}));
}
QCoro::Task<Result<void>> deleteAttemptSelection(const Targets& t) {
    return shownItself(t.batch->deleteSelectedAttempts());
}

// --- The rules the table names that are not rules of their own -----------------------------

bool hasDanfe(const Row& row) {
    return row.hasDanfe;
}
bool hasXml(const Row& row) {
    return row.hasXml;
}
bool allowsReprocess(const Row& row) {
    return row.canReprocess;
}
// This picks "Desmarcar linha" when the clicked row is already selected.
bool rowIsSelected(const Row&, bool rowSelected) {
    return rowSelected;
}
bool saleIsCancelled(const Row& row, bool) {
    return row.saleCancelled;
}

using A = DocumentAction;
using Bar = DocumentBarPlacement;
using Runs = DocumentBarPlacement::Runs;

// Entries must stay in the enum's order, because documentAction indexes this array directly. An
// entry without qualifies is always enabled. An entry with onSelection offers a batch form in the
// menu.
constexpr DocumentActionRow kActions[] = {
    {.action = A::viewDanfe,
     .qualifies = hasDanfe,
     .menuText = "Ver DANFE",
     .bar = Bar{NotesBarButton::ViewDanfe, Runs::OnSelectedRow},
     .onRow = viewDanfe},
    {.action = A::viewXml,
     .qualifies = hasXml,
     .menuText = "Ver XML",
     .bar = Bar{NotesBarButton::ViewXml, Runs::OnSelectedRow},
     .onRow = viewXml},
    {.action = A::events,
     .menuText = "Eventos fiscais",
     .bar = Bar{NotesBarButton::Events, Runs::OnSelectedRow, true},
     .onRow = viewEvents},
    {.action = A::viewError, .qualifies = hasDocumentError, .menuText = "Ver erro", .onRow = viewError},
    {.action = A::downloadXml,
     .qualifies = hasXml,
     .menuText = "Baixar XML",
     .bar = Bar{NotesBarButton::DownloadXml, Runs::OnSelectedRow},
     .onRow = downloadXml},
    {.action = A::downloadDanfe,
     .qualifies = hasDanfe,
     .menuText = "Baixar PDF",
     .bar = Bar{NotesBarButton::DownloadPdf, Runs::OnSelectedRow},
     .onRow = downloadDanfe},
    {.action = A::reprocess,
     .qualifies = allowsReprocess,
     .issuedOnly = true,
     .menuText = "Regerar XML e enviar",
     .batchMenuText = "Regerar XML selecionadas (%1)",
     .bar = Bar{NotesBarButton::Reprocess, Runs::OnSelection},
     .onRow = reprocessRow,
     .onSelection = reprocessSelection},
    {.action = A::requestPdvNumber,
     .qualifies = canRequestPdvNumber,
     .issuedOnly = true,
     .menuText = "Solicitar novo numero ao PDV",
     .batchMenuText = "Solicitar novo numero ao PDV (%1)",
     .bar = Bar{NotesBarButton::RequestPdvNumber, Runs::OnSelection},
     .onRow = requestPdvNumberRow,
     .onSelection = requestPdvNumberSelection},
    {.action = A::toggleSelection,
     .menuText = "Marcar linha",
     .otherMenuText = "Desmarcar linha",
     .takesOtherText = rowIsSelected,
     .dividerBefore = true,
     .onRow = toggleRow},
    {.action = A::invalidate,
     .qualifies = canInvalidateNumberRow,
     .issuedOnly = true,
     .menuText = "Inutilizar numeracao",
     .otherMenuText = "Inutilizar venda cancelada",
     .takesOtherText = saleIsCancelled,
     .batchMenuText = "Inutilizar selecionadas (%1)",
     .bar = Bar{NotesBarButton::Invalidate, Runs::OnSelection},
     .onRow = invalidateRow,
     .onSelection = invalidateSelection},
    {.action = A::confirmInvalidated,
     .qualifies = canConfirmInvalidated,
     .issuedOnly = true,
     .menuText = "Confirmar inutilizada",
     .onRow = confirmInvalidated},
    {.action = A::recoverXml,
     .qualifies = canAttachExternalXml,
     .issuedOnly = true,
     .menuText = "Tentar baixar XML",
     .dividerBefore = true,
     .onRow = recoverXml},
    {.action = A::importExternalXml,
     .qualifies = canAttachExternalXml,
     .issuedOnly = true,
     .menuText = "Inserir XML externo",
     .onRow = importExternalXml},
    {.action = A::deleteAttempt,
     .qualifies = canDeleteAttempt,
     .issuedOnly = true,
     .menuText = "Excluir tentativa",
     .batchMenuText = "Excluir tentativas selecionadas (%1)",
     .onRow = deleteAttemptRow,
     .onSelection = deleteAttemptSelection},
};

// Each action's row stands at its index; a batch form has both its menu text and its operation;
// a bar button that runs on the selection has a batch form to run; every bar button once.
consteval bool wellFormed() {
    if (std::size(kActions) != kDocumentActionCount)
        return false;
    // This records each bar button as it is seen, so a second use of the same button fails the
    // check.
    bool barUsed[kNotesBarButtonCount] = {};
    for (std::size_t i = 0; i < std::size(kActions); ++i) {
        const DocumentActionRow& row = kActions[i];
        // Checking the index here is what makes documentAction's plain array indexing valid.
        if (static_cast<std::size_t>(row.action) != i || !row.menuText || !row.onRow)
            return false;
        // Batch menu text without a selection task, or the reverse, would produce a menu entry
        // that has nothing to run, or a task that has no entry.
        if ((row.batchMenuText == nullptr) != (row.onSelection == nullptr))
            return false;
        if ((row.otherMenuText == nullptr) != (row.takesOtherText == nullptr))
            return false;
        if (row.bar) {
            if (row.bar->runs == Runs::OnSelection && !row.onSelection)
                return false;
            bool& used = barUsed[static_cast<int>(row.bar->button)];
            if (used)
                return false;
            used = true;
        }
    }
    return true;
}
// A malformed table stops compilation instead of misrouting actions at run time.
static_assert(wellFormed(), "the action table is out of step with DocumentAction");
// SelectionAggregates keeps one bit per action.
static_assert(kDocumentActionCount <= 32);

}  // namespace

// The span points into a static table, so it stays valid for the whole program.
std::span<const DocumentActionRow> documentActions() {
    return kActions;
}

// No range check is made: the index is valid only for the enum's declared values.
const DocumentActionRow& documentAction(DocumentAction action) {
    return kActions[static_cast<std::size_t>(action)];
}

// Batch forms are used only when the clicked row is itself selected and more than one row is
// selected. For example, with 3 rows selected, "Regerar XML selecionadas (3)" is enabled only if
// every selected row allows reprocessing. "Ver DANFE" has no batch form, so it still follows the
// clicked row. Right-clicking an unselected row gives only single forms.
QList<DocumentMenuEntry> documentMenuEntries(const FiscalDocumentRow& row, bool rowSelected,
                                             qsizetype selectedCount, const SelectionAggregates& aggregates) {
    const bool batch = rowSelected && selectedCount > 1;
    QList<DocumentMenuEntry> entries;
    entries.reserve(static_cast<qsizetype>(kDocumentActionCount));
    for (const DocumentActionRow& action : kActions) {
        // Each entry starts disabled, and exactly one of the two branches below sets its text and
        // whether it is enabled.
        DocumentMenuEntry entry{action.action, {}, false, action.dividerBefore};
        if (batch && action.batchMenuText) {
            entry.text = QString::fromLatin1(action.batchMenuText).arg(selectedCount);
            entry.enabled = aggregates.everyRowQualifies(action.action);
        } else {
            const bool other = action.takesOtherText && action.takesOtherText(row, rowSelected);
            entry.text = QString::fromLatin1(other ? action.otherMenuText : action.menuText);
            entry.enabled = !action.qualifies || action.qualifies(row);
        }
        entries.append(std::move(entry));
    }
    return entries;
}

// The PDV label takes precedence over the origin label. Both are trimmed, and the result, empty or
// not, goes through orDash.
QString rowOriginText(const FiscalDocumentRow& row) {
    QString text = row.pdvLabel.trimmed();
    if (text.isEmpty())
        text = row.originLabel.trimmed();
    return orDash(text);
}

QString rowSefazRejectionText(const FiscalDocumentRow& row) {
    const QString text = row.sefazRejectionLabel.trimmed();
    return orDash(text);
}

// Trimmed texts repeated across the three fields appear once. The placeholder text is used only
// when all three fields are blank.
QString rowSefazRejectionTooltip(const FiscalDocumentRow& row) {
    QStringList parts;
    for (const QString* field : {&row.sefazRejectionLabel, &row.errorMessage, &row.queueMessage}) {
        const QString text = field->trimmed();
        if (!text.isEmpty() && !parts.contains(text))
            parts << text;
    }
    return parts.isEmpty() ? QStringLiteral("Sem rejeicao SEFAZ registrada")
                           : parts.join(QStringLiteral("\n\n"));
}

// The item lines reuse errorItemNumbers on documentErrorText. For ["7","2"] the line reads "Erro
// aponta os itens 7, 2." Unlike documentErrorText, the queue and PDVOFF lines are added here for
// every status, and the queue message comes last.
QString statusTooltip(const FiscalDocumentRow& row) {
    QStringList lines{row.status};
    const QStringList items = errorItemNumbers(documentErrorText(row));
    if (items.size() == 1) {
        lines << QStringLiteral("Erro aponta o item %1. Use Ver erro para abrir os dados completos.")
                     .arg(items.first());
    } else if (items.size() > 1) {
        lines << QStringLiteral("Erro aponta os itens %1. Use Ver erro para abrir os dados completos.")
                     .arg(items.join(QStringLiteral(", ")));
    }
    if (!row.queueStatus.isEmpty())
        lines << QStringLiteral("Fila: ") + row.queueStatus;
    if (!row.offlineStatus.isEmpty())
        lines << QStringLiteral("PDVOFF: ") + row.offlineStatus;
    if (row.saleCancelled)
        lines << QStringLiteral(
            "Venda de origem cancelada. Nao reenfileira; resolva pela inutilizacao da numeracao.");
    if (!row.queueMessage.isEmpty())
        lines << row.queueMessage;
    return lines.join(QLatin1Char('\n'));
}

}  // namespace DocumentRules
