#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>

#include <QCoroTask>

#include "models/account_records.h"
#include "models/fiscal_records.h"
#include "models/period_rules.h"
#include "models/tax_review_records.h"
#include "platform/app_error.h"
#include "platform/http/url_encoding.h"
#include "platform/link_launcher.h"
#include "screens/async_scope.h"
#include "screens/notes_screen/batch_operations/notes_batch_operations.h"
#include "screens/notes_screen/bulk_save/notes_xml_batch_save.h"
#include "screens/notes_screen/diagnostics/notes_error_diagnosis.h"
#include "screens/notes_screen/document_actions.h"
#include "screens/notes_screen/document_operations/notes_document_operations.h"
#include "screens/notes_screen/exports/notes_exports.h"
#include "screens/notes_screen/grid/document_list.h"
#include "screens/notes_screen/notes_filter.h"
#include "screens/notes_screen/notes_flow_context.h"
#include "screens/notes_screen/notes_page_fields.h"
#include "screens/notes_screen/numbering/notes_numbering.h"

class LocalDatabase;
class PradelsoApiClient;

// What the page itself asks of its widgets (each flow has its own interface). Each call returns
// when its dialog has closed; a dialog closed without a choice gives none (or false).
class NotesScreenUi {
public:
    virtual ~NotesScreenUi() = default;
    virtual QCoro::Task<void> showNotice(NotesNoticeKind kind, QString message, QString title) = 0;
    virtual QCoro::Task<void> showError(AppError error) = 0;
    // The out-of-period warning: true when the user chose "Ver tudo".
    virtual QCoro::Task<bool> askShowWholePeriod(QString message, QString title) = 0;
    // "Selecionar mes" opened on `initial`, offering `years` (newest first).
    virtual QCoro::Task<std::optional<PeriodMonth>> pickMonth(PeriodMonth initial, QList<int> years) = 0;
    // The calendar between `first` and `last`, opened on `initial`.
    virtual QCoro::Task<std::optional<QDate>> pickDate(QDate initial, QDate first, QDate last) = 0;

    // The products whose NCM code needs attention, grouped; returns when the dialog closes.
    virtual QCoro::Task<void> showNcmAttention(QList<TaxReviewProduct> products) = 0;
};

// Which buttons of the action bar have something to run with the rows as they are. The
// selection buttons ("Desfazer selecao", "So marcadas") follow the selection count alone.
struct NotesActionAvailability {
    std::array<bool, kNotesBarButtonCount> enabled{};
    bool operator[](NotesBarButton button) const { return enabled[static_cast<size_t>(button)]; }
    bool& operator[](NotesBarButton button) { return enabled[static_cast<size_t>(button)]; }
    friend bool operator==(const NotesActionAvailability&, const NotesActionAvailability&) = default;
};

// The interfaces of the page's flows, each implemented by the page's widget (or a test's fake).
struct NotesFlowUis {
    NotesExportsUi* exports = nullptr;
    NotesNumberingUi* numbering = nullptr;
    NotesDiagnosisUi* diagnosis = nullptr;
    NotesBulkSaveUi* bulkSave = nullptr;
    NotesBatchUi* batch = nullptr;
    NotesDocumentUi* documents = nullptr;

    // All of them from one object that implements every one.
    template <class Ui>
    static NotesFlowUis of(Ui& ui) {
        return NotesFlowUis{&ui, &ui, &ui, &ui, &ui, &ui};
    }
};

// What the state takes from outside besides the server: where the saved filter goes and what
// day it is. Both can be swapped by tests and by the application's own wiring.
struct NotesScreenServices {
    std::function<QCoro::Task<Result<void>>(QString key, QString value)> writeSetting;
    std::function<QDate()> today;
    // The data folder the downloads and the viewer files go under; none: the database's folder.
    std::function<QString()> dataDirectory;
    // Shows a folder in the file manager after an export; none: openFolder.
    FolderOpener openFolder;
    // Lays out the numbering breaks report on a worker; none: buildNumberingBreaksPdf.
    std::function<Result<QByteArray>(const NumberingBreaksReport&)> numberingBreaksPdf;
    // Reads a settings row; none without one. Unset: nothing is stored.
    std::function<QCoro::Task<Result<std::optional<QString>>>(QString key)> readSetting;

    // A database of the caller's choosing (it must outlive the state); the system clock
    // unless a clock is given.
    static NotesScreenServices withDatabase(LocalDatabase& database, std::function<QDate()> today = {});
};

// The data and flows of one fiscal documents screen (issued documents, or received DF-e when
// `received`). It holds the filter and the page's fields (the last answer, the selection, the
// sort, the status line), which callers read through filter() and fields() and change only
// through the calls below. Lives on the user-interface thread, as long as its screen. After
// every wait a flow checks that the state is still open and shows the company it started with.
// List queries are numbered: only the latest query for the shown company fills the list,
// shows its failure and ends the loading state; a company change moves the number on and
// ends the loading state itself. The client and the UI must outlive this object.
class NotesScreenState : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kLimitStep = NotesFilter::kLimitStep;
    static constexpr qint64 kLimitMax = NotesFilter::kLimitMax;

    NotesScreenState(PradelsoApiClient& client, PradelsoCompany company, bool received, NotesScreenUi& ui,
                     NotesFlowUis flowUis, NotesScreenServices services, QObject* parent = nullptr);
    // The page's and its flows' dialogs from one object.
    template <class Ui>
    NotesScreenState(PradelsoApiClient& client, PradelsoCompany company, bool received, Ui& ui,
                     NotesScreenServices services, QObject* parent = nullptr)
        : NotesScreenState(client, std::move(company), received, ui, NotesFlowUis::of(ui),
                           std::move(services), parent) {}

    // The page's flows; each takes the page as it is when it starts.
    NotesExports& exports() const { return *m_exports; }
    NotesNumbering& numbering() const { return *m_numbering; }
    NotesXmlBatchSave& bulkSave() const { return *m_bulkSave; }
    NotesBatchOperations& batchOperations() const { return *m_batch; }
    NotesDocumentOperations& documentOperations() const { return *m_documents; }

    const PradelsoCompany& company() const { return m_company; }
    bool received() const { return m_received; }
    // Takes the workspace's company. Another id clears the screen to its first look (no
    // query is sent); the same id only refreshes the record.
    void setCompany(PradelsoCompany company);
    // The screen is going away: running flows end without effect.
    void close();
    bool isOpen() const { return !m_generation.isClosed(); }

    // --- Fields ----------------------------------------------------------------------------
    const NotesFilter& filter() const { return m_filter; }
    // Typing into a text filter; read when a query starts. No rebuild.
    void setText(NotesTextFilter filter, const QString& text) { m_filter.text(filter) = text; }
    // A choice of one of the drop-down lists; saved without waiting, queried at the next submit.
    void setChoice(NotesChoiceFilter filter, const QString& value);
    const NotesPageFields& fields() const { return m_fields; }

    // --- The list query ----------------------------------------------------------------------
    // Shows the query started at once; from the event loop saves the filter, asks the server
    // and replaces the list; with `notify`, ends with the "Consulta de notas" message.
    // Failures end in the error dialog, never in the caller.
    QCoro::Task<void> loadDocuments(bool notify = false);
    // 1000 rows more (at most 50000), the whole list fetched again.
    QCoro::Task<void> loadMoreDocuments();
    // The whole period, status view "all", no "Estado"; queries again without waiting.
    void showFullPeriodProblems();

    // One row per selected document (the first row of its uid), in list order; the one row
    // when there is exactly one; the items of those rows.
    QList<FiscalDocumentRow> selectedDocuments() const;
    std::optional<FiscalDocumentRow> singleSelectedDocument() const;
    qint64 selectedItemCount() const;

    // --- Period and filters ------------------------------------------------------------------
    void changePeriod(PeriodChoice period);
    QCoro::Task<void> pickMonth();
    QCoro::Task<void> pickDate(PeriodEnd end);
    QCoro::Task<void> submitFilters();
    void applyStatusQuickFilter(const QString& key);

    // --- The grid -----------------------------------------------------------------------------
    // The rows the grid shows: only the selected ones when so chosen, in the sort order (the
    // list's cached order, which the grid's model shares).
    QList<FiscalDocumentRow> visibleDocuments() const;
    // Header click: ascending, descending, then the server's order again.
    void cycleSort(DocumentColumn column);
    // Focuses the row and flips its selection.
    void toggle(const FiscalDocumentRow& row);
    // Focuses the row; the selection stays.
    void positionDocument(const FiscalDocumentRow& row);
    // The selection becomes exactly the rows the grid shows.
    void selectAll();
    void clearSelection();
    void toggleShowOnlySelected();
    // Terminal choices of the "Origem" list, (label, "pdv:" + label).
    QList<std::pair<QString, QString>> originFilterOptions() const;

    // --- Document actions -----------------------------------------------------------------------
    // The action bar's rules over the selection, the rows shown and the tab.
    NotesActionAvailability actionAvailability() const;
    // The row is selected and so is at least one other loaded row.
    bool usesSelectedBatch(const FiscalDocumentRow& row) const;
    QList<FiscalDocumentRow> documentsForContextAction(const FiscalDocumentRow& row) const;
    // Whether `action` may be offered and run here: on the received documents tab not one of
    // the issued-only actions.
    bool isDocumentActionAvailable(DocumentAction action) const;
    // Runs the chosen action on the row or, where it has a batch form and the row belongs to a
    // larger selection, on the selection. A failure is shown while the screen is open.
    QCoro::Task<void> handleDocumentAction(DocumentAction action, FiscalDocumentRow row);
    // What the action's bar button runs: the action on the one selected row, or its batch form
    // on the selection. Nothing when the button would be disabled.
    QCoro::Task<void> handleBarAction(DocumentAction action);

    // --- NCM attention --------------------------------------------------------------------------
    // Opens the grouped list of the products found by the last load; nothing when there are none.
    QCoro::Task<void> showNcmAttentionDialog();

signals:
    // Fields changed: the screen redraws from them.
    void changed();

private:
    // Flows end at their next check when the screen closes; a company scope also when
    // another company is shown.
    AsyncScope openScope() const { return AsyncScope(this, m_generation, AsyncScope::Follow::Open); }
    AsyncScope companyScope() const { return AsyncScope(this, m_generation, AsyncScope::Follow::Company); }
    // What a flow is handed when it starts.
    NotesFlowContext flowContext();
    // The answer's rows come as `list`, made from them off this thread.
    void applyAnswer(FiscalDocumentResult answer, std::shared_ptr<DocumentList> list);
    // The rows listed in the grid's order: only the selected ones when so chosen.
    std::vector<int> visiblePositions() const;
    // How many rows the grid shows, and whether one of them has its XML; no sort needed.
    qsizetype visibleCount() const;
    bool anyVisibleWithXml() const;
    // Marks or unmarks a uid in the selection, its rows' marks and the tally.
    void setSelected(const QString& uid, bool selected);
    bool isSelected(const QString& uid) const;
    void clearSelectionFields();
    QCoro::Task<void> warnOutsidePeriodIfNeeded();
    void resetPeriodToCurrentMonth();
    // Asks which active products have an NCM code needing attention. One load at a time; its
    // answer counts only for the company it started for. Failures empty the list silently.
    QCoro::Task<void> loadNcmAttention();
    // Writes the saved filter row; a database failure is the result.
    QCoro::Task<Result<void>> saveSavedFilters();
    // Saves the filter without waiting; a failure is not reported.
    void saveSavedFiltersLater();
    QDate today() const;
    // "Ver erro", then the fix chosen in its dialog.
    QCoro::Task<Result<void>> viewError(FiscalDocumentRow row);
    // What the action table's operations run on.
    DocumentRules::DocumentActionTargets actionTargets();
    // Whether the action's bar button has something to run.
    bool isBarActionAvailable(const DocumentRules::DocumentActionRow& action,
                              const DocumentRules::SelectionAggregates& aggregates) const;
    // Runs one of the table's operations and shows its failure while the screen is open.
    QCoro::Task<void> runAction(QCoro::Task<Result<void>> operation);
    // The row's XML through the cache that every list load empties.
    QCoro::Task<Result<DocumentXmlPayload>> loadDocumentXmlPayload(FiscalDocumentRow row);
    static QCoro::Task<Result<DocumentXmlPayload>> loadPageXml(QPointer<NotesScreenState> page,
                                                               FiscalDocumentRow row);
    QString dataDirectory() const;

    PradelsoApiClient& m_client;
    PradelsoCompany m_company;
    bool m_received;
    NotesScreenUi& m_ui;
    NotesScreenServices m_services;
    ScopeGeneration m_generation;
    quint64 m_queryTicket = 0;
    // Moves on with every NCM load and every company change.
    quint64 m_ncmTicket = 0;

    NotesFilter m_filter;
    NotesPageFields m_fields;
    SelectionTally m_tally;
    QHash<QString, DocumentXmlPayload> m_xmlCache;
    // The period of the query that filled the numbering groups: (period, from, to).
    std::optional<FilterPeriod> m_numberingPeriod;
    NotesExports* m_exports = nullptr;
    NotesNumbering* m_numbering = nullptr;
    NotesErrorDiagnosis* m_diagnosis = nullptr;
    NotesXmlBatchSave* m_bulkSave = nullptr;
    NotesBatchOperations* m_batch = nullptr;
    NotesDocumentOperations* m_documents = nullptr;
};
