// The numbering tools of the fiscal documents screen: the terminals dialog, the numbering
// breaks with their gap actions and report, and range invalidation.
#include <QDateTime>
#include <QFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include "platform/owned_flow.h"
#include "platform/windows_file_names.h"
#include "platform/worker_pool.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "screens/notes_screen/numbering/notes_numbering.h"
#include "screens/notes_screen/numbering/pdv_numbering_texts.h"

NotesNumbering::NotesNumbering(NotesNumberingUi& ui, std::function<NotesNumberingContext()> start,
                               PdfBuilder pdf, QObject* parent)
    : QObject(parent), m_ui(ui), m_start(std::move(start)), m_pdf(std::move(pdf)) {}

QString NotesNumbering::numberingPeriodText() const {
    const FilterPeriod period = m_start().period;
    return ::numberingPeriodText(period.choice, period.from, period.to);
}

QCoro::Task<void> NotesNumbering::showPdvConfigurationsDialog() {
    NotesNumberingContext context = m_start();
    if (!context.flow.page)
        co_return;
    QList<PdvFiscalConfiguration> terminals = std::move(context.configurations);
    if (!context.answered && !context.flow.received) {
        // A second press while the terminals are on their way would open a second dialog.
        if (m_fetchingTerminals)
            co_return;
        const AsyncScope alive(this);  // ends only with the owner, not at a close
        m_fetchingTerminals = true;
        const NotesFlowContext flow = std::move(context.flow);
        Result<QList<PdvFiscalConfiguration>> fetched = co_await fetchTerminals(flow);
        if (!alive)
            co_return;
        m_fetchingTerminals = false;
        if (!flow.showsCompany())
            co_return;
        if (!fetched) {
            co_await m_ui.showError(fetched.error());
            co_return;
        }
        terminals = std::move(*fetched);
    }
    co_await m_ui.showPdvConfigurations(std::move(terminals));
}

QCoro::Task<Result<QList<PdvFiscalConfiguration>>> NotesNumbering::fetchTerminals(NotesFlowContext flow) {
    // The terminals are the company's, whatever rows the filter gives: one row is enough.
    Result<FiscalDocumentResult> answer = co_await flow.client->fiscalDocuments(
        flow.company.id, NotesFilter::withLimit(flow.filter.queryItems(), 1));
    if (!answer)
        co_return tl::unexpected(answer.error());
    co_return std::move(answer->pdvConfigurations);
}

QCoro::Task<void> NotesNumbering::showNumberingBreaks() {
    NotesNumberingContext context = m_start();
    if (!context.flow.page)
        co_return;
    const AsyncScope alive(this);  // ends only with the owner, not at a close
    // The report is of the lists the dialog shows: none once another company is on screen.
    std::function<void()> exportPdf = [alive, this, shown = context.flow] {
        if (alive && shown.shownCompanyId() == shown.company.id)
            startOwnedFlow(this, exportNumberingBreaksPdf());
    };
    const std::optional<NumberingGapChoice> choice = co_await m_ui.showNumberingBreaks(
        std::move(context.groups), std::move(context.configurations), std::move(exportPdf));
    if (!choice || !context.flow.showsCompany())
        co_return;
    co_await runNumberingGapAction(choice->action, choice->group, choice->gap);
}

QCoro::Task<void> NotesNumbering::justifyNumberingGap(FiscalNumberingGroup group, FiscalNumberingGap gap) {
    co_await runNumberingGapAction(NumberingGapChoice::Action::justify, std::move(group), std::move(gap));
}

QCoro::Task<void> NotesNumbering::invalidateNumberingGap(FiscalNumberingGroup group, FiscalNumberingGap gap) {
    co_await runNumberingGapAction(NumberingGapChoice::Action::invalidate, std::move(group), std::move(gap));
}

QCoro::Task<void> NotesNumbering::runNumberingGapAction(NumberingGapChoice::Action action,
                                                        FiscalNumberingGroup group, FiscalNumberingGap gap) {
    const NotesFlowContext context = m_start().flow;
    // Received documents carry another issuer's numbering: never the company's to change.
    if (context.received || !context.page)
        co_return;
    const AsyncScope alive(this);  // ends only with the owner, not at a close
    const qint64 companyId = context.company.id;
    const NumberingGapActionTexts texts = NumberingGapActionTexts::of(action);
    const std::optional<QString> reason = co_await m_ui.askReason(
        texts.hint, PdvNumberingTexts::gapReasonMessage(group, gap), texts.minLength, texts.title);
    if (!reason || !context.showsCompany())
        co_return;
    // The dialog holds to the minimum; a shorter text is never sent whatever answered.
    if (reason->trimmed().size() < texts.minLength)
        co_return;
    Result<QString> answer;
    if (action == NumberingGapChoice::Action::justify) {
        answer = co_await context.client->justifySequenceBreak(
            companyId, group.documentModel, group.environment, group.series, gap.from, gap.to, *reason);
    } else {
        answer = co_await context.client->invalidateFiscalRange(
            companyId, group.documentModel, group.environment, group.series, gap.from, gap.to, *reason);
    }
    if (!alive)
        co_return;
    co_await finishRangeChange(context, std::move(answer), texts.successTitle);
}

QCoro::Task<void> NotesNumbering::invalidateRange() {
    const NotesFlowContext context = m_start().flow;
    if (context.received || !context.page)
        co_return;
    const AsyncScope alive(this);  // ends only with the owner, not at a close
    const qint64 companyId = context.company.id;
    InvalidateRangeInput initial = InvalidateRangeInput::initial(
        context.filter.model, context.filter.environment, context.filter.text(NotesTextFilter::Series));
    const std::optional<InvalidateRangeRequest> request =
        co_await m_ui.askInvalidateRange(std::move(initial));
    if (!request || !context.showsCompany())
        co_return;
    // Whatever answered, only a request that passes the form's rules is sent.
    const InvalidateRangeInput typed{request->model,
                                     request->environment,
                                     request->series,
                                     QString::number(request->numberFrom),
                                     QString::number(request->numberTo),
                                     request->reason};
    const tl::expected<InvalidateRangeRequest, QString> checked = InvalidateRangeRequest::validate(typed);
    if (!checked)
        co_return;
    Result<QString> answer = co_await context.client->invalidateFiscalRange(
        companyId, checked->model, checked->environment, checked->series, checked->numberFrom,
        checked->numberTo, checked->reason);
    if (!alive)
        co_return;
    co_await finishRangeChange(context, std::move(answer), QStringLiteral("Inutilizacao por faixa"));
}

QCoro::Task<void> NotesNumbering::finishRangeChange(const NotesFlowContext& context, Result<QString> answer,
                                                    QString title) {
    if (!context.page)
        co_return;
    // Another company may be on screen by now: the answer is told all the same, and the list
    // is queried again only while it is the company's own.
    if (!answer) {
        co_await m_ui.showError(answer.error());
        co_return;
    }
    co_await m_ui.showNotice(NotesNoticeKind::Success, *answer, std::move(title));
    if (context.showsCompany())
        co_await context.reloadList();
}

QCoro::Task<Result<QByteArray>> NotesNumbering::buildNumberingBreaksPdf() {
    NotesNumberingContext context = m_start();
    NumberingBreaksReport report;
    report.company = context.flow.company;
    report.groups = std::move(context.groups);
    report.configurations = std::move(context.configurations);
    report.periodText = ::numberingPeriodText(context.period.choice, context.period.from, context.period.to);
    report.generatedAt = QDateTime::currentDateTime();
    PdfBuilder build = m_pdf;
    if (!build)
        build = ::buildNumberingBreaksPdf;
    // Thousands of groups take many pages: laid out away from the user-interface thread.
    QFuture<Result<QByteArray>> running = QtConcurrent::run(
        workerPool(), [build = std::move(build), report = std::move(report)] { return build(report); });
    Result<QByteArray> bytes = co_await running;
    co_return bytes;
}

QCoro::Task<void> NotesNumbering::exportNumberingBreaksPdf() {
    const NotesFlowContext context = m_start().flow;
    if (!context.page)
        co_return;
    const QString fileName =
        QStringLiteral("relatorio_quebras_") +
        safeNamePart(context.company.document, {.keeps = NamePartRule::Keeps::AsciiWordCharacters,
                                                .fallback = QStringLiteral("documento")}) +
        QStringLiteral(".pdf");
    const QString title = QStringLiteral("Relatorio de quebras de sequencia");
    Result<QByteArray> bytes = co_await buildNumberingBreaksPdf();
    if (!context.showsCompany())
        co_return;
    if (!bytes) {
        co_await m_ui.showError(bytes.error());
        co_return;
    }
    const Result<QString> pdfPath = context.writeViewerPdf(*bytes, fileName);
    if (!pdfPath) {
        co_await m_ui.showError(pdfPath.error());
        co_return;
    }
    co_await m_ui.showPdfViewer(title, *pdfPath);
}
