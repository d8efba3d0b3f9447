// The fiscal report, the tax review, the legacy documents and the suggestions board with the
// sample office, through their state classes.
#include <QCoroTimer>
#include <QPointer>
#include <set>

#include "notes_tour_ui.h"
#include "platform/secret_protection.h"
#include "screens/fiscal_report_screen/fiscal_report_screen_state.h"
#include "screens/legacy_systems_screen/access/legacy_access_request_dialog_state.h"
#include "screens/legacy_systems_screen/access/legacy_users_dialog_state.h"
#include "screens/legacy_systems_screen/legacy_systems_state.h"
#include "screens/legacy_systems_screen/report/legacy_fiscal_report_data.h"
#include "screens/legacy_systems_screen/sped/legacy_sped_dialog_state.h"
#include "screens/suggestions_screen/suggestion_draft.h"
#include "screens/suggestions_screen/suggestions_board_state.h"
#include "screens/tax_review_screen/bulk_change/bulk_tax_dialog_state.h"
#include "screens/tax_review_screen/rules/tax_rule_dialog_state.h"
#include "screens/tax_review_screen/tax_review_screen_state.h"
#include "stand_in_tour.h"
#include "unexpected_calls.h"

namespace {

using namespace std::chrono_literals;
using namespace tax_review;

// --- Fiscal report -------------------------------------------------------------------------

class ReportUi : public FiscalReportScreenUi {
public:
    // Each list gathers what one kind of dialog was shown, so the tests can check counts and
    // texts.
    QStringList infos, errors, warnings;
    QList<QList<XmlAnalysisIssue>> issueDialogs;
    QStringList pdfs;
    QCoro::Task<void> showInfo(QString message, QString) override {
        infos << message;
        co_return;
    }
    QCoro::Task<void> showError(AppError error) override {
        errors << error.message;
        co_return;
    }
    // Both pickers decline, so periods change only through changePeriod.
    QCoro::Task<std::optional<PeriodMonth>> pickMonth(PeriodMonth, QList<int>) override {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QDate>> pickDate(QDate, QDate, QDate) override { co_return std::nullopt; }
    // Picks the first saved report when there is one and declines otherwise, so showReportHistory
    // opens the first report's PDF.
    QCoro::Task<std::optional<int>> chooseReport(QList<FiscalReport::SavedFiscalReport> reports) override {
        std::optional<int> first;
        if (!reports.isEmpty())
            first = 0;
        co_return first;
    }
    // Only the path is recorded; no viewer opens.
    QCoro::Task<void> showPdfViewer(QString, QString pdfPath) override {
        pdfs << pdfPath;
        co_return;
    }
    QCoro::Task<void> showWarning(QString message, QString) override {
        warnings << message;
        co_return;
    }
    QCoro::Task<void> showXmlIssues(QList<XmlAnalysisIssue> issues) override {
        issueDialogs.append(issues);
        co_return;
    }
};

// Opens the report state for a company of the sample office with the tour's database and data
// folder, then loads its saved filters before use.
class ReportTour : public StandInTour {
protected:
    std::unique_ptr<FiscalReportScreenState> open(qint64 companyId) {
        FiscalReportServices services = FiscalReportServices::withDatabase(database, {}, dataFolder());
        auto state = std::make_unique<FiscalReportScreenState>(client, company(companyId), ui, services);
        runTask(state->loadSavedFilters());
        return state;
    }
    ReportUi ui;
};

// The month's report for the market, with the default period.
TEST_F(ReportTour, TheMonthsReportHasItsCfopAndCstTablesAndReformTotals) {
    auto state = open(kMarket);
    runTask(state->generatePdfReport());
    ASSERT_TRUE(ui.errors.isEmpty()) << ui.errors.join('\n').toStdString();
    // Without a report, the dereference on the next line would not be reached.
    ASSERT_TRUE(state->report());
    const FiscalReport::FiscalReportData& report = *state->report();
    // At least 15 documents fall in the month.
    EXPECT_GE(report.totals.documentCount, 15);
    // The distinct CFOPs, CSTs and directions across all item groups.
    std::set<QString> cfops, csts, sides;
    for (const FiscalReport::ReportItemGroup& group : report.itemGroups) {
        cfops.insert(group.cfop);
        csts.insert(group.cst);
        sides.insert(group.direction);
    }
    // Sales under the Simples Nacional and purchases from suppliers under the regime normal.
    EXPECT_TRUE(cfops.count("5102") && cfops.count("5405")) << cfops.size();
    EXPECT_TRUE(std::any_of(cfops.begin(), cfops.end(), [](const QString& c) { return c.startsWith('6'); }));
    EXPECT_TRUE(csts.count("102") && csts.count("500") && csts.count("00") && csts.count("20"))
        << csts.size();
    // Both directions appear among the groups.
    EXPECT_EQ(sides.size(), 2u);
    EXPECT_GT(report.totals.ibsTotal, 0);
    EXPECT_GT(report.totals.cbsTotal, 0);
    EXPECT_GT(report.totals.isTotal, 0);
    EXPECT_GT(report.totals.icmsTotal, 0);
    EXPECT_FALSE(report.numbering.empty());
    // Opening the last PDF shows one viewer; the history shows another through chooseReport taking
    // the first report, so two in all.
    ASSERT_TRUE(state->lastPdf());
    runTask(state->openLastGeneratedPdf());
    EXPECT_EQ(ui.pdfs.size(), 1);
    runTask(state->showReportHistory());
    EXPECT_EQ(ui.pdfs.size(), 2);
}

// The previous month has unreadable XMLs; the current month of the convenience store is too large.
TEST_F(ReportTour, AMonthWithUnreadableXmlsShowsTheIssuesAndALargeOneIsRefused) {
    auto state = open(kMarket);
    state->changePeriod(PeriodChoice::PreviousMonth);
    runTask(state->generatePdfReport());
    // One issues dialog lists both documents, one error gives their count, and no report is kept.
    ASSERT_EQ(ui.issueDialogs.size(), 1);
    QStringList documents;
    for (const XmlAnalysisIssue& issue : ui.issueDialogs.first())
        documents << issue.documentUid;
    // Sorted, since the test does not depend on the order the issues come in.
    documents.sort();
    EXPECT_EQ(documents, (QStringList{"entrada-5", "nfce-1-4508"}));
    ASSERT_EQ(ui.errors.size(), 1);
    EXPECT_TRUE(ui.errors.first().startsWith("2 XML(s) do filtro apresentaram problema"));
    EXPECT_FALSE(state->report());

    // The second state shares the same ui, so its error is the second in the list.
    auto large = open(kConvenience);
    large->changePeriod(PeriodChoice::CurrentMonth);
    runTask(large->generatePdfReport());
    ASSERT_EQ(ui.errors.size(), 2);
    EXPECT_TRUE(ui.errors.last().startsWith("O filtro passa de 5000 notas de saidas."));
}

// --- Tax review ----------------------------------------------------------------------------

class TaxUi : public TaxReviewScreenUi {
public:
    // Must be set before any bulk change, since askBulkChange builds the dialog state from *client
    // and companyId.
    PradelsoApiClient* client = nullptr;
    qint64 companyId = 0;
    QStringList successes, warnings, errors;
    // The bulk change: the NCM typed, looked up and applied; or a tax rule applied.
    QString ncm;
    qint64 profileId = -1;
    // What the bulk dialog had looked up for the typed NCM, kept for the test to inspect.
    std::optional<TaxReviewNcmInfo> lookedUp;
    QString ruleName;
    // One entry for each audit dialog shown, in order.
    QList<QList<TaxReviewAuditEntry>> audits;
    // The number of times the review report was shown.
    int reports = 0;

    QCoro::Task<void> showWarning(QString message, QString) override {
        warnings << message;
        co_return;
    }
    QCoro::Task<void> showSuccess(QString message, QString) override {
        successes << message;
        co_return;
    }
    QCoro::Task<void> showError(AppError error) override {
        errors << error.message;
        co_return;
    }
    // Accepts the suggested session name as it is.
    QCoro::Task<std::optional<QString>> askSessionName(QString preset) override {
        std::optional<QString> name = preset;
        co_return name;
    }
    // Fills a real tax rule dialog state: the name in ruleName and the ICMS code "500"; it returns
    // whatever submit gives, empty if the form is refused.
    QCoro::Task<std::optional<JsonNode>> askRule(QList<TaxReviewProfile>, QList<TaxReviewProfile>,
                                                 TaxReviewCatalogs catalogs,
                                                 std::optional<JsonNode>) override {
        tax_review::TaxRuleDialogState rule(catalogs, std::nullopt, TaxRuleType::Normal);
        rule.setText(tax_review::RuleText::Name, ruleName);
        rule.chooseCode(tax_review::RuleText::IcmsCode, QStringLiteral("500"));
        co_return rule.submit();
    }
    // Drives a real bulk dialog state the way a user would, then hands back its submitted change.
    QCoro::Task<std::optional<tax_review::BulkTaxChange>> askBulkChange(tax_review::BulkTaxRequest,
                                                                        bool) override {
        // A QPointer, because the dialog could be deleted during the awaits below; the loop stops
        // if it turns null.
        QPointer<tax_review::BulkTaxDialogState> dialog =
            new tax_review::BulkTaxDialogState(*client, companyId);
        if (!ncm.isEmpty()) {
            dialog->setAction(tax_review::BulkTaxAction::Ncm);
            dialog->setText(tax_review::BulkText::Ncm, ncm);
            // Polls every 10 ms while a lookup is pending or loading, or while no info has come
            // yet.
            while (dialog && (dialog->ncmLookupPending() || dialog->ncmLoading() || !dialog->ncmInfo()))
                co_await QCoro::sleepFor(10ms);
            lookedUp = dialog->ncmInfo();
        } else {
            dialog->setAction(tax_review::BulkTaxAction::TaxProfile);
            dialog->setTaxProfileId(profileId);
        }
        // A reason is filled in for both actions before submitting.
        dialog->setText(tax_review::BulkText::Reason, QStringLiteral("Ajuste conforme tabela vigente"));
        std::optional<tax_review::BulkTaxChange> change = dialog->submit();
        dialog->close();
        delete dialog;
        co_return change;
    }
    QCoro::Task<void> showAudit(QList<TaxReviewAuditEntry> entries) override {
        audits.append(entries);
        co_return;
    }
    QCoro::Task<void> showReviewReport(PradelsoCompany, QList<TaxReviewProduct>,
                                       OrderedMap<qint64>) override {
        ++reports;
        co_return;
    }
};

class TaxTour : public StandInTour {
protected:
    // Finds a product in the current list by SKU, or null; the test looks it up again after each
    // flow instead of keeping the pointer.
    static const TaxReviewProduct* product(const TaxReviewScreenState& state, const QString& sku) {
        for (const TaxReviewProduct& p : state.products()) {
            if (p.sku == sku)
                return &p;
        }
        return nullptr;
    }
    TaxUi ui;
};

TEST_F(TaxTour, ABulkNcmChangeToAnotherCodeAndASavedRuleShowInTheNextList) {
    ui.client = &client;
    ui.companyId = kMarket;
    TaxReviewScreenState state(client, company(kMarket), ui);
    runTask(state.load());
    ASSERT_TRUE(ui.errors.isEmpty()) << ui.errors.join('\n').toStdString();
    ASSERT_GE(state.products().size(), 15);
    // Four products need NCM attention at the start.
    EXPECT_EQ(state.summary().value("ncm_atencao"), 4);

    // The bag's NCM: 19053110 is answered for 19053110, not for any other code.
    const TaxReviewProduct* bag = product(state, "1017");
    ASSERT_TRUE(bag);
    EXPECT_EQ(bag->ncmStatus, NcmStatus::Invalid);
    // Only the bag is selected, so the bulk change applies to it alone.
    state.toggleProduct(bag->id);
    // Typed with dots; the lookup comes back with the plain digits.
    ui.ncm = QStringLiteral("3923.21.90");
    runTask(state.showBulkDialog());
    ASSERT_TRUE(ui.lookedUp);
    EXPECT_EQ(ui.lookedUp->code, "39232190");
    EXPECT_TRUE(ui.lookedUp->isValid());
    ASSERT_TRUE(ui.errors.isEmpty()) << ui.errors.join('\n').toStdString();
    bag = product(state, "1017");
    ASSERT_TRUE(bag);
    // After the flow, the reloaded list shows the new code as valid.
    EXPECT_EQ(bag->ncmCode, "39232190");
    EXPECT_EQ(bag->ncmStatus, NcmStatus::Valid);
    // Clearing the selection keeps the next bulk change from touching the bag.
    state.clearSelection();

    // A replaced code is looked up as itself and refused until the replacement is chosen.
    const TaxReviewProduct* biscuit = product(state, "1007");
    state.toggleProduct(biscuit->id);
    ui.ncm = QStringLiteral("19053100");
    runTask(state.showBulkDialog());
    EXPECT_EQ(ui.lookedUp->code, "19053100");
    EXPECT_FALSE(ui.lookedUp->isValid());
    ui.ncm = QStringLiteral("19053110");
    runTask(state.showBulkDialog());
    EXPECT_EQ(ui.lookedUp->code, "19053110");
    EXPECT_EQ(product(state, "1007")->ncmCode, "19053110");
    state.clearSelection();

    // A new rule, in the next list and applied to a product.
    ui.ruleName = QStringLiteral("Revenda de bebidas com ST - Simples");
    runTask(state.showRuleDialog());
    ASSERT_TRUE(ui.errors.isEmpty()) << ui.errors.join('\n').toStdString();
    // The new rule's id is found by its name in the profile list the screen now holds.
    qint64 ruleId = 0;
    for (const TaxReviewProfile& profile : state.taxProfiles()) {
        if (profile.name == ui.ruleName)
            ruleId = profile.id;
    }
    ASSERT_GT(ruleId, 0);
    const TaxReviewProduct* water = product(state, "1015");
    state.toggleProduct(water->id);
    // With ncm empty, askBulkChange applies the rule's profile instead.
    ui.ncm.clear();
    ui.profileId = ruleId;
    runTask(state.showBulkDialog());
    EXPECT_EQ(product(state, "1015")->taxProfileName, ui.ruleName);

    // Session, marks and the audit trail of what was changed.
    runTask(state.startReview());
    ASSERT_GT(state.currentSessionId(), 0);
    runTask(state.markSessionChecked(true));
    runTask(state.markAccountingReviewed());
    EXPECT_TRUE(product(state, "1015")->accountingReviewed);
    // With the water still selected, the audit has at least two entries; with nothing selected, it
    // lists more than that.
    runTask(state.showAuditDialog());
    ASSERT_EQ(ui.audits.size(), 1);
    EXPECT_GE(ui.audits.first().size(), 2);
    state.clearSelection();
    runTask(state.showAuditDialog());
    EXPECT_GT(ui.audits.last().size(), ui.audits.first().size());
    runTask(state.showReportDialog());
    EXPECT_EQ(ui.reports, 1);
    EXPECT_TRUE(ui.errors.isEmpty()) << ui.errors.join('\n').toStdString();

    // Only the products still needing attention are listed under that filter.
    state.setNcmStatusFilter("attention");
    // Reloaded under the filter, so the mends made above decide which products remain.
    runTask(state.load());
    QStringList attention;
    for (const TaxReviewProduct& p : state.products())
        attention << p.sku;
    attention.sort();
    EXPECT_EQ(attention, (QStringList{"1016", "1018"}));
}

// The mended NCM is what the regenerated notes now carry: the rejected sales go through.
TEST_F(TaxTour, RegeneratingTheRejectedSalesWorksOnceTheNcmIsMended) {
    // The bag's NCM is mended first, so the regenerated notes can carry it.
    ui.client = &client;
    ui.companyId = kMarket;
    TaxReviewScreenState tax(client, company(kMarket), ui);
    runTask(tax.load());
    tax.toggleProduct(product(tax, "1017")->id);
    ui.ncm = QStringLiteral("39232190");
    runTask(tax.showBulkDialog());

    TourNotesUi notesUi;
    // The calls the reprocess flow is expected to make to the notes ui.
    notesUi.calls.allow({"showDiagnosisBusy", "hideDiagnosisBusy", "showErrorDetails", "runBatchProgress"});
    NotesScreenServices services = NotesScreenServices::withDatabase(database);
    services.dataDirectory = [this] { return dataFolder(); };
    NotesScreenState notes(client, company(kMarket), false, notesUi, services);
    runTask(notes.submitFilters());
    // Answering the error dialog with reprocessSimilar regenerates the rejected note and similar
    // ones; four succeed.
    notesUi.errorAnswer = ErrorDiagnostics::ErrorDialogAction::reprocessSimilar;
    FiscalDocumentRow rejected;
    // The rejected sale is found by its uid in the listed documents.
    for (const FiscalDocumentRow& r : notes.fields().documents()) {
        if (r.uid == "nfce-1-4519")
            rejected = r;
    }
    runTask(notes.handleDocumentAction(DocumentAction::viewError, rejected));
    ASSERT_EQ(notesUi.runs.size(), 1);
    EXPECT_EQ(notesUi.runs.first().succeeded, 4) << notesUi.runs.first().statuses.join(',').toStdString();
    // The regenerated XML, read back from the server, carries the mended NCM and a cStat of 100.
    const auto xml = runTask(client.fiscalDocumentXml(kMarket, "nfce-1-4519"));
    ASSERT_TRUE(xml);
    EXPECT_TRUE(xml->xml.contains("<NCM>39232190</NCM>"));
    EXPECT_TRUE(xml->xml.contains("<cStat>100</cStat>"));
}

// --- Legacy documents ----------------------------------------------------------------------

// The legacy page's dialogs as a user who accepts them would answer. The dialogs with a
// default answer that the test does not allow through `calls` fail it.
class LegacyUi : public LegacySystemsScreenUi,
                 public LegacySpedUi,
                 public LegacyXmlUi,
                 public LegacyReportUi,
                 public LegacyAccessUi {
public:
    // Records each dialog call; only the names the test allows pass.
    UnexpectedCalls calls{"LegacyUi"};
    QStringList messages, errors, copied;
    QList<LegacyXmlView::LegacyXmlViewState> xmlDialogs;
    QStringList pdfs;
    // The answer given to every confirmation.
    bool confirmAnswer = true;
    QString user = QString::fromLatin1(kSampleLegacyUser);
    QString password = QString::fromLatin1(kSampleLegacyPassword);
    // The users dialog: log in, or remove the selected login.
    bool removeLogin = false;
    QString accessDocument;
    // The validation result of the access request dialog, kept for the test.
    std::optional<LegacyAccessRequestDialogState::CheckResult> accessCheck;
    int spedDialogs = 0;

    QCoro::Task<void> showMessage(LegacyMessageKind, QString message, QString) override {
        messages << message;
        co_return;
    }
    QCoro::Task<void> showError(AppError error) override {
        errors << error.message;
        co_return;
    }
    QCoro::Task<bool> confirm(QString, QString, QString) override { co_return confirmAnswer; }
    QCoro::Task<std::optional<QDate>> pickDate(QDate, QDate, QDate, QString) override {
        co_return std::nullopt;
    }
    // A QPointer, because submit or remove may close and delete the dialog; it is cancelled only
    // if it is still alive and open, so the awaiting flow ends.
    QCoro::Task<void> runUsersDialog(LegacyUsersDialogState* dialog) override {
        QPointer<LegacyUsersDialogState> shown(dialog);
        if (removeLogin && !dialog->accounts().isEmpty()) {
            dialog->selectAccount(dialog->accounts().first().id);
            co_await dialog->remove();
        } else {
            dialog->setUser(user);
            dialog->setPassword(password);
            co_await dialog->submit();
        }
        if (shown && shown->isOpen())
            shown->cancel();
    }
    // Validates the document and gives up if the dialog is gone; otherwise it records the result,
    // fills the reason and submits.
    QCoro::Task<void> runAccessRequestDialog(LegacyAccessRequestDialogState* dialog) override {
        QPointer<LegacyAccessRequestDialogState> shown(dialog);
        dialog->setDocument(accessDocument);
        co_await dialog->validate();
        if (!shown)
            co_return;
        accessCheck = shown->result();
        shown->setReason(QStringLiteral("Sou o contador responsavel por esta empresa."));
        co_await shown->submit();
        if (shown && shown->isOpen())
            shown->cancel();
    }
    void copyText(QString text) override { copied << text; }
    QCoro::Task<void> runXmlDialog(LegacyXmlView::LegacyXmlViewState* dialog) override {
        calls.record("runXmlDialog");
        xmlDialogs.append(*dialog);
        co_return;
    }
    QCoro::Task<void> showPdfViewer(QString, QString pdfPath) override {
        calls.record("showPdfViewer");
        pdfs << pdfPath;
        co_return;
    }
    // Accepts the offered options, with remember turned off.
    QCoro::Task<std::optional<LegacyDownloadOptions>> runDownloadOptionsDialog(LegacyDownloadOptions options,
                                                                               QString) override {
        calls.record("runDownloadOptionsDialog");
        options.remember = false;
        std::optional<LegacyDownloadOptions> answer = options;
        co_return answer;
    }
    // "Gerar" on the dialog as it opens.
    QCoro::Task<void> runSpedDialog(LegacySpedDialogState* dialog) override {
        calls.record("runSpedDialog");
        ++spedDialogs;
        dialog->submit();
        if (!dialog->answer())
            errors << QStringLiteral("SPED: ") + dialog->formError();
        co_return;
    }
    // Declines to choose a folder.
    QCoro::Task<std::optional<QString>> pickDownloadFolder() override {
        calls.record("pickDownloadFolder");
        co_return std::nullopt;
    }
    void showProgress(QString, LegacyTransferProgress) override { calls.record("showProgress"); }
    void updateProgress(LegacyTransferProgress) override { calls.record("updateProgress"); }
    QCoro::Task<void> closeProgress() override {
        calls.record("closeProgress");
        co_return;
    }
};

class LegacyTour : public StandInTour {
protected:
    LegacyUi ui;
    // The secret key lives under the tour's temporary folder.
    SecretProtector protector{folder.path() + "/config/secret.key"};
};

TEST_F(LegacyTour, EveryLegacyActionWorksWithTheSampleLogin) {
    // These calls are allowed; any other dialog with a default answer fails the test.
    ui.calls.allow({"runXmlDialog", "showPdfViewer", "runDownloadOptionsDialog", "showProgress",
                    "updateProgress", "closeProgress", "runSpedDialog"});
    LegacySystemsServices services = LegacySystemsServices::withDatabase(database, &protector);
    services.downloadBasePath = folder.path() + "/downloads";
    // Opening folders and links is replaced by stubs that return an empty optional.
    services.openFolder = [](const QString&) { return std::optional<QString>(); };
    services.openLink = [](const QString&) { return std::optional<QString>(); };
    services.cepServiceUrl = server.baseUrl();
    LegacySystemsScreenState state(client, company(kMarket), true, LegacyPageUis{ui, ui, ui, ui, ui},
                                   services);
    state.xml().setViewerDataDirectory(dataFolder());
    state.start();
    // No saved login: the users dialog opens and the sample legacy login is saved.
    ASSERT_TRUE(waitUntil([&] {
        return !state.loadingAccounts() && state.accounts().size() == 1 && state.companies().size() == 2 &&
               !state.busy();
    }));
    ASSERT_EQ(state.accounts().size(), 1);
    ASSERT_EQ(state.companies().size(), 2);

    runTask(state.refreshLegacyData());
    ASSERT_TRUE(ui.errors.isEmpty()) << ui.errors.join('\n').toStdString();
    // The selected company is named, not "Todas".
    ASSERT_TRUE(state.selectedCompanyId());
    // Resolves the selected id within the company list.
    const std::optional<LegacyCompany> selected =
        LegacyCompanyChoice{state.companies(), state.selectedCompanyId()}.selected();
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->name, "Mercado Bom Preco Ltda");
    // The NF-e source first: this month's notes and an invalidated range.
    const QList<LegacyNoteRow> rows = state.notes().documents();
    ASSERT_EQ(rows.size(), 5);
    // At least one row covers a range, with its end past its number: the invalidated range.
    EXPECT_TRUE(
        std::any_of(rows.begin(), rows.end(), [](const LegacyNoteRow& r) { return r.rangeEnd > r.number; }));
    for (const LegacyNoteRow& r : rows)
        EXPECT_TRUE(QDate::fromString(r.issueDate, "dd/MM/yyyy").isValid()) << r.issueDate.toStdString();
    // The first row with both an XML and an access key; the sample data is expected to have one.
    const LegacyNoteRow& first = *std::find_if(
        rows.begin(), rows.end(), [](const LegacyNoteRow& r) { return r.hasXml && !r.accessKey.isEmpty(); });
    runTask(state.xml().viewLegacyXml(first));
    ASSERT_EQ(ui.xmlDialogs.size(), 1);
    runTask(state.xml().viewLegacyDanfe(first));
    EXPECT_EQ(ui.pdfs.size(), 1);
    runTask(state.copyAccessKey(first.accessKey));
    EXPECT_EQ(ui.copied, QStringList{first.accessKey});
    runTask(state.xml().openDownloadDialog());
    // The download dialog wrote files under the download folder.
    EXPECT_FALSE(filesUnder(folder.path() + "/downloads").isEmpty());

    // Both sources in the report, the NFC-e without XML among its issues.
    runTask(state.report().generateLegacyReport());
    ASSERT_TRUE(state.report().reportData());
    // Nine notes in the report across both sources.
    EXPECT_EQ(state.report().reportData()->notes.size(), 9u);
    EXPECT_FALSE(state.report().reportData()->itemGroups.empty());
    // Some of the old system's notes carry the reform's totals.
    EXPECT_GT(state.report().reportData()->totals.ibsTotal, 0);
    EXPECT_GT(state.report().reportData()->totals.cbsTotal, 0);
    ASSERT_EQ(state.report().reportData()->issues.size(), 1);
    EXPECT_EQ(state.report().reportData()->issues.first().documentUid, "C-7711");
    // The report is dropped before the SPED export.
    state.report().dropReport();

    runTask(state.sped().exportLegacySped());
    EXPECT_EQ(ui.spedDialogs, 1);
    // The NFC-e source: its notes, then its SINTEGRA file.
    state.changeSource(LegacySource::Nfce);
    runTask(state.refreshLegacyData());
    // Six notes for the NFC-e source.
    EXPECT_EQ(state.notes().documents().size(), 6);
    runTask(state.sped().exportLegacySintegra());
    // Files from both exports: the SPED file and the SINTEGRA file.
    const QStringList files = filesUnder(folder.path() + "/downloads");
    EXPECT_TRUE(
        std::any_of(files.begin(), files.end(), [](const QString& f) { return f.contains("efd_saidas"); }));
    EXPECT_TRUE(std::any_of(files.begin(), files.end(), [](const QString& f) {
        return f.contains("sintegra_");
    })) << ui.messages.join('\n').toStdString();

    // The NF-e of the previous month, one of them cancelled.
    state.changeSource(LegacySource::Nfe);
    // The previous month has three NF-e notes.
    state.changePeriod(PeriodChoice::PreviousMonth);
    runTask(state.refreshLegacyData());
    EXPECT_EQ(state.notes().documents().size(), 3);

    // Access to a company of the legacy system that is not linked yet.
    ui.accessDocument = QStringLiteral("12.ABC.345/01DE-35");
    runTask(state.access().openLegacyAccessRequestDialog());
    ASSERT_TRUE(ui.accessCheck);
    EXPECT_TRUE(ui.accessCheck->canRequestAccess);
    EXPECT_EQ(ui.accessCheck->name, "Padaria Pao Quente ME");
    EXPECT_TRUE(ui.messages.contains("Solicitacao enviada e pendente de aprovacao."));

    // Removing a company, then the login.
    state.selectCompany(QStringLiteral("302"));
    // Removing 302 leaves only 301.
    runTask(state.removeSelectedLegacyCompany());
    ASSERT_EQ(state.companies().size(), 1);
    EXPECT_EQ(state.companies().first().id, "301");
    // runUsersDialog now removes the first login, which leaves no accounts.
    ui.removeLogin = true;
    runTask(state.access().openLegacyUsersDialog());
    EXPECT_TRUE(state.accounts().isEmpty());
    EXPECT_TRUE(ui.errors.isEmpty()) << ui.errors.join('\n').toStdString();
}

// --- Suggestions ---------------------------------------------------------------------------

class BoardUi : public SuggestionsBoardUi {
public:
    QStringList errors;
    int published = 0;
    QCoro::Task<void> showError(AppError error) override {
        errors << error.message;
        co_return;
    }
    QCoro::Task<bool> confirmCommentRemoval() override { co_return true; }
    QCoro::Task<std::optional<SuggestionCreateRequest>> editSuggestion(
        std::optional<SuggestionCreateRequest>) override {
        // A draft that passes checkSuggestionDraft; if it fails, its message is recorded and the
        // dialog declines, which the test's checks catch.
        SuggestionDraftInput input;
        input.title = QStringLiteral("Filtro por CEST na conferencia");
        input.description =
            QStringLiteral("Permitir filtrar os produtos pelo CEST na conferencia tributaria.");
        input.email = QStringLiteral("contador@exemplo.com.br");
        input.accountingDocument = QStringLiteral("24561093000191");
        input.accountingName = QStringLiteral("Contabilidade Boa Vista Ltda");
        const Result<SuggestionCreateRequest> checked = checkSuggestionDraft(input);
        std::optional<SuggestionCreateRequest> request;
        if (checked)
            request = *checked;
        else
            errors << checked.error().message;
        co_return request;
    }
    QCoro::Task<void> showPublished() override {
        ++published;
        co_return;
    }
};

// The board of suggestions, run directly on the tour fixture.
TEST_F(StandInTour, APublishedSuggestionIsListedAndOpens) {
    BoardUi ui;
    SuggestionsBoardState board(client, company(kMarket), ui);
    runTask(board.load());
    // The count before publishing; one more is expected after.
    const qsizetype before = board.items().size();
    ASSERT_GE(before, 2);
    runTask(board.createSuggestion());
    ASSERT_TRUE(ui.errors.isEmpty()) << ui.errors.join('\n').toStdString();
    EXPECT_EQ(ui.published, 1);
    EXPECT_EQ(board.items().size(), before + 1);
    ASSERT_TRUE(board.detail());
    EXPECT_EQ(board.detail()->suggestion.title, "Filtro por CEST na conferencia");
    EXPECT_EQ(board.detail()->suggestion.requester.value("company_name"), "Mercado Bom Preco Ltda");

    // Liked, commented and the comment removed: each in the next answer.
    runTask(board.likeSelected());
    EXPECT_EQ(board.detail()->suggestion.likeCount, 1);
    board.setCommentText(QStringLiteral("Tambem serviria para o CFOP."));
    runTask(board.commentSelected());
    ASSERT_EQ(board.detail()->events.size(), 1);
    // confirmCommentRemoval always agrees, so the comment is removed.
    runTask(board.deleteComment(board.detail()->events.first()));
    EXPECT_TRUE(board.detail()->events.isEmpty());
    EXPECT_TRUE(ui.errors.isEmpty()) << ui.errors.join('\n').toStdString();
}

}  // namespace
