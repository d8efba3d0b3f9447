// The bulk XML save of the fiscal documents screen: choosing the documents, the options,
// the run in its progress dialog and the summary.
#include <QCoroTimer>
#include <QPointer>
#include <chrono>

#include "platform/legacy_services.h"
#include "platform/link_launcher.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "screens/notes_screen/bulk_save/notes_xml_batch_save.h"

namespace {

const QString kSaveTitle = QStringLiteral("Salvar XMLs");
// The preparing overlay gets this long to be painted before the whole filter is asked for.
constexpr std::chrono::milliseconds kOverlayPaintTime{100};

// The body a progress dialog runs once its run object is gone: it finishes at once.
QCoro::Task<void> noRun() {
    co_return;
}

}  // namespace

NotesXmlBatchSave::NotesXmlBatchSave(NotesBulkSaveUi& ui, std::function<NotesBulkSaveContext()> start,
                                     ReadSetting read, WriteSetting write, QObject* parent)
    : QObject(parent),
      m_ui(ui),
      m_start(std::move(start)),
      m_readSetting(std::move(read)),
      m_writeSetting(std::move(write)) {}

// Asks m_start() each time, so the folder follows the data directory the page has now.
QString NotesXmlBatchSave::xmlBatchAutomaticFolder() const {
    return legacyDownloadBasePath(m_start().flow.dataDirectory());
}

// Without a reader the defaults come back without waiting on anything.
QCoro::Task<XmlBatchSaveOptions> NotesXmlBatchSave::loadXmlBatchSaveOptions() {
    if (!m_readSetting) {
        XmlBatchSaveOptions defaults;
        co_return defaults;
    }
    const Result<std::optional<QString>> stored =
        co_await m_readSetting(QString::fromLatin1(XmlBatchSaveOptions::kSettingKey));
    // A settings row that cannot be read counts as none: the defaults are offered.
    XmlBatchSaveOptions options;
    // An empty optional from a successful read is still handed to fromStoredText.
    if (stored)
        options = XmlBatchSaveOptions::fromStoredText(*stored);
    co_return options;
}

// Without a writer nothing is stored and success is reported.
QCoro::Task<Result<void>> NotesXmlBatchSave::storeXmlBatchSaveOptions(XmlBatchSaveOptions options) {
    if (!m_writeSetting)
        co_return Result<void>{};
    const Result<void> written = co_await m_writeSetting(
        QString::fromLatin1(XmlBatchSaveOptions::kSettingKey), QString::fromUtf8(options.toJson()));
    co_return written;
}

// For saved 3, skipped 1 and failed 0, the text is "3 XML(s) salvo(s).", "1 ignorado(s) sem XML.",
// "0 falha(s).", a blank line and the target path. The cancel line and the truncation note are
// added only when they apply.
QString NotesXmlBatchSave::xmlBatchSummary(const XmlBatchSaveResult& result, const QString& truncationNote) {
    QStringList lines;
    lines << QStringLiteral("%1 XML(s) salvo(s).").arg(result.saved)
          << QStringLiteral("%1 ignorado(s) sem XML.").arg(result.skipped)
          << QStringLiteral("%1 falha(s).").arg(result.failed) << QString() << result.targetPath;
    if (result.cancelled)
        lines << QStringLiteral("Operacao cancelada antes de concluir todos os documentos.");
    if (!truncationNote.isEmpty())
        lines << truncationNote;
    return lines.join(QLatin1Char('\n'));
}

QCoro::Task<std::optional<XmlBatchSaveResult>> NotesXmlBatchSave::showXmlBatchSaveProgress(
    QList<FiscalDocumentRow> documents, XmlBatchSaveOptions options, bool allOfFilter) {
    const NotesBulkSaveContext context = m_start();
    XmlBatchSaveSetup setup;
    setup.companyId = context.flow.company.id;
    setup.company = context.flow.company;
    setup.received = context.flow.received;
    setup.filters = context.flow.filter.queryItems();
    setup.documents = std::move(documents);
    setup.options = std::move(options);
    setup.allOfFilter = allOfFilter;
    setup.automaticFolder = legacyDownloadBasePath(context.flow.dataDirectory());
    setup.today = context.today;
    // Parented to this object and held by a QPointer. If the run is destroyed while the dialog is
    // open, the body runs noRun and no result is read.
    QPointer<XmlBatchSaveRun> run = new XmlBatchSaveRun(*context.flow.client, std::move(setup), this);
    std::function<QCoro::Task<void>()> body = [run] { return run ? run->run() : noRun(); };
    co_await m_ui.runBatchProgress(run->progress(), batchProgressStart(run->progress(), std::move(body)));
    std::optional<XmlBatchSaveResult> result;
    // The result stays none when the run did not survive the dialog.
    if (run) {
        result = run->result();
        run->deleteLater();
    }
    co_return result;
}

// The documents a save takes, and what its summary adds about them.
struct NotesXmlBatchSave::SaveChoice {
    QList<FiscalDocumentRow> documents;
    bool allOfFilter = false;
    QString truncationNote;
};

QCoro::Task<void> NotesXmlBatchSave::saveSelectedXmls() {
    const NotesBulkSaveContext start = m_start();
    const NotesFlowContext& context = start.flow;
    // Each step ends after its own checks of the page: what it hands back is still wanted.
    Result<std::optional<SaveChoice>> chosen;
    // With nothing marked, the whole filter is offered after a question; otherwise only the marked
    // rows are considered.
    if (start.marked.isEmpty())
        chosen = co_await chooseWholeFilter(context);
    else
        chosen = co_await chooseMarked(start.marked);
    // Only the filter request fails with an error; the marked path never does.
    if (!chosen) {
        co_await m_ui.showError(chosen.error());
        co_return;
    }
    // None means the question was declined or a warning already explained why nothing is saved.
    if (!*chosen)
        co_return;
    const SaveChoice choice = std::move(**chosen);

    const std::optional<XmlBatchSaveOptions> options = co_await chooseOptions(context);
    if (!options)
        co_return;
    const std::optional<XmlBatchSaveResult> result =
        co_await showXmlBatchSaveProgress(choice.documents, *options, choice.allOfFilter);
    // The summary is shown only while the page still exists.
    if (!result || !context.page)
        co_return;
    co_await showSummary(context, *result, choice.truncationNote);
}

QCoro::Task<Result<std::optional<NotesXmlBatchSave::SaveChoice>>> NotesXmlBatchSave::chooseWholeFilter(
    NotesFlowContext context) {
    // `alive` tracks this object across waits. `shown` checks that the page still shows the
    // company the save started with.
    const AsyncScope alive(this);
    const auto shown = [&context] { return context.showsCompany(); };
    std::optional<SaveChoice> none;
    const bool all = co_await m_ui.askQuestion(
        QStringLiteral("Nenhuma nota esta marcada. Deseja baixar todos os XMLs do filtro atual?"), kSaveTitle,
        QStringLiteral("Baixar tudo"));
    if (!all || !shown())
        co_return none;
    context.setStatus(QStringLiteral("Preparando todos os XMLs do filtro..."));
    // The overlay must come down on every later exit; each return below removes it first, except
    // when this object is gone.
    m_ui.setPreparingOverlay(true);
    co_await QCoro::sleepFor(kOverlayPaintTime);
    // Once this object is destroyed, neither m_ui nor any member may be touched.
    if (!alive)
        co_return none;
    if (!shown()) {
        m_ui.setPreparingOverlay(false);
        co_return none;
    }
    // The filter as the page shows it now: it may have changed during the question.
    const QueryItems query =
        NotesFilter::withLimit(m_start().flow.filter.queryItems(), NotesFilter::kLimitMax);
    Result<FiscalDocumentResult> answer;
    // Received documents and issued documents are fetched from different endpoints for the same
    // company.
    if (context.received)
        answer = co_await context.client->dfeDocuments(context.company.id, query);
    else
        answer = co_await context.client->fiscalDocuments(context.company.id, query);
    if (!alive)
        co_return none;
    // Removed before any status or message, so warnings never appear under the dimming card.
    m_ui.setPreparingOverlay(false);
    if (!shown())
        co_return none;
    if (!answer) {
        context.setStatus(QStringLiteral("Falha ao preparar todos os XMLs."));
        co_return fail(answer.error());
    }
    SaveChoice choice;
    choice.allOfFilter = true;
    // Rows without a complete XML are dropped here without a warning, unlike on the marked path.
    for (const FiscalDocumentRow& row : answer->items) {
        if (row.hasXml)
            choice.documents.append(row);
    }
    if (choice.documents.isEmpty()) {
        context.setStatus(QStringLiteral("Nenhum XML completo no filtro atual."));
        co_await m_ui.showNotice(NotesNoticeKind::Warning,
                                 QStringLiteral("Nao ha XML completo no filtro atual para salvar."),
                                 kSaveTitle);
        co_return none;
    }
    context.setStatus(QStringLiteral("%1 XML(s) preparado(s) para baixar.").arg(choice.documents.size()));
    // The server gives at most 50000 rows: say so rather than let a partial save pass for the
    // whole filter.
    const qint64 received = answer->items.size();
    // Compared with every row received, not only those with XML. With 50000 rows received and
    // totalAvailable 62000, the warning names 50000 of 62000 and the same numbers go into the
    // summary note.
    if (answer->totalAvailable > received) {
        co_await m_ui.showNotice(
            NotesNoticeKind::Warning,
            QStringLiteral("Serao salvos os XMLs das primeiras %1 notas de %2 do filtro.")
                .arg(received)
                .arg(answer->totalAvailable),
            kSaveTitle);
        if (!shown())
            co_return none;
        // The summary comes after the save: it tells what was done.
        choice.truncationNote =
            QStringLiteral("Foram considerados somente os XMLs das primeiras %1 notas de %2 do filtro.")
                .arg(received)
                .arg(answer->totalAvailable);
    }
    co_return choice;
}

QCoro::Task<Result<std::optional<NotesXmlBatchSave::SaveChoice>>> NotesXmlBatchSave::chooseMarked(
    QList<FiscalDocumentRow> marked) {
    std::optional<SaveChoice> choice;
    choice.emplace();
    // Keeps list order and takes only rows with a complete XML.
    for (const FiscalDocumentRow& row : marked) {
        if (row.hasXml)
            choice->documents.append(row);
    }
    if (choice->documents.isEmpty()) {
        co_await m_ui.showNotice(NotesNoticeKind::Warning,
                                 QStringLiteral("As notas marcadas nao possuem XML completo para salvar."),
                                 kSaveTitle);
        // Empties the choice so the caller stops quietly, the warning already shown.
        choice.reset();
    }
    co_return choice;
}

QCoro::Task<std::optional<XmlBatchSaveOptions>> NotesXmlBatchSave::chooseOptions(NotesFlowContext context) {
    std::optional<XmlBatchSaveOptions> none;
    // Loaded before the page check because loading itself may wait on the settings store.
    const XmlBatchSaveOptions stored = co_await loadXmlBatchSaveOptions();
    if (!context.showsCompany())
        co_return none;
    const std::optional<XmlBatchSaveOptions> options =
        co_await m_ui.askXmlBatchSaveOptions(stored, xmlBatchAutomaticFolder());
    if (!options || !context.showsCompany())
        co_return none;
    // Options are stored only when the dialog asked for them to be remembered.
    if (options->remember) {
        // A settings row that cannot be written does not stop the save.
        const Result<void> kept = co_await storeXmlBatchSaveOptions(*options);
        Q_UNUSED(kept);
        if (!context.showsCompany())
            co_return none;
    }
    co_return options;
}

QCoro::Task<void> NotesXmlBatchSave::showSummary(NotesFlowContext context, XmlBatchSaveResult result,
                                                 QString truncationNote) {
    // Bound by reference to the copied context's page scope, so it reports whether the page
    // survived each wait.
    const AsyncScope& scope = context.page;
    // Skipped documents alone do not turn the summary into a warning; only failures do.
    const bool clean = result.failed == 0;
    co_await m_ui.showNotice(clean ? NotesNoticeKind::Success : NotesNoticeKind::Warning,
                             xmlBatchSummary(result, truncationNote),
                             clean ? QStringLiteral("XMLs salvos") : QStringLiteral("Salvar XMLs - avisos"));
    if (!scope)
        co_return;
    // The folder is opened only when a path was given and at least one XML was saved.
    if (result.openFolderPath.isEmpty() || result.saved <= 0)
        co_return;
    // A folder opener supplied by the context takes precedence over the platform one; a returned
    // value means the folder did not open.
    const std::optional<QString> failure =
        context.openFolder ? context.openFolder(result.openFolderPath) : ::openFolder(result.openFolderPath);
    // The follow-up warning is shown only if the page outlived the summary dialog.
    if (failure && scope) {
        co_await m_ui.showNotice(
            NotesNoticeKind::Warning,
            QStringLiteral("Os XMLs foram salvos, mas nao consegui abrir a pasta automaticamente.\n\n%1")
                .arg(noProgramOpenedFolderText(result.openFolderPath)),
            QStringLiteral("Abrir pasta"));
    }
}
