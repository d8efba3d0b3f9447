// The fiscal documents screen (issued and received tabs) with the sample office: every row
// menu entry and action bar button has a row it works on, and each runs against the stand-in.
#include <QRegularExpression>
#include <set>

#include "notes_tour_ui.h"
#include "screens/notes_screen/numbering/pdv_numbering_texts.h"
#include "stand_in_tour.h"

namespace {

using ErrorDiagnostics::ErrorDialogAction;

class NotesTour : public StandInTour {
protected:
    // Builds a fresh screen state for one company against the tour database. The data-directory
    // hook reads dataFolder() on every call, so every download and bulk save lands under
    // dataFolder()/downloads, where the tests count files. The open-folder hook answers with no
    // value. The state gets the fixture's ui, so each dialog it raises is recorded there. Passing
    // received as true opens the received tab instead of the issued one.
    std::unique_ptr<NotesScreenState> open(qint64 companyId, bool received = false) {
        NotesScreenServices services = NotesScreenServices::withDatabase(database);
        services.dataDirectory = [this] { return dataFolder(); };
        services.openFolder = [](const QString&) { return std::optional<QString>(); };
        auto state = std::make_unique<NotesScreenState>(client, company(companyId), received, ui, services);
        return state;
    }
    // The loaded row with this uid.
    static FiscalDocumentRow row(const NotesScreenState& state, const QString& uid) {
        // This is a linear scan over the rows loaded right now. Actions that change a document
        // reload the list, so tests call row() again after an action instead of keeping an older
        // copy.
        for (const FiscalDocumentRow& r : state.fields().documents()) {
            if (r.uid == uid)
                return r;
        }
        // ADD_FAILURE records the failure but lets the test go on. The empty row returned here
        // makes later checks on it fail instead of crashing.
        ADD_FAILURE() << "row " << uid.toStdString() << " is not listed";
        return {};
    }
    // Asks the same menu rules the grid uses, with the fixed arguments false, 0 and empty. An
    // action that does not appear in the row's menu counts as disabled.
    static bool enabled(const FiscalDocumentRow& r, DocumentAction action) {
        for (const DocumentRules::DocumentMenuEntry& entry :
             DocumentRules::documentMenuEntries(r, false, 0, {})) {
            if (entry.action == action)
                return entry.enabled;
        }
        return false;
    }
    // Runs the action from the row menu of the row, as the grid does.
    void choose(NotesScreenState& state, const QString& uid, DocumentAction action) {
        // The row is copied before the action runs, because the action may reload the list that
        // row() reads from.
        const FiscalDocumentRow r = row(state, uid);
        // The action needs two things: the row's own menu entry must be enabled, and the screen
        // must make the action available. A failed ASSERT here returns only from choose, so the
        // calling test keeps running.
        ASSERT_TRUE(enabled(r, action)) << uid.toStdString() << " " << int(action);
        ASSERT_TRUE(state.isDocumentActionAvailable(action));
        // runTask drives the action's task to its end, so the next step sees the reloaded list and
        // the recorded dialogs.
        runTask(state.handleDocumentAction(action, r));
    }
    // The signed NF-e of the row made into an authorised one, as an XML found elsewhere.
    QString authorisedCopyOf(const FiscalDocumentRow& r) {
        const auto payload = runTask(client.fiscalDocumentXml(kMarket, r.uid));
        EXPECT_TRUE(payload);
        QString nfe = payload ? payload->xml : QString();
        // The pattern is anchored, so it removes only a declaration at the very start. Without
        // this step the wrapped text would carry a second XML declaration inside nfeProc, and the
        // document would not be well-formed.
        nfe.remove(QRegularExpression(QStringLiteral("^<\\?xml[^>]*>")));
        // Wraps the signed note in nfeProc with a protNFe whose chNFe is the row's access key.
        // importExternalXml later reads that protocol back into the row, which is why the test
        // checks for the same nProt.
        return QStringLiteral(
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc "
                   "xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">") +
               nfe +
               QStringLiteral(
                   "<protNFe versao=\"4.00\"><infProt><tpAmb>1</tpAmb><chNFe>%1</chNFe><dhRecbto>"
                   "2025-01-01T10:00:00-03:00</dhRecbto><nProt>126250001234567</nProt><cStat>100</cStat>"
                   "<xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe></nfeProc>")
                   .arg(r.accessKey);
    }

    // The recording UI. Each test whitelists the calls it expects through calls.allow. It sets the
    // scripted answers (wholePeriodAnswer, eventAction, externalXml, rangeAnswer and so on) before
    // the action that asks for them.
    TourNotesUi ui;
};

TEST_F(NotesTour, TheMonthOpensWithEveryKindOfDocumentAndItsCounts) {
    // The NCM attention dialog is whitelisted because this test opens it once the product list has
    // loaded.
    ui.calls.allow({"showNcmAttention"});
    auto state = open(kMarket);
    runTask(state->submitFilters());
    ASSERT_TRUE(ui.errors.isEmpty()) << ui.errors.join('\n').toStdString();
    const QList<FiscalDocumentRow>& rows = state->fields().documents();
    // Thirty rows or more are needed so that each status, model, source and terminal checked below
    // shows up in the month.
    ASSERT_GE(rows.size(), 30);
    // "Todas" counts the list; every chip counts its own rows.
    EXPECT_EQ(intMapValue(state->fields().summary, "total"), rows.size());
    // Counts are kept per status code so each one can be compared with the summary entry of the
    // same key.
    std::map<QString, qint64> counted;
    std::set<QString> models, sources, terminals;
    for (const FiscalDocumentRow& r : rows) {
        ++counted[documentStatuses().code(r.statusKey)];
        // A row without a model adds an empty string, and the set comparison below then fails.
        models.insert(r.documentModel ? documentModelCode(*r.documentModel) : QString());
        sources.insert(documentSources().code(r.sourceType));
        if (!r.pdvLabel.isEmpty())
            terminals.insert(r.pdvLabel);
        // Every row is of the month asked for.
        EXPECT_GE(QDate::fromString(r.issueDate.left(10), Qt::ISODate), state->filter().period.from)
            << r.uid.toStdString();
    }
    // Every status chip in the summary must match the count of the rows that carry that status.
    for (const auto& [key, count] : counted)
        EXPECT_EQ(intMapValue(state->fields().summary, key), count) << key.toStdString();
    // The entries total is not derived from the rows, so it is only required to be positive.
    EXPECT_GT(intMapValue(state->fields().summary, "entries"), 0);
    EXPECT_EQ(models, (std::set<QString>{"55", "65"}));
    EXPECT_TRUE(sources.count("sale_fiscal_document") && sources.count("nfe_return") &&
                sources.count("reservation") && sources.count("purchase_xml_entry"));
    EXPECT_EQ(terminals.size(), 3u);
    // counted[status] inserts a zero for a status that is absent, so a missing status fails
    // EXPECT_GT instead of being skipped.
    for (const char* status : {"authorized", "error", "contingency", "open", "reserved",
                               "pending_invalidation", "invalidated", "cancelled_internal", "issued"})
        EXPECT_GT(counted[status], 0) << status;
    ASSERT_FALSE(ui.notices.isEmpty());
    EXPECT_EQ(ui.notices.last().title, "Consulta de notas");
    // Both %1 take the same count, because the whole month fits in one loaded page.
    EXPECT_EQ(ui.notices.last().message, QStringLiteral("Exibindo %1 de %1 nota(s).").arg(rows.size()));

    // Problems of older months: the warning, once, and "Ver tudo" finds them.
    ASSERT_EQ(ui.wholePeriodQuestions.size(), 1);
    EXPECT_TRUE(
        ui.wholePeriodQuestions.first().startsWith("Existem 1 com erro, 1 pendentes de inutilizacao fora"));
    // The NCM attention list loads in the background. The test waits for its loading flag to drop
    // before it reads the products.
    ASSERT_TRUE(waitUntil([&] { return !state->fields().loadingNcmAttention; }));
    EXPECT_EQ(state->fields().ncmAttentionProducts.size(), 4);
    runTask(state->showNcmAttentionDialog());
    ASSERT_EQ(ui.ncmDialogs.size(), 1);

    // Filters are applied: NFC-e of one terminal, then a number range, then a search.
    state->setChoice(NotesChoiceFilter::Model, "65");
    state->setChoice(NotesChoiceFilter::Origin, "pdv:Caixa 02");
    runTask(state->submitFilters());
    ASSERT_FALSE(state->fields().documents().isEmpty());
    for (const FiscalDocumentRow& r : state->fields().documents())
        EXPECT_EQ(r.pdvLabel, "Caixa 02");
    state->setChoice(NotesChoiceFilter::Origin, {});
    state->setText(NotesTextFilter::Series, "1");
    // The number range is inclusive, so 4515 to 4517 in series 1 gives exactly three rows, each
    // shown as series/number.
    state->setText(NotesTextFilter::NumberFrom, "4515");
    state->setText(NotesTextFilter::NumberTo, "4517");
    runTask(state->submitFilters());
    QStringList numbers;
    for (const FiscalDocumentRow& r : state->fields().documents())
        numbers << r.seriesNumber;
    // The list order is not part of the check, so the numbers are sorted before the comparison.
    numbers.sort();
    EXPECT_EQ(numbers, (QStringList{"1/4515", "1/4516", "1/4517"}));
    state->setText(NotesTextFilter::Series, {});
    state->setText(NotesTextFilter::NumberFrom, {});
    state->setText(NotesTextFilter::NumberTo, {});
    state->setChoice(NotesChoiceFilter::Model, {});
    state->setText(NotesTextFilter::Search, "padaria");
    runTask(state->submitFilters());
    ASSERT_FALSE(state->fields().documents().isEmpty());
    for (const FiscalDocumentRow& r : state->fields().documents())
        EXPECT_EQ(r.partyName, "Padaria Pao Quente ME");
    state->setText(NotesTextFilter::Search, {});
    // The quick filter starts its own reload instead of returning a task. The test therefore waits
    // on the loading flag.
    state->applyStatusQuickFilter("error");
    ASSERT_TRUE(waitUntil([&] { return !state->fields().loading; }));
    ASSERT_FALSE(state->fields().documents().isEmpty());
    for (const FiscalDocumentRow& r : state->fields().documents())
        EXPECT_EQ(r.statusKey, DocumentStatus::Error);

    // "Ver tudo" of the warning: the whole period, where the old problems are.
    ui.wholePeriodAnswer = true;
    state->changePeriod(PeriodChoice::PreviousMonth);
    state->applyStatusQuickFilter("all");
    EXPECT_TRUE(waitUntil([&] {
        return state->filter().period.choice == PeriodChoice::All &&
               std::any_of(state->fields().documents().begin(), state->fields().documents().end(),
                           [](const FiscalDocumentRow& r) { return r.seriesNumber == "1/4498"; });
    }));
}

TEST_F(NotesTour, TheIssuedRowMenuReachesEveryAction) {
    // The whitelist covers every dialog that the row actions below open.
    ui.calls.allow({"showPdfViewer", "showXmlDocument", "askEventAction", "showDiagnosisBusy",
                    "hideDiagnosisBusy", "showErrorDetails", "runBatchProgress", "askQuestionCancelFirst",
                    "askReason", "askConfirmInvalidated", "askAccessKeyForRecovery", "askExternalXml"});
    auto state = open(kMarket);
    runTask(state->submitFilters());
    ASSERT_TRUE(ui.errors.isEmpty()) << ui.errors.join('\n').toStdString();

    choose(*state, "nfe-1-1210", DocumentAction::viewDanfe);
    ASSERT_EQ(ui.pdfs.size(), 1);
    // The recorded PDF content is a file path, and that file must exist and open for reading.
    EXPECT_TRUE(QFile(ui.pdfs.last().content).open(QIODevice::ReadOnly));
    choose(*state, "nfe-1-1210", DocumentAction::viewXml);
    ASSERT_EQ(ui.xmls.size(), 1);
    EXPECT_TRUE(ui.xmls.last().content.contains(row(*state, "nfe-1-1210").accessKey));
    EXPECT_TRUE(ui.xmls.last().content.contains("<IBSCBS>"));
    EXPECT_FALSE(ui.xmls.last().unauthorized);
    // Each document has its own XML: another note, another key and other items.
    choose(*state, "nfce-2-1886", DocumentAction::viewXml);
    EXPECT_TRUE(ui.xmls.last().content.contains(row(*state, "nfce-2-1886").accessKey));
    EXPECT_TRUE(ui.xmls.last().content.contains("<det nItem=\"1\">"));
    // The events of nfe-1-1205 list a single event. With the default event answer, that event's
    // XML is shown, which is why the last XML is checked for its event type.
    choose(*state, "nfe-1-1205", DocumentAction::events);
    ASSERT_EQ(ui.eventLists.size(), 1);
    ASSERT_EQ(ui.eventLists.last().size(), 1);
    EXPECT_TRUE(ui.xmls.last().content.contains("<tpEvento>110110</tpEvento>"));
    // With print as the event answer, the same menu entry produces a second PDF instead of an XML.
    ui.eventAction = EventAction::print;
    choose(*state, "nfe-1-1205", DocumentAction::events);
    EXPECT_EQ(ui.pdfs.size(), 2);
    choose(*state, "nfce-1-4517", DocumentAction::viewError);
    ASSERT_EQ(ui.errorDialogs.size(), 1);
    choose(*state, "nfe-1-1210", DocumentAction::downloadXml);
    choose(*state, "nfe-1-1210", DocumentAction::downloadDanfe);
    // Each download writes one file. Exactly two files means nothing else has been written under
    // downloads yet.
    const QStringList downloads = filesUnder(dataFolder() + "/downloads");
    EXPECT_EQ(downloads.size(), 2) << downloads.join('\n').toStdString();
    choose(*state, "nfe-1-1210", DocumentAction::toggleSelection);
    EXPECT_EQ(state->fields().selectedUids, QStringList{"nfe-1-1210"});
    ASSERT_TRUE(ui.errors.isEmpty()) << ui.errors.join('\n').toStdString();

    // The changes: each one shows in the next list.
    choose(*state, "nfce-3-305", DocumentAction::reprocess);
    EXPECT_EQ(row(*state, "nfce-3-305").statusKey, DocumentStatus::Authorized);
    // A new number excludes the old attempt, nfce-1-4515. The note is issued again as nfce-1-4524,
    // which comes back authorised.
    choose(*state, "nfce-1-4515", DocumentAction::requestPdvNumber);
    EXPECT_EQ(row(*state, "nfce-1-4515").statusKey, DocumentStatus::Excluded);
    EXPECT_EQ(row(*state, "nfce-1-4524").statusKey, DocumentStatus::Authorized);
    choose(*state, "nfce-1-4521", DocumentAction::invalidate);
    EXPECT_EQ(row(*state, "nfce-1-4521").statusKey, DocumentStatus::Invalidated);
    choose(*state, "nfce-1-4523", DocumentAction::confirmInvalidated);
    EXPECT_EQ(row(*state, "nfce-1-4523").protocol, "126260000998877");
    choose(*state, "nfce-1-4518", DocumentAction::recoverXml);
    EXPECT_TRUE(row(*state, "nfce-1-4518").hasXml);
    EXPECT_EQ(row(*state, "nfce-1-4518").statusKey, DocumentStatus::Authorized);
    // The imported XML must be set before the import action asks for it.
    ui.externalXml = authorisedCopyOf(row(*state, "nfce-1-4519"));
    choose(*state, "nfce-1-4519", DocumentAction::importExternalXml);
    EXPECT_EQ(row(*state, "nfce-1-4519").protocol, "126250001234567");
    choose(*state, "nfce-2-1885", DocumentAction::deleteAttempt);
    EXPECT_EQ(row(*state, "nfce-2-1885").statusKey, DocumentStatus::Excluded);
    EXPECT_TRUE(ui.errors.isEmpty()) << ui.errors.join('\n').toStdString();
    // Only three of the changes above go through the batch progress dialog.
    EXPECT_EQ(ui.runs.size(), 3);  // reprocess, new number and deletion run in the progress dialog
    for (const TourNotesUi::Run& run : ui.runs)
        EXPECT_EQ(run.failed, 0) << run.statuses.join(',').toStdString();

    // What the authority refuses comes back as its message.
    choose(*state, "nfce-1-4516", DocumentAction::reprocess);
    ASSERT_EQ(ui.runs.last().failed, 1);
    EXPECT_TRUE(ui.runs.last().details.join(' ').contains("Rejeicao 539"))
        << ui.runs.last().details.join(',').toStdString();
}

TEST_F(NotesTour, TheIssuedActionBarAndABatchOfEachOperation) {
    ui.calls.allow({"showPdfViewer", "showXmlDocument", "askSpedExport", "askQuestionCancelFirst",
                    "runBatchProgress", "askBatchInvalidateReason", "askReason", "askInvalidateRange"});
    auto state = open(kMarket);
    runTask(state->submitFilters());
    ASSERT_TRUE(ui.errors.isEmpty()) << ui.errors.join('\n').toStdString();
    // With nothing selected, the bar offers the list-wide buttons.
    NotesActionAvailability bar = state->actionAvailability();
    using B = NotesBarButton;
    EXPECT_TRUE(bar[B::SelectAll] && bar[B::SaveXmls] && bar[B::Sped] && bar[B::Sintegra] &&
                bar[B::InvalidateRange] && bar[B::NumberingBreaks]);
    state->selectAll();
    EXPECT_EQ(state->fields().selectedUids.size(), state->fields().documents().size());
    // Show-only-selected is toggled twice, which returns to the full list before the single-row
    // steps.
    state->toggleShowOnlySelected();
    EXPECT_TRUE(state->fields().showOnlySelected);
    state->toggleShowOnlySelected();
    state->clearSelection();
    // Exactly one row is selected from here on, so singleSelectedDocument() is dereferenced below
    // without a check.
    state->toggle(row(*state, "nfe-1-1213"));
    bar = state->actionAvailability();
    EXPECT_TRUE(bar[B::ViewDanfe] && bar[B::ViewXml] && bar[B::Events] && bar[B::DownloadXml] &&
                bar[B::DownloadPdf]);
    for (const DocumentAction action :
         {DocumentAction::viewDanfe, DocumentAction::viewXml, DocumentAction::events,
          DocumentAction::downloadXml, DocumentAction::downloadDanfe})
        runTask(state->handleDocumentAction(action, *state->singleSelectedDocument()));
    EXPECT_EQ(ui.xmls.size(), 1);
    EXPECT_EQ(ui.pdfs.size(), 1);
    // Events on a note that has none open no event list, only a notice.
    EXPECT_EQ(ui.eventLists.size(), 0);  // no event: nothing to choose, a notice instead
    // Both exports write under downloads. Only the SPED export records a request in spedRequests,
    // so its count is 1.
    runTask(state->exports().exportSintegra());
    runTask(state->exports().exportSpedOutOnly());
    ASSERT_EQ(ui.spedRequests.size(), 1);
    EXPECT_TRUE(ui.errors.isEmpty()) << ui.errors.join('\n').toStdString();
    const QStringList files = filesUnder(dataFolder() + "/downloads");
    const auto has = [&](const char* part) {
        return std::any_of(files.begin(), files.end(), [&](const QString& f) { return f.contains(part); });
    };
    EXPECT_TRUE(has("efd_saidas_11222333000181") && has("_relatorio.txt") && has("sintegra_11222333000181") &&
                has("_conferencia.txt"))
        << files.join('\n').toStdString();

    // Batches: two rows each, every selected row passing its rule.
    const auto select = [&](QStringList uids) {
        state->clearSelection();
        for (const QString& uid : uids)
            state->toggle(row(*state, uid));
    };
    select({"nfce-1-4515", "nfce-1-4516"});
    EXPECT_TRUE(state->actionAvailability()[B::RequestPdvNumber]);
    runTask(state->batchOperations().requestPdvNumberSelected());
    select({"nfce-3-305", "nfce-3-306"});
    EXPECT_TRUE(state->actionAvailability()[B::Reprocess]);
    runTask(state->batchOperations().reprocessSelected());
    select({"nfce-1-4521", "nfe-1-1212"});
    EXPECT_TRUE(state->actionAvailability()[B::Invalidate]);
    runTask(state->batchOperations().invalidateSelected());
    select({"nfce-2-1885", "nfe-2-52"});
    // Deletion is started from one row's action while two rows are selected. The run below holds
    // both documents, so the action works on the selection.
    runTask(state->handleDocumentAction(DocumentAction::deleteAttempt, row(*state, "nfe-2-52")));
    // There are four runs: new number, reprocess, invalidate and delete, each covering two
    // documents with both succeeding.
    ASSERT_EQ(ui.runs.size(), 4);
    for (const TourNotesUi::Run& run : ui.runs) {
        EXPECT_EQ(run.documents.size(), 2);
        EXPECT_EQ(run.succeeded, 2) << run.documents.join(',').toStdString() << ": "
                                    << run.statuses.join(',').toStdString();
    }
    // The first row of the new-number batch became 4524 and the second became 4525.
    EXPECT_EQ(row(*state, "nfce-1-4525").statusKey, DocumentStatus::Authorized);  // the second new number
    EXPECT_EQ(row(*state, "nfce-3-306").statusKey, DocumentStatus::Authorized);
    EXPECT_EQ(row(*state, "nfe-1-1212").statusKey, DocumentStatus::Invalidated);
    EXPECT_EQ(row(*state, "nfe-2-52").statusKey, DocumentStatus::Excluded);

    // "Inutilizar faixa" from the bar.
    ui.rangeAnswer = InvalidateRangeRequest{"65", "production", "1", 4513, 4514, ui.reason};
    runTask(state->numbering().invalidateRange());
    EXPECT_TRUE(std::any_of(state->fields().documents().begin(), state->fields().documents().end(),
                            [](const FiscalDocumentRow& r) {
                                return r.typeKey == "numbering" && r.seriesNumber == "1/4513-4514" &&
                                       r.statusKey == DocumentStatus::Invalidated;
                            }));
    EXPECT_TRUE(ui.errors.isEmpty()) << ui.errors.join('\n').toStdString();
}

TEST_F(NotesTour, TheErrorDialogShowsTheItemAndTheSimilarRows) {
    ui.calls.allow({"showDiagnosisBusy", "hideDiagnosisBusy", "showErrorDetails", "runBatchProgress"});
    auto state = open(kMarket);
    runTask(state->submitFilters());
    // The error dialog answers with selectSimilar, so the similar rows it finds become the
    // selection that is checked below.
    ui.errorAnswer = ErrorDialogAction::selectSimilar;
    runTask(state->handleDocumentAction(DocumentAction::viewError, row(*state, "nfce-1-4519")));
    ASSERT_EQ(ui.errorDialogs.size(), 1);
    const ErrorDiagnostics::ErrorDetailsContent& content = ui.errorDialogs.first();
    EXPECT_TRUE(content.message.startsWith("Rejeicao 778: Informado NCM inexistente"));
    // The rejection is narrowed to item 3 and the product on that line.
    EXPECT_EQ(content.itemContext.itemNumbers, QStringList{"3"});
    ASSERT_EQ(content.itemContext.items.size(), 1u);
    EXPECT_EQ(content.itemContext.items.front().description, "Sacola plastica personalizada");
    EXPECT_EQ(content.itemContext.items.front().ncm, "3923219");
    // The same rejection on the same product, in both models and two terminals.
    QStringList similar;
    for (const FiscalDocumentRow& r : content.similarDocuments)
        similar << r.seriesNumber;
    similar.sort();
    // The similar rows include the row the dialog was opened from, 1/4519.
    EXPECT_EQ(similar, (QStringList{"1/1211", "1/4517", "1/4519", "2/1880"}));
    EXPECT_EQ(state->fields().selectedUids.size(), 4);

    // Regenerating them fails until the product's NCM is mended (see the tax review tour).
    runTask(state->batchOperations().reprocessSelected());
    ASSERT_EQ(ui.runs.size(), 1);
    EXPECT_EQ(ui.runs.first().failed, 4);
    for (const QString& detail : ui.runs.first().details)
        EXPECT_TRUE(detail.contains("Rejeicao 778")) << detail.toStdString();
}

TEST_F(NotesTour, NumberingBreaksShowTheGapsAndCloseThem) {
    ui.calls.allow({"showNumberingBreaks", "showPdfViewer", "showPdvConfigurations", "askReason"});
    auto state = open(kMarket);
    // "PDVs/series" before the first "Consultar": the terminals alone, the page left as it was.
    const QString firstLook = state->fields().statusMessage;
    runTask(state->numbering().showPdvConfigurationsDialog());
    ASSERT_EQ(ui.terminalDialogs.size(), 1);
    // The environment as the server writes it, a free text, not the list's code.
    EXPECT_EQ(PdvNumberingTexts::pdvFiscalText(ui.terminalDialogs.first().first()), "65 / Produção");
    EXPECT_TRUE(ui.wholePeriodQuestions.isEmpty());
    EXPECT_EQ(state->fields().statusMessage, firstLook);
    EXPECT_TRUE(state->fields().documentList->isEmpty());

    runTask(state->submitFilters());
    // The breaks dialog is told to export a PDF. That PDF arrives later, which is why waitUntil is
    // used below.
    ui.exportBreaksPdf = true;
    runTask(state->numbering().showNumberingBreaks());
    ASSERT_EQ(ui.breakDialogs.size(), 1);
    // Gaps are keyed by "model/series". A gap of two numbers is labelled first-last, and a gap of
    // one number is labelled with that number alone.
    std::map<QString, QStringList> gaps;
    for (const FiscalNumberingGroup& group : ui.breakDialogs.first()) {
        for (const FiscalNumberingGap& gap : group.gaps)
            gaps[group.documentModel + "/" + group.series] << gap.rangeLabel();
    }
    EXPECT_EQ(gaps["65/1"], QStringList{"4513-4514"});
    EXPECT_EQ(gaps["65/2"], QStringList{"1878"});
    EXPECT_EQ(gaps["55/1"], QStringList{"1206"});
    EXPECT_TRUE(waitUntil([&] { return ui.pdfs.size() == 1; }));  // "PDF" of the breaks dialog
    runTask(state->numbering().showPdvConfigurationsDialog());
    ASSERT_EQ(ui.terminalDialogs.size(), 2);
    EXPECT_EQ(ui.terminalDialogs.last().size(), 3);
    // The dialog shows the same three terminals before and after the first query.
    EXPECT_EQ(ui.terminalDialogs.first().size(), 3) << "the same terminals before the first query";

    // groupOf reads the state's numbering groups on every call, so after a justify or invalidate
    // it returns the updated group. A series that is not found gives an empty group.
    const auto groupOf = [&](const QString& series) {
        for (const FiscalNumberingGroup& group : state->fields().numberingGroups) {
            if (group.series == series && group.documentModel == "65")
                return group;
        }
        return FiscalNumberingGroup{};
    };
    // A terminal meets its group through the environment's key: "Produção" is "production".
    EXPECT_EQ(PdvNumberingTexts::pdvDeviceSummary(
                  PdvNumberingTexts::pdvConfigurationsForNumbering(groupOf("1"), ui.terminalDialogs.last())),
              "Caixa 01 prox. 4524");
    // The single gap 1878 in series 2 is justified, and the gap 4513-4514 in series 1 is
    // invalidated. The two invalidated numbers give invalidated 2, and the one justified number
    // gives justifiedTotal 1.
    runTask(state->numbering().justifyNumberingGap(groupOf("2"), groupOf("2").gaps.value(0)));
    runTask(state->numbering().invalidateNumberingGap(groupOf("1"), groupOf("1").gaps.value(0)));
    ASSERT_TRUE(ui.errors.isEmpty()) << ui.errors.join('\n').toStdString();
    EXPECT_TRUE(groupOf("1").gaps.isEmpty());
    EXPECT_EQ(groupOf("1").invalidated, 2);
    EXPECT_TRUE(groupOf("2").gaps.isEmpty());
    EXPECT_EQ(groupOf("2").justifiedTotal, 1);
}

TEST_F(NotesTour, SavingAllXmlsOfTheFilterSavesEveryDocumentWithXml) {
    ui.calls.allow({"askQuestion", "setPreparingOverlay", "askXmlBatchSaveOptions", "runBatchProgress"});
    auto state = open(kMarket);
    runTask(state->submitFilters());
    // With nothing selected, save-all covers every loaded row that has XML, one file per document,
    // which the checks below count.
    qint64 withXml = 0;
    for (const FiscalDocumentRow& r : state->fields().documents())
        withXml += r.hasXml ? 1 : 0;
    ASSERT_GT(withXml, 20);
    runTask(state->bulkSave().saveSelectedXmls());
    ASSERT_TRUE(ui.errors.isEmpty()) << ui.errors.join('\n').toStdString();
    ASSERT_FALSE(ui.notices.isEmpty());
    EXPECT_EQ(ui.notices.last().title, "XMLs salvos");
    // The notice starts with the saved count and carries a line reporting zero failures.
    EXPECT_TRUE(ui.notices.last().message.startsWith(QStringLiteral("%1 XML(s) salvo(s).").arg(withXml)))
        << ui.notices.last().message.toStdString();
    EXPECT_TRUE(ui.notices.last().message.contains("\n0 falha(s)."));
    EXPECT_EQ(filesUnder(dataFolder() + "/downloads").size(), withXml);

    // The marked rows alone: the package holds exactly them.
    state->toggle(row(*state, "nfe-1-1207"));
    state->toggle(row(*state, "nfce-2-1886"));
    runTask(state->bulkSave().saveSelectedXmls());
    EXPECT_TRUE(ui.notices.last().message.startsWith("2 XML(s) salvo(s)."));
    EXPECT_TRUE(ui.notices.last().message.contains("\n0 falha(s)."));
}

// Padaria Pao Quente's CNPJ holds letters, and so do its documents' access keys: the XML, the
// download names and a second save of the same documents keep them whole.
TEST_F(NotesTour, AnIssuerWithLettersInItsCnpjKeepsThemInEveryKey) {
    // The XML view, both downloads, the batch-save options and its progress are whitelisted
    // because the steps below open them.
    ui.calls.allow({"showXmlDocument", "setPreparingOverlay", "askXmlBatchSaveOptions", "runBatchProgress"});
    auto state = open(kBakery);
    runTask(state->submitFilters());
    ASSERT_TRUE(ui.errors.isEmpty()) << ui.errors.join('\n').toStdString();
    QList<FiscalDocumentRow> withXml;
    for (const FiscalDocumentRow& r : state->fields().documents()) {
        if (r.hasXml)
            withXml << r;
    }
    ASSERT_GE(withXml.size(), 2);
    const FiscalDocumentRow first = withXml.first();
    EXPECT_EQ(first.accessKey.size(), 44);
    // In the 44-character key, the 14 characters starting at index 6 are the issuer field. They
    // must keep their letters exactly.
    EXPECT_EQ(first.accessKey.mid(6, 14), "12ABC34501DE35");
    choose(*state, first.uid, DocumentAction::viewXml);
    ASSERT_EQ(ui.xmls.size(), 1);
    EXPECT_TRUE(ui.xmls.last().content.contains("NFe" + first.accessKey));
    choose(*state, first.uid, DocumentAction::downloadXml);
    choose(*state, first.uid, DocumentAction::downloadDanfe);
    const QStringList downloads = filesUnder(dataFolder() + "/downloads");
    ASSERT_EQ(downloads.size(), 2) << downloads.join('\n').toStdString();
    // The XML takes the server's name; the DANFE's is made of the key.
    EXPECT_TRUE(downloads[0].endsWith("/" + first.accessKey + "-procNFe.xml")) << downloads[0].toStdString();
    EXPECT_TRUE(downloads[1].endsWith("-" + first.accessKey + ".pdf")) << downloads[1].toStdString();
    // The downloads folder is cleared so that the count below reflects only the bulk saves.
    QDir(dataFolder() + "/downloads").removeRecursively();

    // Saved again, each document's file is its own: no copy beside it.
    for (const FiscalDocumentRow& r : withXml)
        state->toggle(r);
    // The same selection is saved twice into the same folder. The file count must still equal the
    // row count, so the second save writes no extra copy.
    for (int save = 0; save < 2; ++save) {
        runTask(state->bulkSave().saveSelectedXmls());
        ASSERT_TRUE(ui.errors.isEmpty()) << ui.errors.join('\n').toStdString();
        EXPECT_EQ(ui.notices.last().title, "XMLs salvos") << ui.notices.last().message.toStdString();
    }
    const QStringList saved = filesUnder(dataFolder() + "/downloads");
    EXPECT_EQ(saved.size(), withXml.size()) << saved.join('\n').toStdString();
}

TEST_F(NotesTour, TheReceivedTabOffersItsActions) {
    ui.calls.allow({"showXmlDocument", "showPdfViewer", "askEventAction", "showErrorDetails", "askQuestion",
                    "setPreparingOverlay", "askXmlBatchSaveOptions", "runBatchProgress"});
    auto state = open(kMarket, true);
    // The whole period is chosen before the first query so that every received row is loaded.
    state->changePeriod(PeriodChoice::All);
    runTask(state->submitFilters());
    ASSERT_TRUE(ui.errors.isEmpty()) << ui.errors.join('\n').toStdString();
    ASSERT_GE(state->fields().documents().size(), 6);
    EXPECT_EQ(intMapValue(state->fields().summary, "total"), state->fields().documents().size());
    // The issued-only actions stay off; the others each have a row.
    for (const DocumentRules::DocumentActionRow& entry : DocumentRules::documentActions()) {
        const DocumentAction action = entry.action;
        const bool anyRow =
            std::any_of(state->fields().documents().begin(), state->fields().documents().end(),
                        [&](const FiscalDocumentRow& r) { return enabled(r, action); });
        if (entry.issuedOnly)
            EXPECT_FALSE(state->isDocumentActionAvailable(action)) << entry.menuText;
        else
            EXPECT_TRUE(anyRow && state->isDocumentActionAvailable(action)) << entry.menuText;
    }
    choose(*state, "dfe-1", DocumentAction::viewXml);
    choose(*state, "dfe-1", DocumentAction::viewDanfe);
    choose(*state, "dfe-7", DocumentAction::events);
    choose(*state, "dfe-8", DocumentAction::viewError);
    choose(*state, "dfe-2", DocumentAction::downloadXml);
    choose(*state, "dfe-2", DocumentAction::downloadDanfe);
    choose(*state, "dfe-2", DocumentAction::toggleSelection);
    EXPECT_EQ(ui.xmls.size(), 2);  // the note's, then the cancellation's
    EXPECT_EQ(ui.pdfs.size(), 1);
    EXPECT_EQ(ui.errorDialogs.size(), 1);
    EXPECT_TRUE(ui.errors.isEmpty()) << ui.errors.join('\n').toStdString();
    const NotesActionAvailability bar = state->actionAvailability();
    using B = NotesBarButton;
    EXPECT_TRUE(bar[B::ViewXml] && bar[B::ViewDanfe] && bar[B::DownloadXml] && bar[B::DownloadPdf] &&
                bar[B::SaveXmls]);
    // The buttons that only work on issued notes stay off on the received tab.
    EXPECT_FALSE(bar[B::Events] || bar[B::Sped] || bar[B::Sintegra] || bar[B::InvalidateRange] ||
                 bar[B::NumberingBreaks]);
    // With the selection cleared, the save covers every loaded row that has XML and must report
    // zero failures.
    state->clearSelection();
    runTask(state->bulkSave().saveSelectedXmls());
    EXPECT_EQ(ui.notices.last().title, "XMLs salvos");
    EXPECT_TRUE(ui.notices.last().message.contains("\n0 falha(s)."));
}

TEST_F(NotesTour, ALargeListLoadsMoreUpToFiftyThousandRows) {
    auto state = open(kConvenience);
    runTask(state->submitFilters());
    ASSERT_TRUE(ui.errors.isEmpty()) << ui.errors.join('\n').toStdString();
    // The first page holds 1000 of 52000 rows. More can be loaded because fewer rows are loaded
    // than are available.
    EXPECT_EQ(state->fields().documents().size(), 1000);
    EXPECT_EQ(state->fields().totalAvailable, 52000);
    EXPECT_TRUE(state->fields().canLoadMore());
    // Loading more appends one more page of 1000 rows to the list already loaded.
    runTask(state->loadMoreDocuments());
    EXPECT_EQ(state->fields().documents().size(), 2000);
}

}  // namespace
