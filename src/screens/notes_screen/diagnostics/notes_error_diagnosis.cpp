// "Ver erro": the document's error, the items it points at, the documents that failed the same
// way on the same fiscal product, and the fixes the action rules allow.
#include <QPointer>
#include <QSet>

#include "screens/notes_screen/notes_screen_state.h"

using ErrorDiagnostics::DocumentErrorItemContext;
using ErrorDiagnostics::ErrorDialogAction;

QCoro::Task<DocumentErrorItemContext> NotesScreenState::loadErrorItemContext(FiscalDocumentRow row,
                                                                             QString errorText) {
    QStringList numbers = DocumentRules::errorItemNumbers(errorText);
    if (numbers.isEmpty())
        co_return DocumentErrorItemContext{};
    const Result<DocumentXmlPayload> payload = co_await loadDocumentXmlPayload(std::move(row));
    // Nothing of the state is touched from here on: it may be gone.
    if (!payload)
        co_return ErrorDiagnostics::failedItemContext(std::move(numbers), payload.error().printed());
    auto items = ErrorDiagnostics::xmlItemsForNumbers(payload->xml, numbers);
    if (!items)
        co_return ErrorDiagnostics::failedItemContext(std::move(numbers), items.error().printed());
    co_return ErrorDiagnostics::itemContextFor(std::move(numbers), std::move(*items));
}

QCoro::Task<QList<FiscalDocumentRow>> NotesScreenState::similarErrorDocuments(
    FiscalDocumentRow row, DocumentErrorItemContext itemContext) {
    const QString signature = ErrorDiagnostics::documentErrorSignature(row);
    QSet<QString> products;
    for (const FiscalXml::XmlItemInfo& item : itemContext.items) {
        const QString product = ErrorDiagnostics::xmlItemFiscalProductSignature(item);
        if (!product.isEmpty())
            products.insert(product);
    }
    QList<FiscalDocumentRow> alone{row};
    if (signature.isEmpty() || products.isEmpty())
        co_return alone;

    const AsyncScope scope = openScope();
    const AsyncScope alive(this);  // ends only with the owner, not at a close
    // The list may be replaced while the XMLs load: the rows examined are those of now.
    const QList<FiscalDocumentRow> loaded = documents();
    QList<FiscalDocumentRow> similar;
    for (const FiscalDocumentRow& other : loaded) {
        if (ErrorDiagnostics::documentErrorSignature(other) != signature)
            continue;
        if (other.uid == row.uid) {
            similar.append(other);
            continue;
        }
        // An error that names no item is never similar: no request for it.
        const QString otherText = DocumentRules::documentErrorText(other);
        if (DocumentRules::errorItemNumbers(otherText).isEmpty())
            continue;
        if (m_diagnosisCancelled)
            break;
        const DocumentErrorItemContext context = co_await loadErrorItemContext(other, otherText);
        if (!alive)
            co_return similar;
        const bool sameProduct = std::any_of(
            context.items.cbegin(), context.items.cend(), [&products](const FiscalXml::XmlItemInfo& item) {
                return products.contains(ErrorDiagnostics::xmlItemFiscalProductSignature(item));
            });
        if (sameProduct)
            similar.append(other);
    }
    co_return similar;
}

QCoro::Task<Result<void>> NotesScreenState::viewError(FiscalDocumentRow row) {
    const AsyncScope scope = openScope();
    const AsyncScope alive(this);  // ends only with the owner, not at a close
    const QString errorText = DocumentRules::documentErrorText(row);
    m_diagnosisCancelled = false;
    // Only an error that names items makes requests; only then is there something to wait for.
    const bool fetches = !DocumentRules::errorItemNumbers(errorText).isEmpty();
    if (fetches)
        m_ui.showDiagnosisBusy([alive, this] {
            if (alive)
                cancelDiagnosis();
        });
    const DocumentErrorItemContext context = co_await loadErrorItemContext(row, errorText);
    QList<FiscalDocumentRow> similar{row};
    if (scope && !m_diagnosisCancelled)
        similar = co_await similarErrorDocuments(row, context);
    if (!alive)
        co_return Result<void>{};
    m_diagnosisCancelled = false;
    if (fetches)
        m_ui.hideDiagnosisBusy();
    if (!scope)
        co_return Result<void>{};

    QList<FiscalDocumentRow> regenerable;
    for (const FiscalDocumentRow& document : similar) {
        if (document.canReprocess)
            regenerable.append(document);
    }
    ErrorDiagnostics::ErrorDetailsContent content;
    content.row = row;
    content.title = ErrorDiagnostics::errorDialogTitle(row);
    content.message =
        errorText.isEmpty() ? QStringLiteral("Nenhuma mensagem de erro registrada.") : errorText;
    content.itemContext = context;
    content.similarDocuments = similar;
    content.buttons =
        ErrorDiagnostics::errorDialogButtons(row, similar.size(), regenerable.size(), !m_received);
    const std::optional<ErrorDialogAction> answer = co_await m_ui.showErrorDetails(std::move(content));
    if (!answer || !scope)
        co_return Result<void>{};

    switch (*answer) {
        case ErrorDialogAction::ok:
            break;
        case ErrorDialogAction::selectSimilar:
            for (const FiscalDocumentRow& document : similar) {
                if (!isSelected(document.uid))
                    setSelected(document.uid, true);
            }
            m_focusedUid = row.uid;
            emit changed();
            break;
        case ErrorDialogAction::reprocessDocument: {
            QList<FiscalDocumentRow> alone{row};
            co_await reprocessDocuments(std::move(alone), false);
            break;
        }
        case ErrorDialogAction::reprocessNewKey: {
            const bool confirmed = co_await confirmReprocessWithNewKey();
            if (!confirmed || !scope)
                break;
            QList<FiscalDocumentRow> alone{row};
            co_await reprocessDocuments(std::move(alone), true);
            break;
        }
        case ErrorDialogAction::reprocessSimilar:
            co_await reprocessDocuments(std::move(regenerable), false);
            break;
        case ErrorDialogAction::invalidate:
            co_return co_await invalidateNumber(std::move(row));
        case ErrorDialogAction::confirmInvalidated:
            co_return co_await confirmInvalidated(std::move(row));
    }
    co_return Result<void>{};
}
