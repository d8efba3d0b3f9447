// The SPED Fiscal and SINTEGRA files of the fiscal documents screen: asked of the server,
// written into "downloads" with a text report beside them.
#include <QFileInfo>

#include "models/calendar_dates.h"
#include "platform/windows_file_names.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "screens/notes_screen/exports/notes_exports.h"

namespace {

// Status texts that both flows pass to failExport, whichever step fails.
const QString kSpedFailed = QStringLiteral("Nao foi possivel gerar o SPED.");
const QString kSintegraFailed = QStringLiteral("Nao foi possivel gerar o SINTEGRA.");

// The last component of a "/" or "\" path, without its extension (a leading dot is no
// extension).
QString fileStem(const QString& filename) {
    // Taking the max of both searches gives -1 when there is no separator, so mid(0) keeps the
    // whole name. "a\b/c.tar.gz" gives "c.tar", and ".env" stays ".env".
    const qsizetype slash =
        std::max(filename.lastIndexOf(QLatin1Char('/')), filename.lastIndexOf(QLatin1Char('\\')));
    QString name = filename.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        name.truncate(dot);
    return name;
}

// Takes only the name part, for the status line; the notices show full paths.
QString fileNameOf(const QString& path) {
    return QFileInfo(path).fileName();
}

// The report beside a file of the server's name: a long stem is cut, never the suffix (both
// are made safe when written; a cut name that meets the file's own takes its "(2)" form).
QString reportFilename(const QString& stem, const QString& suffix) {
    return fitNameBytes(stem + suffix, suffix.size());
}

}  // namespace

NotesExports::NotesExports(NotesExportsUi& ui, std::function<NotesFlowContext()> start, QObject* parent)
    : QObject(parent), m_ui(ui), m_start(std::move(start)) {}

// Any other source, including an empty one, reads as "Novo".
QString NotesExports::spedSourceLabel(const QString& source) {
    if (source == QLatin1String("legacy"))
        return QStringLiteral("Modulo antigo");
    if (source == QLatin1String("both"))
        return QStringLiteral("Novo + antigo");
    return QStringLiteral("Novo");
}

QString NotesExports::spedReportFilename(const QString& filename) {
    // "EFD_1.txt" gives the stem "EFD_1" and the name "EFD_1_relatorio.txt" before fitting. A
    // blank stem falls back to "EFD_SAIDAS".
    QString stem = fileStem(filename).trimmed();
    if (stem.isEmpty())
        stem = QStringLiteral("EFD_SAIDAS");
    return reportFilename(stem, QStringLiteral("_relatorio.txt"));
}

QString NotesExports::sintegraReportFilename(const QString& filename) {
    // There is no blank fallback here: an empty name leaves just "_conferencia.txt" to be fitted.
    return reportFilename(fileStem(filename), QStringLiteral("_conferencia.txt"));
}

QString NotesExports::spedReportText(const PradelsoCompany& company, const SpedExportResult& result,
                                     const SpedExportRequest& request) {
    // A missing or null summary key prints as "0".
    const auto count = [&result](const char* key) {
        const JsonValue value = result.summary[key];
        return value.isMissingOrNull() ? QStringLiteral("0") : value.text();
    };
    // The profile prints as its string, or as its JSON text when it has any other non-null type.
    // An absent or null profile prints "-".
    const JsonNode* profile = request.settings.find(QStringLiteral("sped_profile"));
    QString profileText = QStringLiteral("-");
    if (profile && profile->type() == JsonNode::Type::String)
        profileText = profile->stringValue();
    else if (profile && profile->type() != JsonNode::Type::Null)
        profileText = QString::fromUtf8(profile->toJson());

    QStringList lines = {
        QStringLiteral("Relatorio de geracao SPED Fiscal"),
        QStringLiteral("Empresa: ") + company.name,
        QStringLiteral("Documento: ") + company.document,
        QStringLiteral("Periodo: ") + displayDate(request.dateFrom) + QStringLiteral(" a ") +
            displayDate(request.dateTo),
        QStringLiteral("Fonte: ") + spedSourceLabel(request.source),
        QStringLiteral("Perfil: ") + profileText,
        QStringLiteral("Arquivo: ") + result.filename,
        QString(),
        QStringLiteral(
            "Aviso: este arquivo foi gerado somente com documentos fiscais de saida encontrados nos "
            "XMLs do Ovrin Pradelso."),
        QStringLiteral("Na primeira fase, a geracao e destinada a empresas do Simples Nacional/MEI."),
        QString(),
        QStringLiteral("Resumo:"),
        QStringLiteral("Documentos lidos: ") + count("documents"),
        QStringLiteral("NF-e: ") + count("nfe"),
        QStringLiteral("NFC-e: ") + count("nfce"),
        QStringLiteral("Canceladas: ") + count("cancelled"),
        QStringLiteral("Participantes: ") + count("participants"),
        QStringLiteral("Produtos: ") + count("products"),
        QString(),
        QStringLiteral("Avisos:"),
    };
    // Each warning gets its own "- " line. With none, a single placeholder line fills the section.
    if (result.warnings.isEmpty())
        lines << QStringLiteral("- Sem avisos adicionais.");
    for (const QString& warning : result.warnings)
        lines << QStringLiteral("- ") + warning;
    return lines.join(QLatin1Char('\n'));
}

// Unlike the SPED report, summary values print as given, with no "0" default. The warnings follow
// the blank line, one per line.
QString NotesExports::sintegraReportText(const SpedExportResult& result) {
    const QStringList head = {
        QStringLiteral("SINTEGRA - NFC-e do filtro"),
        QStringLiteral("Documentos: ") + result.summary["documents"].text(),
        QStringLiteral("Autorizadas: ") + result.summary["authorized"].text(),
        QStringLiteral("Canceladas: ") + result.summary["cancelled"].text(),
        QString(),
    };
    return head.join(QLatin1Char('\n')) + QLatin1Char('\n') + result.warnings.join(QLatin1Char('\n'));
}

// Nothing is written when the server sent no bytes. Both files go in one writeDownloads call; the
// first returned path is read as the tax file and the second as the report.
Result<std::pair<QString, QString>> NotesExports::saveExport(const NotesFlowContext& context,
                                                             const SpedExportResult& result,
                                                             const QString& reportName,
                                                             const QString& reportText) {
    // An empty tax file is worse than none: the user would hand it in.
    if (result.bytes.isEmpty()) {
        return fail(AppError::server(
            QStringLiteral("O servidor nao enviou o conteudo do arquivo. Nenhum arquivo foi salvo.")));
    }
    const Result<QStringList> written =
        context.writeDownloads({{result.filename, result.bytes}, {reportName, reportText.toUtf8()}});
    if (!written)
        return fail(written.error());
    return std::pair<QString, QString>(written->at(0), written->at(1));
}

QCoro::Task<void> NotesExports::failExport(const NotesFlowContext& context, AppError error, QString status) {
    // Without a page, the failure is dropped: no status is set and no dialog is shown.
    if (!context.page)
        co_return;
    context.setStatus(status);
    co_await m_ui.showError(std::move(error));
}

void NotesExports::openExportFolder(const NotesFlowContext& context, const QString& path) {
    // The file manager is a courtesy: the message already named both paths.
    const QString folder = QFileInfo(path).absolutePath();
    // A context can supply its own folder opener; otherwise the global openFolder is used.
    if (context.openFolder)
        (void)context.openFolder(folder);
    else
        (void)::openFolder(folder);
}

QCoro::Task<void> NotesExports::exportSpedOutOnly() {
    // A second start while one runs returns at once. The BusyScope below marks the run until the
    // coroutine ends.
    if (m_sped.isBusy())
        co_return;
    const NotesFlowContext context = m_start();
    if (context.received)
        co_return;
    const AsyncScope alive(this);  // ends only with the owner, not at a close
    const BusyScope busy(m_sped, alive);
    const PradelsoCompany& company = context.company;
    const auto shown = [&context] { return context.showsCompany(); };

    context.setStatus(QStringLiteral("Carregando configuracao SPED..."));
    const Result<SpedConfig> config = co_await context.client->spedConfig(company.id);
    // After each wait, the page may be showing another company, and the flow then stops without a
    // message.
    if (!shown())
        co_return;
    if (!config) {
        co_await failExport(context, config.error(), kSpedFailed);
        co_return;
    }
    // When the tables are not ready, a warning replaces the dialog and nothing is asked or sent.
    if (!config->tablesReady) {
        co_await m_ui.showNotice(
            NotesNoticeKind::Warning,
            QStringLiteral("A estrutura de SPED ainda nao foi aplicada no servidor. Aplique a "
                           "migration e tente novamente."),
            QStringLiteral("SPED Fiscal"));
        co_return;
    }

    // The period as the page shows it now: it may have changed while the configuration loaded.
    const FilterPeriod period = m_start().filter.period;
    // The dialog yields the request, or nothing when the user cancels.
    std::optional<SpedExportRequest> request =
        co_await m_ui.askSpedExport(company, *config, period.from, period.to);
    if (!request || !shown())
        co_return;

    context.setStatus(QStringLiteral("Gerando arquivo SPED..."));
    const Result<SpedExportResult> result = co_await context.client->exportSpedOutOnly(
        company.id, apiDate(request->dateFrom), apiDate(request->dateTo), request->source, request->settings,
        request->accountant, request->legacy);
    // The legacy password is not kept past its request.
    request->legacy = JsonNode();
    // From here on, only the owner's life stops the flow. A produced file is still saved when the
    // page has moved to another company; shown() only decides whether the error, status and notice
    // appear.
    if (!alive)
        co_return;
    if (!result) {
        if (shown())
            co_await failExport(context, result.error(), kSpedFailed);
        co_return;
    }
    const Result<std::pair<QString, QString>> saved = saveExport(
        context, *result, spedReportFilename(result->filename), spedReportText(company, *result, *request));
    if (!shown())
        co_return;
    if (!saved) {
        co_await failExport(context, saved.error(), kSpedFailed);
        co_return;
    }

    // Three warnings give "3 aviso(s) no relatorio.".
    const QString note = result->warnings.isEmpty()
                             ? QStringLiteral("Sem avisos adicionais.")
                             : QStringLiteral("%1 aviso(s) no relatorio.").arg(result->warnings.size());
    context.setStatus(QStringLiteral("SPED gerado: %1. %2").arg(fileNameOf(saved->first), note));
    co_await m_ui.showNotice(NotesNoticeKind::Success,
                             QStringLiteral("Arquivo gerado em:\n%1\n\nRelatorio:\n%2\n\n%3")
                                 .arg(saved->first, saved->second, note),
                             QStringLiteral("SPED Fiscal"));
    // The folder opens only after the notice is closed, and only if the page still shows the
    // company.
    if (!shown())
        co_return;
    openExportFolder(context, saved->first);
}

QCoro::Task<void> NotesExports::exportSintegra() {
    if (m_sintegra.isBusy())
        co_return;
    const NotesFlowContext context = m_start();
    if (context.received)
        co_return;
    const AsyncScope alive(this);  // ends only with the owner, not at a close
    const BusyScope busy(m_sintegra, alive);
    const qint64 companyId = context.company.id;
    const auto shown = [&context] { return context.showsCompany(); };

    context.setStatus(QStringLiteral("Gerando SINTEGRA de todas as NFC-e do filtro..."));
    // Every query item of the page's filter goes to the server in a JSON object, not only the
    // period.
    JsonNode filterMap = JsonNode::object();
    for (const auto& [key, value] : context.filter.queryItems())
        filterMap.insert(key, value);
    const Result<SpedExportResult> result =
        co_await context.client->exportSintegra(filterMap, companyId, std::nullopt);
    // As in the SPED flow, the file is saved even if the page has since changed company.
    if (!alive)
        co_return;
    if (!result) {
        if (shown())
            co_await failExport(context, result.error(), kSintegraFailed);
        co_return;
    }
    const Result<std::pair<QString, QString>> saved =
        saveExport(context, *result, sintegraReportFilename(result->filename), sintegraReportText(*result));
    if (!shown())
        co_return;
    if (!saved) {
        co_await failExport(context, saved.error(), kSintegraFailed);
        co_return;
    }

    context.setStatus(QStringLiteral("SINTEGRA gerado: %1").arg(fileNameOf(saved->first)));
    // The warnings are joined into the notice itself; with none, the notice ends after the two
    // paths.
    co_await m_ui.showNotice(NotesNoticeKind::Success,
                             QStringLiteral("Arquivo: %1\nConferencia: %2\n\n%3")
                                 .arg(saved->first, saved->second, result->warnings.join(QLatin1Char('\n'))),
                             QStringLiteral("SINTEGRA"));
    if (!shown())
        co_return;
    openExportFolder(context, saved->first);
}
