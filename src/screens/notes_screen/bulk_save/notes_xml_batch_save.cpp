// The bulk XML save of the fiscal documents screen: choosing the documents, the options,
// the run in its progress dialog and the summary.
#include <QCoroTimer>
#include <QPointer>
#include <chrono>

#include "platform/legacy_services.h"
#include "platform/link_launcher.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "screens/notes_screen/notes_screen_state.h"

namespace {

const QString kSaveTitle = QStringLiteral("Salvar XMLs");
// The preparing overlay gets this long to be painted before the whole filter is asked for.
constexpr std::chrono::milliseconds kOverlayPaintTime{100};

QCoro::Task<void> noRun() {
    co_return;
}

}  // namespace

QString NotesScreenState::xmlBatchAutomaticFolder() const {
    return legacyDownloadBasePath(dataDirectory());
}

QCoro::Task<XmlBatchSaveOptions> NotesScreenState::loadXmlBatchSaveOptions() {
    if (!m_services.readSetting) {
        XmlBatchSaveOptions defaults;
        co_return defaults;
    }
    const Result<std::optional<QString>> stored =
        co_await m_services.readSetting(QString::fromLatin1(XmlBatchSaveOptions::kSettingKey));
    // A settings row that cannot be read counts as none: the defaults are offered.
    XmlBatchSaveOptions options;
    if (stored)
        options = XmlBatchSaveOptions::fromStoredText(*stored);
    co_return options;
}

QCoro::Task<Result<void>> NotesScreenState::storeXmlBatchSaveOptions(XmlBatchSaveOptions options) {
    if (!m_services.writeSetting)
        co_return Result<void>{};
    const Result<void> written = co_await m_services.writeSetting(
        QString::fromLatin1(XmlBatchSaveOptions::kSettingKey), QString::fromUtf8(options.toJson()));
    co_return written;
}

QString NotesScreenState::xmlBatchSummary(const XmlBatchSaveResult& result, const QString& truncationNote) {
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

QCoro::Task<std::optional<XmlBatchSaveResult>> NotesScreenState::showXmlBatchSaveProgress(
    QList<FiscalDocumentRow> documents, XmlBatchSaveOptions options, bool allOfFilter) {
    const AsyncScope scope = openScope();
    XmlBatchSaveSetup setup;
    setup.companyId = m_company.id;
    setup.company = m_company;
    setup.received = m_received;
    setup.filters = filters();
    setup.documents = std::move(documents);
    setup.options = std::move(options);
    setup.allOfFilter = allOfFilter;
    setup.automaticFolder = xmlBatchAutomaticFolder();
    setup.today = today();
    QPointer<XmlBatchSaveRun> run = new XmlBatchSaveRun(m_client, std::move(setup), this);
    std::function<QCoro::Task<void>()> body = [run] { return run ? run->run() : noRun(); };
    co_await runInBatchProgress(run->progress(), std::move(body));
    std::optional<XmlBatchSaveResult> result;
    if (run) {
        result = run->result();
        run->deleteLater();
    }
    co_return result;
}

QCoro::Task<void> NotesScreenState::saveSelectedXmls() {
    const AsyncScope scope = openScope();
    const AsyncScope alive(this);  // ends only with the owner, not at a close
    const qint64 companyId = m_company.id;
    const auto shown = [scope, this, companyId] { return scope && m_company.id == companyId; };

    QList<FiscalDocumentRow> documents;
    bool allOfFilter = false;
    QString truncationNote;
    const QList<FiscalDocumentRow> marked = selectedDocuments();
    if (marked.isEmpty()) {
        const bool all = co_await m_ui.askQuestion(
            QStringLiteral("Nenhuma nota esta marcada. Deseja baixar todos os XMLs do filtro atual?"),
            kSaveTitle, QStringLiteral("Baixar tudo"));
        if (!all || !shown())
            co_return;
        m_statusMessage = QStringLiteral("Preparando todos os XMLs do filtro...");
        emit changed();
        m_ui.setPreparingOverlay(true);
        co_await QCoro::sleepFor(kOverlayPaintTime);
        if (!alive)
            co_return;
        if (!shown()) {
            m_ui.setPreparingOverlay(false);
            co_return;
        }
        const QueryItems query = NotesFilter::withLimit(filters(), NotesFilter::kLimitMax);
        Result<FiscalDocumentResult> answer;
        if (m_received)
            answer = co_await m_client.dfeDocuments(companyId, query);
        else
            answer = co_await m_client.fiscalDocuments(companyId, query);
        if (!alive)
            co_return;
        m_ui.setPreparingOverlay(false);
        if (!shown())
            co_return;
        if (!answer) {
            m_statusMessage = QStringLiteral("Falha ao preparar todos os XMLs.");
            emit changed();
            co_await m_ui.showError(answer.error());
            co_return;
        }
        for (const FiscalDocumentRow& row : answer->items) {
            if (row.hasXml)
                documents.append(row);
        }
        if (documents.isEmpty()) {
            m_statusMessage = QStringLiteral("Nenhum XML completo no filtro atual.");
            emit changed();
            co_await m_ui.showNotice(NotesNoticeKind::Warning,
                                     QStringLiteral("Nao ha XML completo no filtro atual para salvar."),
                                     kSaveTitle);
            co_return;
        }
        m_statusMessage = QStringLiteral("%1 XML(s) preparado(s) para baixar.").arg(documents.size());
        emit changed();
        allOfFilter = true;
        // The server gives at most 50000 rows: say so rather than let a partial save pass
        // for the whole filter.
        const qint64 received = answer->items.size();
        if (answer->totalAvailable > received) {
            truncationNote = QStringLiteral("Serao salvos os XMLs das primeiras %1 notas de %2 do filtro.")
                                 .arg(received)
                                 .arg(answer->totalAvailable);
            co_await m_ui.showNotice(NotesNoticeKind::Warning, truncationNote, kSaveTitle);
            if (!shown())
                co_return;
        }
    } else {
        for (const FiscalDocumentRow& row : marked) {
            if (row.hasXml)
                documents.append(row);
        }
        if (documents.isEmpty()) {
            co_await m_ui.showNotice(
                NotesNoticeKind::Warning,
                QStringLiteral("As notas marcadas nao possuem XML completo para salvar."), kSaveTitle);
            co_return;
        }
    }

    const XmlBatchSaveOptions stored = co_await loadXmlBatchSaveOptions();
    if (!shown())
        co_return;
    const std::optional<XmlBatchSaveOptions> options =
        co_await m_ui.askXmlBatchSaveOptions(stored, xmlBatchAutomaticFolder());
    if (!options || !shown())
        co_return;
    if (options->remember) {
        // A settings row that cannot be written does not stop the save.
        const Result<void> kept = co_await storeXmlBatchSaveOptions(*options);
        Q_UNUSED(kept);
        if (!shown())
            co_return;
    }

    const std::optional<XmlBatchSaveResult> result =
        co_await showXmlBatchSaveProgress(documents, *options, allOfFilter);
    if (!result || !scope)
        co_return;
    const bool clean = result->failed == 0;
    co_await m_ui.showNotice(clean ? NotesNoticeKind::Success : NotesNoticeKind::Warning,
                             xmlBatchSummary(*result, truncationNote),
                             clean ? QStringLiteral("XMLs salvos") : QStringLiteral("Salvar XMLs - avisos"));
    if (!scope)
        co_return;
    if (result->openFolderPath.isEmpty() || result->saved <= 0)
        co_return;
    const std::optional<QString> failure = m_services.openFolder
                                               ? m_services.openFolder(result->openFolderPath)
                                               : ::openFolder(result->openFolderPath);
    if (failure && scope) {
        co_await m_ui.showNotice(
            NotesNoticeKind::Warning,
            QStringLiteral("Os XMLs foram salvos, mas nao consegui abrir a pasta automaticamente.\n\n%1")
                .arg(noProgramOpenedFolderText(result->openFolderPath)),
            QStringLiteral("Abrir pasta"));
    }
}
