/*
 * Builds the fiscal report page. It has a filter panel in a flow layout, a thin progress bar, a
 * sideways strip of eleven summary tiles, a stacked body and an elided status line. The body shows
 * either the empty hint or a report preview. All data lives in FiscalReportScreenState: widget
 * signals call its setters or start its coroutines through run(). Each changed signal makes
 * refresh() re-read the whole state into the widgets. The state receives the screen as *this, and
 * the dialog methods at the end open the messages, pickers, history list and viewer its flows
 * await.
 */
#include "screens/fiscal_report_screen/fiscal_report_screen.h"

#include "xml_analysis_issues/xml_analysis_issues_dialog.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "fiscal_report/fiscal_report_text.h"
#include "models/calendar_dates.h"
#include "models/fiscal_codes.h"
#include "platform/owned_flow.h"
#include "screens/fiscal_report_screen/report_history_dialog.h"
#include "theme/ovrin_pradelso_palette.h"
#include "theme/theme_style.h"
#include "widgets/app_message_dialog/app_message.h"
#include "widgets/dialog_await.h"
#include "widgets/flow_layout.h"
#include "widgets/material_icons.h"
#include "widgets/pdf_viewer/pdf_viewer_dialog.h"
#include "widgets/period_selection/date_box.h"
#include "widgets/period_selection/period_dialogs.h"
#include "widgets/report_preview/fiscal_report_preview.h"
#include "widgets/sideways_strip.h"

namespace {

// The order must match the values list in refresh(): the two are paired by index. layoutTiles
// assumes eleven tiles with ten gaps between them.
const QStringList kTileCaptions{
    QStringLiteral("Documentos"),      QStringLiteral("Itens"),          QStringLiteral("Produtos"),
    QStringLiteral("Total geral"),     QStringLiteral("ICMS"),           QStringLiteral("ICMS deson."),
    QStringLiteral("Cred. ICMS ind."), QStringLiteral("Deb. ICMS ind."), QStringLiteral("PIS"),
    QStringLiteral("COFINS"),          QStringLiteral("Reforma")};
// The spacing between tiles, also subtracted in layoutTiles when it shares out the width.
constexpr int kTileGap = 5;

// Each item shows its label and carries its code as item data. selectCode and the activated
// handlers work on that code, never on the index.
QComboBox* listBox(const CodeOptions& options, QWidget* parent) {
    auto* box = new QComboBox(parent);
    for (const auto& [code, label] : options)
        box->addItem(label, code);
    return box;
}

QWidget* captioned(const QString& caption, QWidget* field, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    auto* label = new QLabel(caption, holder);
    label->setFont(ThemeStyle::enlarged(label->font(), 0.85));
    layout->addWidget(label);
    layout->addWidget(field);
    return holder;
}

// One frame of the turning ring "Gerar relatorio" shows while a run goes, in both the
// enabled and the disabled look (the button is disabled for the run).
QIcon spinnerFrame(int angle, const QColor& colour) {
    // Drawn at twice the device pixel ratio, so a 36×36 pixmap shows as an 18×18 icon that stays
    // sharp on high-density screens.
    constexpr int kSide = 18;
    constexpr qreal kScale = 2;
    QPixmap pixmap(QSize(kSide, kSide) * kScale);
    pixmap.setDevicePixelRatio(kScale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap));
    // QPainter arcs are in sixteenths of a degree. The 270° sweep leaves a 90° gap. Starting at
    // -angle moves the arc clockwise as the angle grows.
    painter.drawArc(QRectF(2.5, 2.5, kSide - 5, kSide - 5), -angle * 16, 270 * 16);
    painter.end();
    QIcon icon;
    // The same pixmap is used for the Disabled mode so Qt does not grey the ring out while the
    // button is disabled.
    icon.addPixmap(pixmap, QIcon::Normal);
    icon.addPixmap(pixmap, QIcon::Disabled);
    return icon;
}

// The signals are blocked while the box follows the state, so currentIndexChanged does not fire. A
// code that is not found gives index -1, and the box shows nothing.
void selectCode(QComboBox* box, const QString& code) {
    const int index = box->findData(code);
    const QSignalBlocker block(box);
    box->setCurrentIndex(index);
}

}  // namespace

// m_company is copied in the initializer list, before the body moves company into the state.
FiscalReportScreen::FiscalReportScreen(PradelsoApiClient& client, PradelsoCompany company,
                                       FiscalReportServices services, QWidget* parent)
    : ModulePage(parent), m_company(company) {
    // The state is a child of the screen, so it lives exactly as long as the screen.
    m_state = new FiscalReportScreenState(client, std::move(company), *this, std::move(services), this);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("fiscalReportFilterPanel"));
    panel->setFrameShape(QFrame::StyledPanel);
    buildFilterPanel(panel);

    m_progress = new QProgressBar(this);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    m_progress->hide();

    QWidget* strip = buildSummaryStrip();

    m_body = new QStackedWidget(this);
    auto* emptyBox = new QFrame(m_body);
    emptyBox->setFrameShape(QFrame::StyledPanel);
    m_emptyState = new QLabel(QStringLiteral("Gere o PDF para montar a leitura fiscal do filtro."), emptyBox);
    m_emptyState->setAlignment(Qt::AlignCenter);
    ThemeStyle::setThemedStyleSheet(m_emptyState, [](const OvrinPradelsoPalette& palette) {
        return QStringLiteral("color: %1;").arg(palette.textMuted.name());
    });
    auto* emptyLayout = new QVBoxLayout(emptyBox);
    emptyLayout->addWidget(m_emptyState);
    // The empty hint is page 0 of m_body; refresh() goes back to it with setCurrentIndex(0) when
    // there is no report.
    m_body->addWidget(emptyBox);

    m_status = new QLabel(this);
    m_status->setMinimumWidth(40);
    m_status->setFont(ThemeStyle::enlarged(m_status->font(), 0.9));
    ThemeStyle::setThemedStyleSheet(m_status, [](const OvrinPradelsoPalette& palette) {
        return QStringLiteral("color: %1;").arg(palette.textMuted.name());
    });

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    layout->addWidget(panel);
    layout->addWidget(m_progress);
    layout->addWidget(strip);
    layout->addWidget(m_body, 1);
    // The status line ends before the support chat's bubble.
    auto* bottomRow = new QHBoxLayout;
    bottomRow->addWidget(m_status);
    layout->addLayout(bottomRow);
    keepContentMargins(layout, bottomRow);

    // The first refresh() fills every control before any change arrives. Loading the saved filters
    // then emits changed again once it is done.
    connect(m_state, &FiscalReportScreenState::changed, this, &FiscalReportScreen::refresh);
    refresh();
    run(m_state->loadSavedFilters());
}

// Runs before QObject deletes its children, so the state is closed while the widgets its flows
// might touch still exist.
FiscalReportScreen::~FiscalReportScreen() {
    m_state->close();
}

// Every coroutine the screen starts passes through here and is handed to startOwnedFlow with the
// state as its owner.
void FiscalReportScreen::run(QCoro::Task<void> flow) {
    startOwnedFlow(m_state, std::move(flow));
}

// An empty optional keeps the current company.
void FiscalReportScreen::setCompany(std::optional<PradelsoCompany> company) {
    if (!company)
        return;
    m_company = company;
    m_state->setCompany(std::move(*company));
}

void FiscalReportScreen::buildFilterPanel(QWidget* panel) {
    auto* flow = new FlowLayout(8, 8, panel);
    // Inside the frame, as on the other pages' filter panels.
    flow->setContentsMargins(10, 10, 10, 10);
    m_period = new QComboBox(panel);
    for (const PeriodChoice choice : FiscalReportScreenState::periodChoices())
        m_period->addItem(PeriodRules::periodLabel(choice), PeriodRules::periodCode(choice));
    m_dateFrom = new QToolButton(panel);
    m_dateTo = new QToolButton(panel);
    for (QToolButton* button : {m_dateFrom, m_dateTo}) {
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setIcon(MaterialIcons::icon(MaterialIcon::CalendarToday));
        button->setIconSize(QSize(18, 18));
        button->setMinimumWidth(120);
        styleDateBox(button);
    }
    // Icons from the bundled font: a system without a colour emoji font drew the emoji as a box.
    m_month = new QPushButton(MaterialIcons::icon(MaterialIcon::CalendarToday), QStringLiteral("Mes"), panel);
    m_model = listBox(documentModels().options(QStringLiteral("Todos")), panel);
    m_environment = listBox(fiscalEnvironments().options(QStringLiteral("Todos")), panel);
    m_direction = listBox(FiscalReportScreenState::directionTable().options(), panel);
    m_search = new QLineEdit(panel);
    m_search->setPlaceholderText(QStringLiteral("Busca livre"));
    m_search->setMinimumWidth(200);
    m_generate = new QPushButton(MaterialIcons::icon(MaterialIcon::Description),
                                 QStringLiteral("Gerar relatorio"), panel);
    m_generate->setObjectName(QStringLiteral("filledButton"));
    ThemeStyle::setButtonVariant(m_generate, ThemeStyle::ButtonVariant::Filled);
    m_generateIcon = m_generate->icon();
    // At 30° per 80 ms tick, the ring turns once in 12 ticks, about a second.
    m_spinner = new QTimer(this);
    m_spinner->setInterval(80);
    connect(m_spinner, &QTimer::timeout, this, [this] {
        m_spinnerAngle = (m_spinnerAngle + 30) % 360;
        // Uses the disabled text colour, because the button is disabled for as long as the timer
        // runs.
        m_generate->setIcon(spinnerFrame(
            m_spinnerAngle, m_generate->palette().color(QPalette::Disabled, QPalette::ButtonText)));
    });
    m_openPdf = new QPushButton(QStringLiteral("Abrir PDF"), panel);
    m_history = new QPushButton(QStringLiteral("Historico"), panel);

    flow->addWidget(captioned(QStringLiteral("Periodo"), m_period, panel));
    flow->addWidget(m_dateFrom);
    flow->addWidget(m_dateTo);
    flow->addWidget(m_month);
    flow->addWidget(captioned(QStringLiteral("Modelo"), m_model, panel));
    flow->addWidget(captioned(QStringLiteral("Ambiente"), m_environment, panel));
    flow->addWidget(captioned(QStringLiteral("Movimento"), m_direction, panel));
    flow->addWidget(captioned(QStringLiteral("Busca livre"), m_search, panel));
    flow->addWidget(m_generate);
    flow->addWidget(m_openPdf);
    flow->addWidget(m_history);

    // activated fires only on a user choice, never on selectCode. A code without a period is
    // ignored.
    connect(m_period, &QComboBox::activated, this, [this] {
        if (const auto period = PeriodRules::periodFromCode(m_period->currentData().toString()))
            m_state->changePeriod(*period);
    });
    connect(m_model, &QComboBox::activated, this,
            [this] { m_state->setModel(m_model->currentData().toString()); });
    connect(m_environment, &QComboBox::activated, this,
            [this] { m_state->setEnvironment(m_environment->currentData().toString()); });
    connect(m_direction, &QComboBox::activated, this, [this] {
        const QString code = m_direction->currentData().toString();
        if (const std::optional<DirectionFilter> direction = FiscalReportScreenState::directionFromCode(code))
            m_state->setDirection(*direction);
    });
    connect(m_dateFrom, &QToolButton::clicked, this, [this] { run(m_state->pickDate(PeriodEnd::From)); });
    connect(m_dateTo, &QToolButton::clicked, this, [this] { run(m_state->pickDate(PeriodEnd::To)); });
    connect(m_month, &QPushButton::clicked, this, [this] { run(m_state->pickMonth()); });
    connect(m_search, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_state->setSearchText(text); });
    // Return bypasses the button's enabled state, so the same canGenerate() check that enables the
    // button is repeated here.
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        if (m_state->canGenerate())
            run(m_state->generatePdfReport());
    });
    connect(m_generate, &QPushButton::clicked, this, [this] { run(m_state->generatePdfReport()); });
    connect(m_openPdf, &QPushButton::clicked, this, [this] { run(m_state->openLastGeneratedPdf()); });
    connect(m_history, &QPushButton::clicked, this, [this] { run(m_state->showReportHistory()); });
}

QWidget* FiscalReportScreen::buildSummaryStrip() {
    // The tiles take their widths from the strip's viewport in layoutTiles, and the row then takes
    // its width from the tiles.
    m_strip = new SidewaysStrip(this);
    // The tiles take their widths from the strip's (layoutTiles), the row its width from them.
    m_strip->setWidgetResizable(false);
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(kTileGap);
    for (const QString& caption : kTileCaptions) {
        auto* tile = new QFrame(row);
        tile->setObjectName(QStringLiteral("summaryTile"));
        tile->setFixedHeight(50);
        // Made again at every theme change: values and captions always in the tile's theme.
        ThemeStyle::setThemedStyleSheet(tile, [](const OvrinPradelsoPalette& palette) {
            return QStringLiteral(
                       "#summaryTile { background: %1; border: 1px solid %2; border-radius: 6px; }"
                       "#summaryTile QLabel { color: %3; }"
                       "#summaryTile QLabel#summaryCaption { color: %4; }")
                .arg(palette.surfaceMuted.name(), palette.border.name(), palette.text.name(),
                     palette.textMuted.name());
        });
        auto* value = new QLabel(tile);
        QFont bold = value->font();
        bold.setBold(true);
        value->setFont(bold);
        auto* label = new QLabel(tile);
        label->setObjectName(QStringLiteral("summaryCaption"));
        // The caption label keeps its full text in a property; layoutTiles elides from that each
        // time. The value labels get theirs in refresh().
        label->setProperty("fullText", caption);
        label->setToolTip(caption);
        auto* tileLayout = new QVBoxLayout(tile);
        tileLayout->setContentsMargins(8, 4, 8, 4);
        tileLayout->setSpacing(0);
        tileLayout->addWidget(value);
        tileLayout->addWidget(label);
        rowLayout->addWidget(tile);
        m_tiles.append(tile);
        m_summaryValues.append(value);
        m_summaryCaptions.append(label);
    }
    m_strip->setContent(row);
    layoutTiles();
    return m_strip;
}

void FiscalReportScreen::layoutTiles() {
    // Before the strip is shown, its viewport width is 0, so 1360 is assumed. Example: 1360 gives
    // (1360 - 50) / 11 = 119. A width of 800 gives 68, clamped to 108, and the strip scrolls
    // sideways. A width of 2000 gives 177, clamped to 138.
    const int available = m_strip->viewport()->width() > 0 ? m_strip->viewport()->width() : 1360;
    const int width = std::clamp((available - 10 * kTileGap) / 11, 108, 138);
    for (QWidget* tile : m_tiles)
        tile->setFixedWidth(width);
    m_strip->widget()->adjustSize();
    // Values and captions are cut with an ellipsis, never in the middle of a letter.
    for (int i = 0; i < m_tiles.size(); ++i) {
        for (QLabel* label : {m_summaryValues.at(i), m_summaryCaptions.at(i)}) {
            const QString full = label->property("fullText").toString();
            // 16 is the tile's 8-pixel left and right margins. The full text stays in the
            // property, so a wider tile shows more of it again.
            label->setText(label->fontMetrics().elidedText(full, Qt::ElideRight, width - 16));
        }
    }
}

void FiscalReportScreen::resizeEvent(QResizeEvent* event) {
    ModulePage::resizeEvent(event);
    layoutTiles();
    elideStatus();
}

QString FiscalReportScreen::statusText() const {
    return m_status->property("fullText").toString();
}

void FiscalReportScreen::elideStatus() {
    const QString full = statusText();
    // Never elides to less than 40, the label's minimum width, even before layout gives it a size.
    m_status->setText(m_status->fontMetrics().elidedText(full, Qt::ElideRight, qMax(40, m_status->width())));
    m_status->setToolTip(full);
}

// Reads the whole state on every changed signal, so the order of state changes does not matter to
// the widgets.
void FiscalReportScreen::refresh() {
    const FiscalReportScreenState& s = *m_state;
    const bool idle = !s.busy();
    const bool all = s.period() == PeriodChoice::All;
    selectCode(m_period, PeriodRules::periodCode(s.period()));
    selectCode(m_model, s.model());
    selectCode(m_environment, s.environment());
    selectCode(m_direction, FiscalReportScreenState::directionCode(s.direction()));
    m_dateFrom->setText(QStringLiteral("Inicial\n") +
                        (all ? QStringLiteral("Sem filtro") : displayDate(s.dateFrom())));
    m_dateTo->setText(QStringLiteral("Final\n") +
                      (all ? QStringLiteral("Sem filtro") : displayDate(s.dateTo())));
    // Only a differing text is written, so typing does not reset the cursor. setText does not emit
    // textEdited, so this does not loop back to the state.
    if (m_search->text() != s.searchText())
        m_search->setText(s.searchText());

    for (QWidget* control : std::initializer_list<QWidget*>{m_period, m_month, m_model, m_environment,
                                                            m_direction, m_search, m_history})
        control->setEnabled(idle);
    // The "all" period has no dates, so its date buttons stay disabled.
    m_dateFrom->setEnabled(idle && !all);
    m_dateTo->setEnabled(idle && !all);
    m_generate->setEnabled(idle && s.canGenerate());
    // The report icon at rest, a turning ring while a run goes.
    if (!idle && !m_spinner->isActive()) {
        m_spinnerAngle = 0;
        m_generate->setIcon(spinnerFrame(
            m_spinnerAngle, m_generate->palette().color(QPalette::Disabled, QPalette::ButtonText)));
        m_spinner->start();
    } else if (idle && m_spinner->isActive()) {
        m_spinner->stop();
        m_generate->setIcon(m_generateIcon);
    }
    m_openPdf->setEnabled(idle && s.lastPdf().has_value());

    m_progress->setVisible(s.busy());
    // A known fraction shows as 0–1000 (0.42 → 420). Zero or less switches the bar to Qt's busy
    // indicator with range 0–0.
    if (s.progress() > 0) {
        m_progress->setRange(0, 1000);
        m_progress->setValue(static_cast<int>(s.progress() * 1000));
    } else {
        m_progress->setRange(0, 0);
    }

    // With no report, every tile shows zero.
    const FiscalReport::FiscalTotals totals = s.report() ? s.report()->totals : FiscalReport::FiscalTotals();
    const QStringList values{QString::number(totals.documentCount),
                             QString::number(totals.itemCount),
                             FiscalReport::money(totals.productsTotal),
                             FiscalReport::money(totals.invoiceTotal),
                             FiscalReport::money(totals.icmsTotal),
                             FiscalReport::money(totals.icmsDesonTotal),
                             FiscalReport::money(totals.icmsCredit),
                             FiscalReport::money(totals.icmsDebit),
                             FiscalReport::money(totals.pisTotal),
                             FiscalReport::money(totals.cofinsTotal),
                             FiscalReport::money(totals.ibsTotal + totals.cbsTotal + totals.isTotal)};
    for (int i = 0; i < values.size(); ++i) {
        m_summaryValues.at(i)->setProperty("fullText", values.at(i));
        m_summaryValues.at(i)->setToolTip(values.at(i));
    }
    // Re-elides the new values at the current tile width.
    layoutTiles();

    // The preview is rebuilt only when the report version changes. The old one is taken out of the
    // stack and deleted later, because it may still be handling an event.
    if (s.reportVersion() != m_previewVersion) {
        m_previewVersion = s.reportVersion();
        if (m_preview) {
            m_body->removeWidget(m_preview);
            m_preview->deleteLater();
        }
        if (s.report()) {
            m_preview = new FiscalReportPreview(*s.report(), m_body);
            m_body->addWidget(m_preview);
            m_body->setCurrentWidget(m_preview);
        } else {
            m_body->setCurrentIndex(0);
        }
    }

    // The full status is kept in a property so elideStatus can cut it again on every resize.
    m_status->setProperty("fullText", s.status());
    elideStatus();
}

// --- Dialogs -------------------------------------------------------------------------------------

QCoro::Task<void> FiscalReportScreen::showInfo(QString message, QString title) {
    co_await showAppMessage(this, AppMessageKind::Info, std::move(message), std::move(title));
}

QCoro::Task<void> FiscalReportScreen::showError(AppError error) {
    co_await showAppError(this, std::move(error));
}

QCoro::Task<void> FiscalReportScreen::showWarning(QString message, QString title) {
    co_await showAppMessage(this, AppMessageKind::Warning, std::move(message), std::move(title));
}

QCoro::Task<void> FiscalReportScreen::showXmlIssues(QList<XmlAnalysisIssue> issues) {
    co_await showXmlAnalysisIssuesDialog(this, std::move(issues));
}

// Returns the picker's task directly, without co_await, so this method is not a coroutine itself.
QCoro::Task<std::optional<PeriodMonth>> FiscalReportScreen::pickMonth(PeriodMonth initial, QList<int> years) {
    return pickMonthOver(this, initial, std::move(years));
}

QCoro::Task<std::optional<QDate>> FiscalReportScreen::pickDate(QDate initial, QDate first, QDate last) {
    return pickDateOver(this, initial, first, last);
}

QCoro::Task<std::optional<int>> FiscalReportScreen::chooseReport(
    QList<FiscalReport::SavedFiscalReport> reports) {
    auto* dialog = new ReportHistoryDialog(std::move(reports), this);
    const auto read = &ReportHistoryDialog::choice;
    // The dialog's choice getter is read when the dialog closes. chosen stays empty when the
    // answer carries no value.
    const DialogAnswer<std::optional<int>> answer = co_await runDialog<std::optional<int>>(dialog, read);
    std::optional<int> chosen;
    if (answer.value)
        chosen = *answer.value;
    co_return chosen;
}

QCoro::Task<void> FiscalReportScreen::showPdfViewer(QString title, QString pdfPath) {
    return showPdfViewerOver(this, std::move(title), std::move(pdfPath));
}
