// The numbering tools of the fiscal documents screen: the terminals dialog, the numbering
// breaks with their gap actions and report, and range invalidation.
#include <QDateTime>
#include <QFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include "platform/owned_flow.h"
#include "platform/worker_pool.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "screens/notes_screen/notes_screen_state.h"
#include "screens/notes_screen/numbering/pdv_numbering_texts.h"

QCoro::Task<std::optional<NumberingGapChoice>> NotesScreenUi::showNumberingBreaks(
    QList<FiscalNumberingGroup>, QList<PdvFiscalConfiguration>, std::function<void()>) {
    co_return std::nullopt;
}

QCoro::Task<void> NotesScreenUi::showPdvConfigurations(QList<PdvFiscalConfiguration>) {
    co_return;
}

QCoro::Task<std::optional<InvalidateRangeRequest>> NotesScreenUi::askInvalidateRange(InvalidateRangeInput) {
    co_return std::nullopt;
}

QString NotesScreenState::numberingPeriodText() const {
    const FilterPeriod& period = m_numberingPeriod ? *m_numberingPeriod : m_filter.period;
    return ::numberingPeriodText(period.choice, period.from, period.to);
}

QCoro::Task<void> NotesScreenState::showPdvConfigurationsDialog() {
    if (!isOpen())
        co_return;
    QList<PdvFiscalConfiguration> configurations = m_pdvConfigurations;
    co_await m_ui.showPdvConfigurations(std::move(configurations));
}

QCoro::Task<void> NotesScreenState::showNumberingBreaks() {
    if (!isOpen())
        co_return;
    const AsyncScope scope = openScope();
    const AsyncScope alive(this);  // ends only with the owner, not at a close
    const qint64 companyId = m_company.id;
    // The report is of the lists the dialog shows: none once another company is on screen.
    std::function<void()> exportPdf = [alive, this, companyId] {
        if (alive && m_company.id == companyId)
            startOwnedFlow(this, exportNumberingBreaksPdf());
    };
    QList<FiscalNumberingGroup> groups = m_numberingGroups;
    QList<PdvFiscalConfiguration> configurations = m_pdvConfigurations;
    const std::optional<NumberingGapChoice> choice =
        co_await m_ui.showNumberingBreaks(std::move(groups), std::move(configurations), std::move(exportPdf));
    if (!choice || !scope || companyId != m_company.id)
        co_return;
    co_await runNumberingGapAction(choice->action, choice->group, choice->gap);
}

QCoro::Task<void> NotesScreenState::justifyNumberingGap(FiscalNumberingGroup group, FiscalNumberingGap gap) {
    co_await runNumberingGapAction(NumberingGapChoice::Action::justify, std::move(group), std::move(gap));
}

QCoro::Task<void> NotesScreenState::invalidateNumberingGap(FiscalNumberingGroup group,
                                                           FiscalNumberingGap gap) {
    co_await runNumberingGapAction(NumberingGapChoice::Action::invalidate, std::move(group), std::move(gap));
}

QCoro::Task<void> NotesScreenState::runNumberingGapAction(NumberingGapChoice::Action action,
                                                          FiscalNumberingGroup group,
                                                          FiscalNumberingGap gap) {
    // Received documents carry another issuer's numbering: never the company's to change.
    if (m_received || !isOpen())
        co_return;
    const AsyncScope scope = openScope();
    const AsyncScope alive(this);  // ends only with the owner, not at a close
    const qint64 companyId = m_company.id;
    const NumberingGapActionTexts texts = NumberingGapActionTexts::of(action);
    const std::optional<QString> reason = co_await askReasonDialog(
        texts.hint, PdvNumberingTexts::gapReasonMessage(group, gap), texts.minLength, texts.title);
    if (!reason || !scope || companyId != m_company.id)
        co_return;
    // The dialog holds to the minimum; a shorter text is never sent whatever answered.
    if (reason->trimmed().size() < texts.minLength)
        co_return;
    Result<QString> answer;
    if (action == NumberingGapChoice::Action::justify) {
        answer = co_await m_client.justifySequenceBreak(companyId, group.documentModel, group.environment,
                                                        group.series, gap.from, gap.to, *reason);
    } else {
        answer = co_await m_client.invalidateFiscalRange(companyId, group.documentModel, group.environment,
                                                         group.series, gap.from, gap.to, *reason);
    }
    if (!alive)
        co_return;
    co_await finishRangeChange(std::move(answer), texts.successTitle, companyId);
}

QCoro::Task<void> NotesScreenState::invalidateRange() {
    if (m_received || !isOpen())
        co_return;
    const AsyncScope scope = openScope();
    const AsyncScope alive(this);  // ends only with the owner, not at a close
    const qint64 companyId = m_company.id;
    InvalidateRangeInput initial =
        InvalidateRangeInput::initial(m_filter.model, m_filter.environment, text(NotesTextFilter::Series));
    const std::optional<InvalidateRangeRequest> request =
        co_await m_ui.askInvalidateRange(std::move(initial));
    if (!request || !scope || companyId != m_company.id)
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
    Result<QString> answer = co_await m_client.invalidateFiscalRange(
        companyId, checked->model, checked->environment, checked->series, checked->numberFrom,
        checked->numberTo, checked->reason);
    if (!alive)
        co_return;
    co_await finishRangeChange(std::move(answer), QStringLiteral("Inutilizacao por faixa"), companyId);
}

QCoro::Task<void> NotesScreenState::finishRangeChange(Result<QString> answer, QString title,
                                                      qint64 companyId) {
    if (!isOpen())
        co_return;
    // Another company may be on screen by now: the answer is told all the same, and the list
    // is queried again only while it is the company's own.
    if (!answer) {
        co_await m_ui.showError(answer.error());
        co_return;
    }
    const AsyncScope scope = openScope();
    co_await m_ui.showNotice(NotesNoticeKind::Success, *answer, std::move(title));
    if (scope && companyId == m_company.id)
        co_await loadDocuments();
}

QCoro::Task<Result<QByteArray>> NotesScreenState::buildNumberingBreaksPdf() {
    NumberingBreaksReport report;
    report.company = m_company;
    report.groups = m_numberingGroups;
    report.configurations = m_pdvConfigurations;
    report.periodText = numberingPeriodText();
    report.generatedAt = QDateTime::currentDateTime();
    std::function<Result<QByteArray>(const NumberingBreaksReport&)> build = m_services.numberingBreaksPdf;
    if (!build)
        build = ::buildNumberingBreaksPdf;
    // Thousands of groups take many pages: laid out away from the user-interface thread.
    QFuture<Result<QByteArray>> running = QtConcurrent::run(
        workerPool(), [build = std::move(build), report = std::move(report)] { return build(report); });
    Result<QByteArray> bytes = co_await running;
    co_return bytes;
}

QCoro::Task<void> NotesScreenState::exportNumberingBreaksPdf() {
    if (!isOpen())
        co_return;
    const AsyncScope scope = openScope();
    const qint64 companyId = m_company.id;
    const QString fileName = QStringLiteral("relatorio_quebras_") +
                             PdvNumberingTexts::safeUid(m_company.document) + QStringLiteral(".pdf");
    Result<QByteArray> bytes = co_await buildNumberingBreaksPdf();
    if (!scope || companyId != m_company.id)
        co_return;
    if (!bytes) {
        co_await m_ui.showError(bytes.error());
        co_return;
    }
    const Result<void> shown = co_await openPdfViewer(std::move(*bytes), fileName,
                                                      QStringLiteral("Relatorio de quebras de sequencia"));
    if (!shown && scope)
        co_await m_ui.showError(shown.error());
}
