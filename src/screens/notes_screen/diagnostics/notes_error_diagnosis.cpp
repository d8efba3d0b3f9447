// "Ver erro": the document's error, the items it points at, the documents that failed the same
// way on the same fiscal product, and the fixes the action rules allow.
#include "screens/notes_screen/diagnostics/notes_error_diagnosis.h"

#include <QSet>
#include <algorithm>

#include "screens/notes_screen/document_actions.h"

using ErrorDiagnostics::DocumentErrorItemContext;
using ErrorDiagnostics::ErrorDialogAction;

NotesErrorDiagnosis::NotesErrorDiagnosis(NotesDiagnosisUi& ui, std::function<NotesFlowContext()> start,
                                         QObject* parent)
    : QObject(parent), m_ui(ui), m_start(std::move(start)) {}

QCoro::Task<DocumentErrorItemContext> NotesErrorDiagnosis::loadErrorItemContext(NotesFlowContext context,
                                                                                FiscalDocumentRow row,
                                                                                QString errorText) {
    QStringList numbers = DocumentRules::errorItemNumbers(errorText);
    if (numbers.isEmpty())
        co_return DocumentErrorItemContext{};
    const Result<DocumentXmlPayload> payload = co_await context.loadXml(std::move(row));
    // Nothing of the page is touched from here on: it may be gone.
    if (!payload)
        co_return ErrorDiagnostics::failedItemContext(std::move(numbers), payload.error().printed());
    auto items = ErrorDiagnostics::xmlItemsForNumbers(payload->xml, numbers);
    if (!items)
        co_return ErrorDiagnostics::failedItemContext(std::move(numbers), items.error().printed());
    co_return ErrorDiagnostics::itemContextFor(std::move(numbers), std::move(*items));
}

QCoro::Task<QList<FiscalDocumentRow>> NotesErrorDiagnosis::similarErrorDocuments(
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

    const AsyncScope alive(this);  // ends only with the owner, not at a close
    // The list may be replaced while the XMLs load: the rows examined are those of now.
    const NotesFlowContext context = m_start();
    QList<FiscalDocumentRow> similar;
    for (const FiscalDocumentRow& other : context.documents) {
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
        if (m_cancelled)
            break;
        const DocumentErrorItemContext found = co_await loadErrorItemContext(context, other, otherText);
        if (!alive)
            co_return similar;
        const bool sameProduct = std::any_of(
            found.items.cbegin(), found.items.cend(), [&products](const FiscalXml::XmlItemInfo& item) {
                return products.contains(ErrorDiagnostics::xmlItemFiscalProductSignature(item));
            });
        if (sameProduct)
            similar.append(other);
    }
    co_return similar;
}

QCoro::Task<std::optional<ErrorDiagnosisChoice>> NotesErrorDiagnosis::viewError(FiscalDocumentRow row) {
    const NotesFlowContext context = m_start();
    const AsyncScope& scope = context.page;
    const AsyncScope alive(this);  // ends only with the owner, not at a close
    const QString errorText = DocumentRules::documentErrorText(row);
    m_cancelled = false;
    // Only an error that names items makes requests; only then is there something to wait for.
    const bool fetches = !DocumentRules::errorItemNumbers(errorText).isEmpty();
    if (fetches)
        m_ui.showDiagnosisBusy([alive, this] {
            if (alive)
                cancelDiagnosis();
        });
    const DocumentErrorItemContext itemContext = co_await loadErrorItemContext(context, row, errorText);
    QList<FiscalDocumentRow> similar{row};
    if (scope && !m_cancelled)
        similar = co_await similarErrorDocuments(row, itemContext);
    if (!alive)
        co_return std::nullopt;
    m_cancelled = false;
    if (fetches)
        m_ui.hideDiagnosisBusy();
    if (!scope)
        co_return std::nullopt;

    ErrorDiagnosisChoice choice;
    for (const FiscalDocumentRow& document : similar) {
        if (document.canReprocess)
            choice.regenerable.append(document);
    }
    ErrorDiagnostics::ErrorDetailsContent content;
    content.row = row;
    content.title = ErrorDiagnostics::errorDialogTitle(row);
    content.message =
        errorText.isEmpty() ? QStringLiteral("Nenhuma mensagem de erro registrada.") : errorText;
    content.itemContext = itemContext;
    content.similarDocuments = similar;
    content.buttons = ErrorDiagnostics::errorDialogButtons(row, similar.size(), choice.regenerable.size(),
                                                           !context.received);
    const std::optional<ErrorDialogAction> answer = co_await m_ui.showErrorDetails(std::move(content));
    if (!answer || !scope)
        co_return std::nullopt;
    choice.action = *answer;
    choice.similar = std::move(similar);
    co_return choice;
}
