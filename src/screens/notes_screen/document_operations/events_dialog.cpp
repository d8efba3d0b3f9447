/*
 * Shows one document's fiscal events in a read-only, single-selection table and lets the user pick
 * one to view as XML or print. The state they share is m_selected. The table's current-row signal,
 * select and a double-click all write it. refreshButtons enables "Ver XML" and "Imprimir carta"
 * from that event's hasXml and hasPdf. finish turns it into the EventActionRequest that request()
 * returns after accept. The constructor creates the table and all buttons before calling
 * select(0), since refreshButtons uses them.
 */
#include "screens/notes_screen/document_operations/events_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include "fiscal_xml/notes_text_formats.h"
#include "platform/text_rules.h"
#include "theme/theme_style.h"
#include "widgets/dialog_enter_key.h"
#include "widgets/material_icons.h"

EventsDialog::EventsDialog(FiscalDocumentRow document, QList<FiscalDocumentEvent> events, QWidget* parent)
    : QDialog(parent), m_events(std::move(events)) {
    const QString title = QStringLiteral("Eventos da nota ") + document.seriesNumber;
    setWindowTitle(title);
    setModal(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(10);
    auto* icon = new QLabel(this);
    icon->setPixmap(MaterialIcons::icon(MaterialIcon::Assignment).pixmap(22, 22));
    auto* caption = new QLabel(this);
    caption->setTextFormat(Qt::PlainText);
    QFont captionFont = caption->font();
    captionFont.setPixelSize(18);
    captionFont.setBold(true);
    caption->setFont(captionFont);
    // A long title is cut with an ellipsis at 760 pixels in the heading, while the tooltip keeps
    // the full text.
    caption->setText(caption->fontMetrics().elidedText(title, Qt::ElideRight, 760));
    caption->setToolTip(title);
    heading->addWidget(icon);
    heading->addWidget(caption, 1);
    column->addLayout(heading);

    // Starts with no rows and five columns, in the same order as the header labels and as each
    // row's cells below.
    m_model = new QStandardItemModel(0, 5, this);
    m_model->setHorizontalHeaderLabels({QStringLiteral("Evento"), QStringLiteral("Seq."),
                                        QStringLiteral("Protocolo"), QStringLiteral("Data"),
                                        QStringLiteral("Mensagem")});
    for (const FiscalDocumentEvent& event : m_events) {
        const QString protocol = orDash(event.protocol);
        // An event with no status message shows its correction text in the Mensagem column
        // instead.
        const QString message = event.statusMessage.isEmpty() ? event.correctionText : event.statusMessage;
        QList<QStandardItem*> cells;
        for (const QString& text : {event.typeLabel, QString::number(event.sequenceNumber), protocol,
                                    NotesTextFormats::dateTime(event.protocolDatetime), message}) {
            auto* cell = new QStandardItem(text);
            cell->setEditable(false);
            // Word wrap is off and text is elided, so the tooltip is where the whole cell text can
            // be read.
            cell->setToolTip(text);
            cells << cell;
        }
        m_model->appendRow(cells);
    }

    m_table = new QTableView(this);
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setAlternatingRowColors(true);
    m_table->setShowGrid(false);
    m_table->setTextElideMode(Qt::ElideRight);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(32);
    QHeaderView* header = m_table->horizontalHeader();
    header->setFixedHeight(30);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Fixed widths for Evento, Seq., Protocolo and Data; column 4 (Mensagem) stretches to take the
    // remaining width.
    const int widths[] = {180, 64, 140, 120};
    for (int i = 0; i < 4; ++i) {
        header->setSectionResizeMode(i, QHeaderView::Fixed);
        m_table->setColumnWidth(i, widths[i]);
    }
    header->setSectionResizeMode(4, QHeaderView::Stretch);
    m_table->setStyleSheet(QStringLiteral(
        "QTableView { background: #14171c; alternate-background-color: #181c21; color: #dde5e1; border: 0;"
        " font-size: 12pt; }"
        "QTableView::item { border-bottom: 1px solid #2a3037; padding: 0 8px; }"
        "QTableView::item:selected { background: #155e56; color: #ffffff; font-weight: 600; }"
        "QHeaderView::section { background: #0b0d10; color: #e8eeeb; font-size: 12pt; font-weight: 600;"
        " padding: 0 8px; border: 0; }"));
    m_table->setMinimumSize(820, 420);
    column->addWidget(m_table, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    m_viewXml = new QPushButton(MaterialIcons::icon(MaterialIcon::Code), QStringLiteral("Ver XML"), this);
    m_print =
        new QPushButton(MaterialIcons::icon(MaterialIcon::Print), QStringLiteral("Imprimir carta"), this);
    ThemeStyle::setButtonVariant(m_cancel, ThemeStyle::ButtonVariant::Text);
    ThemeStyle::setButtonVariant(m_viewXml, ThemeStyle::ButtonVariant::Outlined);
    ThemeStyle::setButtonVariant(m_print, ThemeStyle::ButtonVariant::Filled);
    for (QPushButton* button : {m_cancel, m_viewXml, m_print}) {
        // No button becomes the default on focus, which leaves the Enter key to keepEnterForAction
        // below.
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::StrongFocus);
        buttons->addWidget(button);
    }
    column->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_viewXml, &QPushButton::clicked, this, [this] { finish(EventAction::viewXml); });
    connect(m_print, &QPushButton::clicked, this, [this] { finish(EventAction::print); });
    // Moving the current row by keyboard or mouse updates m_selected and the buttons; an invalid
    // index is ignored, so m_selected keeps its last row.
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid()) {
                    m_selected = current.row();
                    refreshButtons();
                }
            });
    connect(m_table, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // A double-click opens the XML only when that event has one; otherwise it does nothing and
        // the dialog stays open.
        if (index.isValid() && m_events.value(index.row()).hasXml) {
            select(index.row());
            finish(EventAction::viewXml);
        }
    });
    keepEnterForAction(this, m_print);
    // Starts on the first event so the buttons match it at once, with focus on "Imprimir carta".
    select(0);
    m_print->setFocus();
}

void EventsDialog::select(int index) {
    // Indexes outside the list are ignored, leaving the selection and the buttons unchanged.
    if (index < 0 || index >= m_events.size())
        return;
    m_selected = index;
    // Setting the current index emits currentRowChanged when the row changes, whose handler sets
    // the same row again.
    m_table->selectionModel()->setCurrentIndex(
        m_model->index(index, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    refreshButtons();
}

void EventsDialog::refreshButtons() {
    // value() gives a default-constructed event for an index outside the list instead of failing.
    const FiscalDocumentEvent event = m_events.value(m_selected);
    m_viewXml->setEnabled(event.hasXml);
    m_print->setEnabled(event.hasPdf);
}

void EventsDialog::finish(EventAction action) {
    // Guards the index so an out-of-range m_selected records nothing and leaves the dialog open.
    if (m_selected < 0 || m_selected >= m_events.size())
        return;
    const FiscalDocumentEvent& event = m_events.at(m_selected);
    // The flags are checked here as well as through the buttons' enabled state, so no path into
    // finish can return an action the chosen event lacks.
    if ((action == EventAction::viewXml && !event.hasXml) || (action == EventAction::print && !event.hasPdf))
        return;
    // Stored before accept so request() holds the choice once the dialog closes; Cancel leaves it
    // empty.
    m_request = EventActionRequest{event, action};
    accept();
}
