/*
 * Shows a modal list of saved fiscal reports and lets the user pick one to open.
 * ReportHistoryModel holds the reports and gives each row a display string plus the file name as
 * tooltip. ReportHistoryTileDelegate paints each row as a fixed-height tile with the creation
 * time, up to two lines of filters and a row of metric chips. The dialog pairs that list with a
 * details column, which showDetails refills from the current row whenever the current index
 * changes. After the dialog closes, choice() returns the current row only if it was accepted and
 * the list is not empty.
 */
#include "screens/fiscal_report_screen/report_history_dialog.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "fiscal_report/fiscal_report_text.h"
#include "platform/text_rules.h"
#include "theme/ovrin_pradelso_palette.h"
#include "widgets/material_icons.h"
#include "widgets/wrapped_text_label.h"

namespace {

// sizeHint returns this height for every row, which keeps the dialog's setUniformItemSizes valid;
// the text and chips are fitted inside it and never grow it.
constexpr int kTileHeight = 78;
// Minimum width of the clock icon plus time text; timeWidth subtracts the icon and its 4 px gap,
// leaving at least 142 - 16 - 4 = 122 px for the text.
constexpr int kTimeSlot = 142;
// Fixed colours, not taken from the theme palette: the amber pair marks the warning chip and the
// accent outlines the selected tile.
const QColor kAmberBackground(0xFFFFF4D6);
const QColor kAmberText(0xFF8A5300);
const QColor kAccent(0xFFC5161D);
constexpr int kIconSide = 16;

// An icon of the Material font as text, so that it takes the label's colour in either theme.
QLabel* iconLabel(MaterialIcon icon, QWidget* parent) {
    auto* label = new QLabel(MaterialIcons::glyph(icon), parent);
    label->setObjectName(QStringLiteral("historyIcon"));
    label->setFont(MaterialIcons::font(kIconSide));
    // A fixed width keeps whatever follows the icon aligned from row to row.
    label->setFixedWidth(kIconSide + 2);
    return label;
}

// Adds one row of the details column: icon, caption, a stretch, then an empty value label pushed
// to the right edge. The value label is returned so showDetails can fill it later.
QLabel* detailLine(QVBoxLayout* layout, MaterialIcon icon, const QString& label, QWidget* parent) {
    auto* row = new QHBoxLayout;
    row->addWidget(iconLabel(icon, parent));
    row->addWidget(new QLabel(label, parent));
    row->addStretch(1);
    auto* value = new QLabel(parent);
    // The user can select and copy the value but not edit it.
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(value);
    layout->addLayout(row);
    return value;
}

}  // namespace

// Shown by showDetails when a report counts warnings but has no stored warning texts.
const QString ReportHistoryDialog::kOldHistoryNote = QStringLiteral(
    "Este historico foi salvo antes do detalhamento dos avisos. Gere o relatorio novamente para gravar a "
    "lista "
    "completa.");

ReportHistoryModel::ReportHistoryModel(QList<FiscalReport::SavedFiscalReport> reports, QObject* parent)
    : QAbstractListModel(parent), m_reports(std::move(reports)) {}

int ReportHistoryModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invalid root index has rows.
    return parent.isValid() ? 0 : static_cast<int>(m_reports.size());
}

QVariant ReportHistoryModel::data(const QModelIndex& index, int role) const {
    // A stale or out-of-range index gets an empty QVariant instead of an out-of-range access.
    if (!index.isValid() || index.row() >= m_reports.size())
        return {};
    const FiscalReport::SavedFiscalReport& report = m_reports.at(index.row());
    // Accessible text matches the visible row text: the time followed by the filters label.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return report.createdAtLabel() + QStringLiteral(" ") + report.filtersLabel;
    if (role == Qt::ToolTipRole)
        return report.filename;
    return {};
}

QStringList ReportHistoryTileDelegate::chips(const FiscalReport::SavedFiscalReport& report) {
    // Always five chips in this order; e.g. warningCount 0 gives these five, and 2 adds "Avisos:
    // 2" as a sixth.
    QStringList chips{QStringLiteral("Docs: ") + QString::number(report.documentCount),
                      QStringLiteral("Itens: ") + QString::number(report.itemCount),
                      QStringLiteral("Total: ") + FiscalReport::money(report.totalAmount),
                      QStringLiteral("Cred. ICMS: ") + FiscalReport::money(report.creditAmount),
                      QStringLiteral("Deb. ICMS: ") + FiscalReport::money(report.debitAmount)};
    // paint finds this chip by its "Avisos" prefix to colour it amber, so the prefix must stay in
    // step with that check.
    if (report.warningCount > 0)
        chips.append(QStringLiteral("Avisos: ") + QString::number(report.warningCount));
    return chips;
}

namespace {

// The time is measured and drawn with this same semibold copy, so the reserved width matches the
// drawn text.
QFont timeFont(const QFont& font) {
    QFont semiBold = font;
    semiBold.setWeight(QFont::DemiBold);
    return semiBold;
}

// Room for "dd/MM/yyyy HH:mm" in the tile's font, and never less than the slot's own width.
int timeWidth(const QFont& font) {
    const QFontMetrics metrics(timeFont(font));
    // Grows with the font: if the sample measures 100 px the width is 122; if it measures 130 px
    // it is 132.
    return std::max(kTimeSlot - kIconSide - 4,
                    metrics.horizontalAdvance(QStringLiteral("00/00/0000 00:00")) + 2);
}

}  // namespace

QString ReportHistoryTileDelegate::shownTime(const FiscalReport::SavedFiscalReport& report,
                                             const QFont& font) {
    // Uses the same font and width that paint reserves, so the returned text is what the tile
    // shows.
    return QFontMetrics(timeFont(font)).elidedText(report.createdAtLabel(), Qt::ElideRight, timeWidth(font));
}

QSize ReportHistoryTileDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // Takes the full width the view offers; only the height is fixed.
    return {option.rect.width(), kTileHeight};
}

void ReportHistoryTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    // The report is read straight from the model rather than through data(), so on any other model
    // the delegate draws nothing.
    const auto* model = qobject_cast<const ReportHistoryModel*>(index.model());
    if (!model)
        return;
    const FiscalReport::SavedFiscalReport& report = model->report(index.row());
    // The palette comes from the view widget, so tiles follow its theme.
    const OvrinPradelsoPalette palette = OvrinPradelsoPalette::of(option.widget);
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Insets 2 px sideways and 3 px vertically, so neighbouring tiles show a 6 px gap and the
    // border stays inside the row.
    const QRectF tile = QRectF(option.rect).adjusted(2, 3, -2, -3);
    painter->setPen(QPen(selected ? kAccent : palette.border, selected ? 1.5 : 1));
    painter->setBrush(selected ? palette.accentSoft : palette.surface);
    painter->drawRoundedRect(tile, 6, 6);

    // Content padding inside the tile: 10 px left and right, 6 px top and bottom.
    const QRect inner = tile.toRect().adjusted(10, 6, -10, -6);
    QFont font = option.font;
    const QFontMetrics plain(font);
    const int lineHeight = plain.height();
    // Whole time column: text width plus icon plus the 4 px gap, i.e. at least 122 + 16 + 4 = 142,
    // equal to kTimeSlot.
    const int timeSlot = timeWidth(font) + kIconSide + 4;

    painter->setPen(palette.text);
    painter->setFont(MaterialIcons::font(kIconSide));
    const QRect clockRect(inner.left(), inner.top(), kIconSide, lineHeight);
    painter->drawText(clockRect, Qt::AlignCenter, MaterialIcons::glyph(MaterialIcon::Schedule));
    painter->setFont(timeFont(font));
    const QRect timeRect(inner.left() + kIconSide + 4, inner.top(), timeWidth(font), lineHeight);
    painter->drawText(timeRect, Qt::AlignLeft | Qt::AlignVCenter, shownTime(report, font));
    painter->setFont(font);
    // Filters begin 8 px after the time column, take the rest of the width and get two line
    // heights.
    const QRect filtersRect(inner.left() + timeSlot + 8, inner.top(), inner.width() - timeSlot - 8,
                            lineHeight * 2);
    const QString filters = orDash(report.filtersLabel);
    // At most two lines: the second is cut with an ellipsis.
    QString first = filters;
    QString second;
    // Only when the whole label is too wide. The loop walks back from space to space until a
    // prefix fits: for "A B C" where only "A B" fits, cut goes from 5 to 3, giving "A B" and then
    // "C".
    if (plain.horizontalAdvance(filters) > filtersRect.width()) {
        int cut = filters.size();
        while (cut > 0 && plain.horizontalAdvance(filters.left(cut)) > filtersRect.width())
            cut = filters.lastIndexOf(QLatin1Char(' '), cut - 1);
        // No usable space: the label is split at its middle, and the first half is still elided
        // when drawn below.
        if (cut <= 0)
            cut = filters.size() / 2;
        first = filters.left(cut);
        // The leading space left by the cut is trimmed; any rest beyond one line ends in an
        // ellipsis.
        second = plain.elidedText(filters.mid(cut).trimmed(), Qt::ElideRight, filtersRect.width());
    }
    painter->drawText(QRect(filtersRect.left(), filtersRect.top(), filtersRect.width(), lineHeight),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      plain.elidedText(first, Qt::ElideRight, filtersRect.width()));
    // Single-line labels leave second empty, so nothing is drawn in the second line.
    if (!second.isEmpty())
        painter->drawText(
            QRect(filtersRect.left(), filtersRect.top() + lineHeight, filtersRect.width(), lineHeight),
            Qt::AlignLeft | Qt::AlignVCenter, second);

    int x = inner.left();
    // Chip height is lineHeight + 4, so this top puts the chip row on the inner bottom edge.
    const int chipTop = inner.bottom() - lineHeight - 4;
    for (const QString& chip : chips(report)) {
        const bool warning = chip.startsWith(QLatin1String("Avisos"));
        // 7 px padding on each side of the text; chips then follow one another 6 px apart in a
        // single row.
        const int width = plain.horizontalAdvance(chip) + 14;
        const QRect chipRect(x, chipTop, width, lineHeight + 4);
        painter->setPen(Qt::NoPen);
        painter->setBrush(warning ? kAmberBackground : palette.surfaceMuted);
        painter->drawRoundedRect(chipRect, 8, 8);
        painter->setPen(warning ? kAmberText : palette.textMuted);
        painter->drawText(chipRect, Qt::AlignCenter, chip);
        x += width + 6;
    }
    // Balances save() so pen, brush and font changes do not carry over to the next item painted.
    painter->restore();
}

ReportHistoryDialog::ReportHistoryDialog(QList<FiscalReport::SavedFiscalReport> reports, QWidget* parent)
    : QDialog(parent) {
    setModal(true);
    setWindowTitle(QStringLiteral("Historico de relatorios"));
    // Read before the list is moved into the model.
    const int count = static_cast<int>(reports.size());
    m_model = new ReportHistoryModel(std::move(reports), this);

    auto* titleRow = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Historico de relatorios"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    m_count = new QLabel(QStringLiteral("%1 salvo(s)").arg(count), this);
    titleRow->addWidget(iconLabel(MaterialIcon::History, this));
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    titleRow->addWidget(m_count);

    m_list = new QListView(this);
    m_list->setModel(m_model);
    // The delegate is parented to the list and goes away with it.
    m_list->setItemDelegate(new ReportHistoryTileDelegate(m_list));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setUniformItemSizes(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);

    auto* details = new QWidget(this);
    // The details column keeps 310 px; the list takes the remaining width through its stretch
    // factor of 1.
    details->setFixedWidth(310);
    auto* detailsLayout = new QVBoxLayout(details);
    detailsLayout->setContentsMargins(0, 0, 0, 0);
    auto* selected = new QLabel(QStringLiteral("Selecionado"), details);
    selected->setFont(bold);
    detailsLayout->addWidget(selected);
    m_createdAt = detailLine(detailsLayout, MaterialIcon::Schedule, QStringLiteral("Gerado em"), details);
    m_documents = detailLine(detailsLayout, MaterialIcon::ReceiptLong, QStringLiteral("Documentos"), details);
    m_items = detailLine(detailsLayout, MaterialIcon::FormatListBulleted, QStringLiteral("Itens"), details);
    m_total = detailLine(detailsLayout, MaterialIcon::AttachMoney, QStringLiteral("Total"), details);
    auto* fileBox = new QFrame(details);
    fileBox->setFrameShape(QFrame::StyledPanel);
    auto* fileLayout = new QVBoxLayout(fileBox);
    auto* fileTitle = new QHBoxLayout;
    fileTitle->addWidget(iconLabel(MaterialIcon::PictureAsPdf, fileBox));
    fileTitle->addWidget(new QLabel(QStringLiteral("Arquivo PDF"), fileBox), 1);
    fileLayout->addLayout(fileTitle);
    // A file name has no blanks to break at: broken anywhere, in at most three lines.
    m_filename = new WrappedTextLabel(3, fileBox);
    m_filename->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fileLayout->addWidget(m_filename);
    detailsLayout->addWidget(fileBox);
    m_warningCount = detailLine(detailsLayout, MaterialIcon::WarningAmber, QStringLiteral("Avisos"), details);

    m_warningsPanel = new QWidget(details);
    auto* warningsLayout = new QVBoxLayout(m_warningsPanel);
    warningsLayout->setContentsMargins(0, 0, 0, 0);
    auto* warningsTitle = new QHBoxLayout;
    warningsTitle->addWidget(iconLabel(MaterialIcon::WarningAmber, m_warningsPanel));
    warningsTitle->addWidget(new QLabel(QStringLiteral("Detalhes dos avisos"), m_warningsPanel), 1);
    warningsLayout->addLayout(warningsTitle);
    m_warnings = new QListWidget(m_warningsPanel);
    m_warnings->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_warnings->setWordWrap(true);
    // The note and the warning list share the panel; showDetails shows exactly one of them.
    m_warningsNote = new QLabel(kOldHistoryNote, m_warningsPanel);
    m_warningsNote->setWordWrap(true);
    warningsLayout->addWidget(m_warnings, 1);
    warningsLayout->addWidget(m_warningsNote);
    detailsLayout->addWidget(m_warningsPanel, 1);
    m_filters = new QLabel(details);
    m_filters->setWordWrap(true);
    // Caps the filters text at five lines (plus 4 px).
    m_filters->setMaximumHeight(m_filters->fontMetrics().lineSpacing() * 5 + 4);
    detailsLayout->addWidget(m_filters);
    detailsLayout->addStretch(0);

    auto* content = new QHBoxLayout;
    content->addWidget(m_list, 1);
    content->addSpacing(14);
    content->addWidget(details);

    m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    m_open = new QPushButton(MaterialIcons::icon(MaterialIcon::PictureAsPdf), QStringLiteral("Abrir"), this);
    // Open is the default button and Cancel is kept from becoming one, so Enter answers with Open.
    m_open->setDefault(true);
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_open, &QPushButton::clicked, this, &QDialog::accept);
    // The clicked row is made current before accepting, so choice() returns that row.
    connect(m_list, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
        select(index.row());
        accept();
    });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_open);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(titleRow);
    layout->addLayout(content, 1);
    layout->addLayout(buttons);

    // Default 1080×590, shrunk for a smaller parent window: a 1000×700 window gives 904×550, and
    // the size never falls below 400×300.
    QSize size(1080, 590);
    if (const QWidget* window = parent ? parent->window() : nullptr) {
        if (window->width() < 1180)
            size.setWidth(qMax(400, window->width() - 96));
        if (window->height() < 760)
            size.setHeight(qMax(300, window->height() - 150));
    }
    resize(size);

    // Keeps the details in step with keyboard and mouse moves in the list.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { showDetails(); });
    // On an empty list select returns at once, so no row is current and the details stay blank.
    select(0);
    m_open->setFocus();
}

int ReportHistoryDialog::selectedIndex() const {
    const QModelIndex current = m_list->currentIndex();
    // Falls back to row 0 when nothing is current; choice() checks for an empty model before
    // relying on it.
    return current.isValid() ? current.row() : 0;
}

void ReportHistoryDialog::select(int index) {
    if (m_model->rowCount() == 0)
        return;
    // Clamping keeps Up at the first row and Down at the last in place: with 3 rows, Down from row
    // 2 asks for 3 and stays at 2.
    index = std::clamp(index, 0, m_model->rowCount() - 1);
    m_list->setCurrentIndex(m_model->index(index));
    // Called directly as well, so the panel refreshes even when the current index did not change.
    showDetails();
}

std::optional<int> ReportHistoryDialog::choice() const {
    // Cancelled, or accepted with no rows: no choice.
    if (result() != QDialog::Accepted || m_model->rowCount() == 0)
        return std::nullopt;
    return selectedIndex();
}

void ReportHistoryDialog::keyPressEvent(QKeyEvent* event) {
    // Arrow keys reaching the dialog move the selection one row; Enter accepts with the current
    // row; other keys keep QDialog's handling, such as Escape rejecting.
    switch (event->key()) {
        case Qt::Key_Down:
            select(selectedIndex() + 1);
            return;
        case Qt::Key_Up:
            select(selectedIndex() - 1);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            accept();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

void ReportHistoryDialog::showDetails() {
    if (m_model->rowCount() == 0)
        return;
    // Uses the row-0 fallback of selectedIndex when nothing is current.
    const FiscalReport::SavedFiscalReport& report = m_model->report(selectedIndex());
    m_createdAt->setText(report.createdAtLabel());
    m_documents->setText(QString::number(report.documentCount));
    m_items->setText(QString::number(report.itemCount));
    m_total->setText(FiscalReport::money(report.totalAmount));
    m_filename->setFullText(report.filename);
    m_warningCount->setText(QString::number(report.warningCount));
    // The panel appears for one or more counted warnings.
    m_warningsPanel->setVisible(report.warningCount >= 1);
    // Cleared first so entries of the previously shown report do not remain.
    m_warnings->clear();
    for (int i = 0; i < report.warnings.size(); ++i)
        m_warnings->addItem(QString::number(i + 1) + QStringLiteral(". ") + report.warnings.at(i));
    // A report with warnings counted but none stored, e.g. warningCount 2 and an empty list, shows
    // kOldHistoryNote in place of the list.
    m_warnings->setVisible(!report.warnings.isEmpty());
    m_warningsNote->setVisible(report.warnings.isEmpty());
    m_filters->setText(report.filtersLabel);
}
