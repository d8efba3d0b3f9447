/*
 * The legacy-systems page builds the filter panel, the totalizer chips, the notes grid and the
 * action bar, and hands every user action to LegacySystemsScreenState as a coroutine flow through
 * run. The state's changed signal and the notes model's signals call refresh and refreshNotes,
 * which copy the state into the widgets. The page is also the set of UI interfaces the state calls
 * back for dialogs, messages, progress and the clipboard. When the state holds report data,
 * refreshReport hides the chips and grid and puts a summary strip and a report preview in their
 * place. updateCompact follows the window's size and rebuilds the report views when compact mode
 * flips.
 */
#include "screens/legacy_systems_screen/legacy_systems_screen.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/owned_flow.h"
#include "screens/legacy_systems_screen/access/legacy_access_dialogs.h"
#include "screens/legacy_systems_screen/legacy_filter_panel.h"
#include "screens/legacy_systems_screen/legacy_messages.h"
#include "screens/legacy_systems_screen/legacy_notes_grid.h"
#include "screens/legacy_systems_screen/report/legacy_report_preview.h"
#include "screens/legacy_systems_screen/sped/legacy_sped_dialog.h"
#include "screens/legacy_systems_screen/xml/legacy_download_dialogs.h"
#include "screens/legacy_systems_screen/xml/legacy_xml_dialog.h"
#include "theme/compact_window.h"
#include "theme/theme_style.h"
#include "widgets/app_message_dialog/app_message.h"
#include "widgets/dialog_await.h"
#include "widgets/download_folder_picker.h"
#include "widgets/pdf_viewer/pdf_viewer_dialog.h"
#include "widgets/period_selection/period_dialogs.h"
#include "widgets/sideways_strip.h"

namespace {

// A row that scrolls sideways when narrower than its content.
SidewaysStrip* sidewaysScroller(QWidget* content, QWidget* parent) {
    auto* strip = new SidewaysStrip(parent);
    strip->setContent(content);
    return strip;
}

}  // namespace

LegacySystemsScreen::LegacySystemsScreen(PradelsoApiClient& client, std::optional<PradelsoCompany> company,
                                         bool active, LegacySystemsServices services, QWidget* parent)
    : ModulePage(parent), m_accessDialogs(std::make_unique<LegacyAccessDialogs>(this)) {
    // The watch calls updateCompact when the window is resized; it starts following in showEvent.
    m_windowWatch = new WindowResizeWatch(this, [this] { updateCompact(); });
    // The page fills four of the state's UI roles itself and the access dialogs fill the fifth;
    // the state is a child of the page.
    m_state = new LegacySystemsScreenState(client, std::move(company), active,
                                           LegacyPageUis{*this, *this, *this, *this, *m_accessDialogs},
                                           std::move(services), this);

    LegacyFilterCallbacks callbacks;
    callbacks.onCompanyChosen = [this](QString id) { m_state->selectCompany(id); };
    callbacks.onPeriodChanged = [this](PeriodChoice period) { m_state->changePeriod(period); };
    callbacks.onPickDateFrom = [this] { run(m_state->pickDate(PeriodEnd::From)); };
    callbacks.onPickDateTo = [this] { run(m_state->pickDate(PeriodEnd::To)); };
    callbacks.onPickMonth = [this] { run(m_state->pickMonth()); };
    // An unknown source code is ignored, so the state keeps its current source.
    callbacks.onSourceChanged = [this](QString code) {
        if (const std::optional<LegacySource> source = legacySourceFromCode(code))
            m_state->changeSource(*source);
    };
    callbacks.onUsers = [this] { run(m_state->access().openLegacyUsersDialog()); };
    callbacks.onQuery = [this] { run(m_state->refreshLegacyData()); };
    callbacks.onAccessRequest = [this] { run(m_state->access().openLegacyAccessRequestDialog()); };
    callbacks.onRemoveCompany = [this] { run(m_state->removeSelectedLegacyCompany()); };
    callbacks.onDownloadXmls = [this] { run(m_state->xml().openDownloadDialog()); };
    callbacks.onSped = [this] { run(m_state->sped().exportLegacySped()); };
    callbacks.onSintegra = [this] { run(m_state->sped().exportLegacySintegra()); };
    callbacks.onReport = [this] { run(m_state->report().generateLegacyReport()); };
    m_panel = new LegacyFilterPanel(std::move(callbacks), this);

    // Totalizers over every document of the list.
    auto* chipRow = new QWidget;
    auto* chipLayout = new QHBoxLayout(chipRow);
    chipLayout->setContentsMargins(0, 0, 0, 0);
    chipLayout->setSpacing(8);
    auto* totalsTitle = new QLabel(QStringLiteral("Totalizadores"), chipRow);
    QFont bold = totalsTitle->font();
    bold.setBold(true);
    totalsTitle->setFont(bold);
    chipLayout->addWidget(totalsTitle);
    // Six chips, which refreshNotes fills by position from a six-entry list; the two counts must
    // change together.
    for (int i = 0; i < 6; ++i) {
        auto* chip = new QLabel(chipRow);
        chip->setTextFormat(Qt::RichText);
        ThemeStyle::setThemedStyleSheet(chip, [](const OvrinPradelsoPalette& palette) {
            return QStringLiteral("QLabel { border: 1px solid %1; border-radius: 12px; padding: 2px 10px; }")
                .arg(palette.border.name());
        });
        chipLayout->addWidget(chip);
        m_chips.append(chip);
    }
    chipLayout->addStretch(1);
    m_totalizers = sidewaysScroller(chipRow, this);

    LegacyNotesModel* notes = &m_state->notes();
    m_grid = new LegacyNotesGrid(
        notes, [this](QString id, QPoint position) { showRowMenu(id, position); }, this);

    // The action bar; buttons of flows still to come stay disabled.
    auto* actionRow = new QWidget;
    auto* actionLayout = new QHBoxLayout(actionRow);
    actionLayout->setContentsMargins(0, 0, 0, 0);
    actionLayout->setSpacing(6);
    // The hasAction property lets refreshNotes keep disabled any button built without an action,
    // and the click handler checks the action again.
    const auto addAction = [&](const QString& text, std::function<void()> action) {
        auto* button = new QPushButton(text, actionRow);
        ThemeStyle::setButtonVariant(button, ThemeStyle::ButtonVariant::Outlined);
        button->setAutoDefault(false);
        button->setProperty("hasAction", static_cast<bool>(action));
        connect(button, &QPushButton::clicked, this, [action] {
            if (action)
                action();
        });
        actionLayout->addWidget(button);
        m_actions.append(button);
    };
    // The order of these nine buttons is the order of the allowed list in refreshNotes, and index
    // 2 is the one it relabels.
    addAction(QStringLiteral("Selecionar tudo"), [notes] { notes->selectAllVisible(); });
    addAction(QStringLiteral("Desfazer selecao"), [notes] { notes->clearMarks(); });
    addAction(QStringLiteral("So marcadas"), [notes] { notes->toggleOnlyMarked(); });
    addAction(QStringLiteral("Ver DANFE"), [this] { run(m_state->xml().viewLegacyDanfe()); });
    addAction(QStringLiteral("Ver XML"), [this] { run(m_state->xml().viewLegacyXml()); });
    addAction(QStringLiteral("Baixar XMLs"), [this] { run(m_state->xml().openDownloadDialog()); });
    addAction(QStringLiteral("Relatorio"), [this] { run(m_state->report().generateLegacyReport()); });
    addAction(QStringLiteral("SPED"), [this] { run(m_state->sped().exportLegacySped()); });
    addAction(QStringLiteral("SINTEGRA"), [this] { run(m_state->sped().exportLegacySintegra()); });
    actionLayout->addStretch(1);
    auto* actionBar = sidewaysScroller(actionRow, this);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    layout->addWidget(m_panel);
    layout->addWidget(m_totalizers);
    layout->addWidget(m_grid, 1);
    // The bar ends before the support chat's bubble.
    auto* bottomRow = new QHBoxLayout;
    bottomRow->addWidget(actionBar);
    layout->addLayout(bottomRow);
    keepContentMargins(layout, bottomRow);

    // refresh already calls refreshNotes; the model's signals refresh only the chips and buttons.
    connect(m_state, &LegacySystemsScreenState::changed, this, &LegacySystemsScreen::refresh);
    connect(notes, &LegacyNotesModel::stateChanged, this, &LegacySystemsScreen::refreshNotes);
    connect(notes, &QAbstractItemModel::modelReset, this, &LegacySystemsScreen::refreshNotes);
    // The widgets are filled from the state before start is called.
    refresh();
    m_state->start();
}

LegacySystemsScreen::~LegacySystemsScreen() {
    // The state is closed while the page's widgets still exist; being a child of the page, it is
    // deleted afterwards by QObject.
    m_state->close();
}

void LegacySystemsScreen::setCompany(std::optional<PradelsoCompany> company) {
    m_state->setCompany(std::move(company));
}

void LegacySystemsScreen::setActive(bool active) {
    m_state->setActive(active);
}

void LegacySystemsScreen::run(QCoro::Task<void> flow) {
    // The flow goes to startOwnedFlow with the state, not the page, as owner.
    startOwnedFlow(m_state, std::move(flow));
}

void LegacySystemsScreen::refresh() {
    const LegacySystemsScreenState& state = *m_state;
    LegacyFilterValues values;
    values.source = legacySourceCode(state.source());
    values.period = state.filterPeriod().choice;
    values.dateFrom = state.filterPeriod().from;
    values.dateTo = state.filterPeriod().to;
    values.companies = state.companies();
    values.selectedCompanyId = state.selectedCompanyId();
    values.busy = state.busy();
    values.hasAccount = state.selectedAccount().has_value();
    m_panel->setValues(values);
    m_grid->setBusy(state.busy());
    refreshNotes();
    refreshReport();
}

void LegacySystemsScreen::refreshReport() {
    const std::shared_ptr<const LegacyReport::LegacyFiscalReportData> report = m_state->report().reportData();
    // Nothing is rebuilt when the same report object is shown and the preview's presence matches
    // it; e.g. no report and no preview returns here.
    if (report.get() == m_shownReport && (m_preview != nullptr) == static_cast<bool>(report))
        return;
    m_shownReport = report.get();
    // "Notas" drops the report from inside its own click: the old views go once it returns.
    for (QWidget* old : {static_cast<QWidget*>(m_preview), static_cast<QWidget*>(m_summary)}) {
        if (old) {
            old->hide();
            old->deleteLater();
        }
    }
    m_preview = nullptr;
    m_summary = nullptr;
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    if (!report || !layout) {
        m_totalizers->show();
        m_grid->show();
        return;
    }
    // Both views take the compact flag when built, which is why updateCompact clears m_shownReport
    // to force a rebuild.
    m_summary = new LegacyReportSummaryStrip(*report, m_compact, this);
    m_preview = new LegacyFiscalReportPreview(
        report, m_compact, [this] { m_state->report().dropReport(); },
        [this] { run(m_state->report().openReportPdf()); }, this);
    m_totalizers->hide();
    m_grid->hide();
    // The summary goes right after the hidden totalizers and the preview right after the hidden
    // grid; the hidden widgets stay in the layout, ready to show again when the report is dropped.
    layout->insertWidget(layout->indexOf(m_totalizers) + 1, m_summary);
    layout->insertWidget(layout->indexOf(m_grid) + 1, m_preview, 1);
    m_summary->show();
    m_preview->show();
}

QString LegacySystemsScreen::emptyGridText() const {
    // The first failing check picks the text: no account, then no companies, then whether the
    // only-marked filter is on.
    if (!m_state->selectedAccount())
        return QStringLiteral("Configure um usuario antigo no botao Usuarios para consultar as notas.");
    if (m_state->companies().isEmpty())
        return QStringLiteral(
            "Consulte para carregar as empresas/notas do sistema antigo vinculadas ao usuario.");
    if (!m_state->notes().onlyMarked())
        return QStringLiteral("Nenhuma nota do sistema antigo carregada no filtro.");
    return QStringLiteral("Nenhuma nota marcada para exibir.");
}

void LegacySystemsScreen::refreshNotes() {
    const LegacyNotesModel& notes = m_state->notes();
    m_grid->setEmptyText(emptyGridText());
    // Worked out with the list, off this thread.
    const LegacyTotals& totals = notes.totals();
    const QString kind = legacySourceLabel(m_state->source());
    // The last chip repeats the document count, labelled NF-e or NFC-e for the current source.
    const QList<std::pair<qint64, QString>> chips{
        {totals.documents, QStringLiteral("Documentos")}, {totals.withXml, QStringLiteral("XMLs")},
        {totals.withoutXml, QStringLiteral("Sem XML")},   {totals.series, QStringLiteral("Series")},
        {totals.ranges, QStringLiteral("Faixas")},        {totals.documents, kind},
    };
    // chips and m_chips both hold six entries, matched by index.
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setText(QStringLiteral("<b>%1</b> %2").arg(chips[i].first).arg(chips[i].second));

    const bool login = m_state->selectedAccount().has_value();
    const bool anyMarked = notes.hasMarks();
    const bool positioned = notes.selectedDocument().has_value();
    // In addAction order: select all needs rows; clear and only-marked need marks; DANFE and XML
    // need a positioned document; download, report, SPED and SINTEGRA need only a login.
    const QList<bool> allowed{login && notes.rowCount() > 0,
                              login && anyMarked,
                              login && anyMarked,
                              login && positioned,
                              login && positioned,
                              login,
                              login,
                              login,
                              login};
    for (int i = 0; i < m_actions.size(); ++i)
        m_actions[i]->setEnabled(allowed[i] && m_actions[i]->property("hasAction").toBool());
    // Index 2 is the only-marked toggle, so its label names the mode a click switches to.
    m_actions[2]->setText(notes.onlyMarked() ? QStringLiteral("Mostrar todas")
                                             : QStringLiteral("So marcadas"));
}

// Matches the current label, so "So marcadas" is not found while the only-marked mode shows
// "Mostrar todas"; no match gives null.
QPushButton* LegacySystemsScreen::actionButton(const QString& text) const {
    for (QPushButton* button : m_actions) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

void LegacySystemsScreen::showRowMenu(const QString& id, const QPoint& globalPosition) {
    LegacyNotesModel& notes = m_state->notes();
    const std::optional<LegacyNoteRow> row = notes.document(id);
    if (!row)
        return;
    // The right-clicked row becomes the positioned document before the menu is built.
    notes.positionDocument(id);
    // Any earlier menu still alive is deleted later, so only one row menu exists at a time.
    if (m_rowMenu)
        m_rowMenu->deleteLater();
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    m_rowMenu = menu;
    // The mark action checks that the model still exists when it is triggered.
    QPointer<LegacyNotesModel> guard(&notes);
    menu->addAction(notes.isMarked(id) ? QStringLiteral("Desmarcar nota") : QStringLiteral("Marcar nota"),
                    this, [guard, id] {
                        if (guard)
                            guard->toggleMark(id);
                    });
    menu->addSeparator();
    // Viewers, downloads and the report arrive with their own flows.
    const LegacyNoteRow clicked = *row;
    QAction* danfe = menu->addAction(QStringLiteral("Ver DANFE"), this,
                                     [this, clicked] { run(m_state->xml().viewLegacyDanfe(clicked)); });
    QAction* xml = menu->addAction(QStringLiteral("Ver XML"), this,
                                   [this, clicked] { run(m_state->xml().viewLegacyXml(clicked)); });
    QAction* download = menu->addAction(QStringLiteral("Baixar XML"), this, [this, clicked] {
        run(m_state->xml().openDownloadDialog(QList<LegacyNoteRow>{clicked}));
    });
    // Only a row with XML has something to show or download.
    for (QAction* action : {danfe, xml, download})
        action->setEnabled(clicked.hasXml);
    menu->addSeparator();
    menu->addAction(QStringLiteral("Relatorio da tela"), this,
                    [this] { run(m_state->report().generateLegacyReport()); });
    const QString key = row->accessKey;
    menu->addAction(QStringLiteral("Copiar chave"), this, [this, key] { run(m_state->copyAccessKey(key)); });
    menu->popup(globalPosition);
}

void LegacySystemsScreen::showEvent(QShowEvent* event) {
    ModulePage::showEvent(event);
    m_windowWatch->follow();
    updateCompact();
}

void LegacySystemsScreen::updateCompact() {
    // Compact mode follows the top-level window's size, not the page's.
    const bool compact = ThemeStyle::isCompactWindow(window()->size());
    m_panel->setCompact(compact);
    m_grid->setCompact(compact);
    // The chips stand in the middle of the row's height; the strip adds its bar's when it scrolls.
    m_totalizers->widget()->setMinimumHeight(compact ? 32 : 36);
    // Only a change of mode rebuilds the report views.
    if (compact != m_compact) {
        m_compact = compact;
        m_shownReport = nullptr;  // the views take their sizes when built
        refreshReport();
    }
}

QCoro::Task<void> LegacySystemsScreen::runXmlDialog(LegacyXmlView::LegacyXmlViewState* dialog) {
    QPointer<LegacyXmlDialog> shown = new LegacyXmlDialog(dialog, this);
    // The dialog is not deleted on close, so it lives until the wait returns; the QPointer shows
    // whether it was destroyed during the wait, e.g. along with the page.
    shown->setAttribute(Qt::WA_DeleteOnClose, false);
    co_await awaitDialog(shown.data());
    if (shown)
        shown->deleteLater();
}

// The viewer in the legacy module's look: its brand-red header over a dark ground.
QCoro::Task<void> LegacySystemsScreen::showPdfViewer(QString title, QString pdfPath) {
    return showPdfViewerOver(this, std::move(title), std::move(pdfPath), PdfViewerDialog::legacyDanfeLook());
}

void LegacySystemsScreen::copyText(QString text) {
    QGuiApplication::clipboard()->setText(text);
}

// The dialogs below touch nothing of the page after their wait: it may be gone.

QCoro::Task<void> LegacySystemsScreen::showMessage(LegacyMessageKind kind, QString message, QString title) {
    return showLegacyMessage(this, kind, std::move(message), std::move(title));
}

QCoro::Task<void> LegacySystemsScreen::showError(AppError error) {
    co_await showAppError(this, std::move(error));
}

QCoro::Task<bool> LegacySystemsScreen::confirm(QString message, QString title, QString confirmLabel) {
    return confirmLegacy(this, std::move(message), std::move(title), std::move(confirmLabel));
}

QCoro::Task<std::optional<QDate>> LegacySystemsScreen::pickDate(QDate initial, QDate first, QDate last,
                                                                QString helpText) {
    return pickDateOver(this, initial, first, last, std::move(helpText));
}

QCoro::Task<void> LegacySystemsScreen::runSpedDialog(LegacySpedDialogState* dialog) {
    QPointer<LegacySpedDialog> shown = new LegacySpedDialog(dialog, this);
    shown->setAttribute(Qt::WA_DeleteOnClose, false);
    co_await awaitDialog(shown.data());
    if (shown)
        shown->deleteLater();
}

QCoro::Task<std::optional<LegacyDownloadOptions>> LegacySystemsScreen::runDownloadOptionsDialog(
    LegacyDownloadOptions options, QString automaticFolder) {
    QPointer<LegacyDownloadOptionsDialog> dialog =
        new LegacyDownloadOptionsDialog(std::move(options), automaticFolder, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    // The options are read before deleteLater; a dialog destroyed during the wait, or one not
    // accepted, gives nullopt.
    const int code = co_await awaitDialog(dialog.data());
    if (!dialog)
        co_return std::nullopt;
    const LegacyDownloadOptions chosen = dialog->options();
    dialog->deleteLater();
    if (code != QDialog::Accepted)
        co_return std::nullopt;
    co_return chosen;
}

QCoro::Task<std::optional<QString>> LegacySystemsScreen::pickDownloadFolder() {
    const std::optional<QString> folder = co_await ::pickDownloadFolder(this, QString());
    co_return folder;
}

void LegacySystemsScreen::showProgress(QString title, LegacyTransferProgress progress) {
    // A progress dialog already shown is replaced by the new one.
    if (m_progress)
        m_progress->deleteLater();
    m_progress = new LegacyProgressDialog(title, this);
    m_progress->setProgress(progress);
    openModal(m_progress);
}

void LegacySystemsScreen::updateProgress(LegacyTransferProgress progress) {
    // Does nothing when no progress dialog is shown.
    if (m_progress)
        m_progress->setProgress(progress);
}

QCoro::Task<void> LegacySystemsScreen::closeProgress() {
    if (m_progress) {
        // The dialog is hidden at once while its deletion waits for the event loop, and the
        // pointer is cleared so updateProgress stops reaching it.
        m_progress->hide();
        m_progress->deleteLater();
        m_progress = nullptr;
    }
    co_return;
}
