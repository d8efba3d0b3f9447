/*
 * Shows saved XML failures in a modal dialog. On the left is a four-column read-only table over
 * XmlAnalysisIssuesModel; on the right is the selected row's detail. Selecting a row calls select,
 * which clamps the row, keeps the table's selection in step and fills the detail labels through
 * showDetail. The viewport's resize events, caught by the dialog's event filter, call fitColumns
 * to split the width among the fixed columns. showXmlAnalysisIssuesDialog creates the dialog,
 * waits for it to close and deletes it.
 */
#include "xml_analysis_issues/xml_analysis_issues_dialog.h"

#include <QEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/text_rules.h"
#include "theme/ovrin_pradelso_palette.h"
#include "theme/theme_style.h"
#include "widgets/dialog_await.h"
#include "widgets/material_icons.h"

namespace {

constexpr int kColumns = 4;

// Shared by the Doc. column and the detail heading, so both read the same.
QString documentText(const XmlAnalysisIssue& issue) {
    return issue.model + QLatin1Char(' ') + issue.documentLabel;
}

// The document and the key are cut in their middle: their ends (the number, the key's last
// digits) tell the rows apart, and a cut at the end hid them behind "NFC-e 1/12…".
class MiddleCutDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // Only the Doc. and Chave/UID columns cut in the middle. Origin and date keep the view's
        // right-hand cut.
        if (index.column() >= 2)
            option->textElideMode = Qt::ElideMiddle;
    }
};

// The grid, telling the width a column's cells need (their delegate's, over every row).
class IssueTable : public QTableView {
public:
    using QTableView::QTableView;
    int neededWidth(int column) const {
        // The wider of the cells' widest hint and the header text's hint, so the title is never
        // cut either.
        return std::max(sizeHintForColumn(column), horizontalHeader()->sectionSizeHint(column));
    }
};

QLabel* selectableLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    // Lets the user select and copy an error or key from the detail pane.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    return label;
}

}  // namespace

XmlAnalysisIssuesModel::XmlAnalysisIssuesModel(QList<XmlAnalysisIssue> issues, QObject* parent)
    : QAbstractTableModel(parent), m_issues(std::move(issues)) {}

int XmlAnalysisIssuesModel::rowCount(const QModelIndex& parent) const {
    // A flat table: valid parents, which only a tree would use, have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_issues.size());
}

int XmlAnalysisIssuesModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant XmlAnalysisIssuesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_issues.size())
        return {};
    // The tooltip role returns the same text as the display role, so hovering over a cut cell
    // shows the whole value.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    const XmlAnalysisIssue& issue = m_issues.at(index.row());
    switch (index.column()) {
        case 0:
            return sourceLabel(issue.source);
        case 1:
            return shortDate(issue.issueDate);
        case 2:
            return documentText(issue);
        case 3:
            // A document without an access key is told apart by its uid instead.
            return issue.accessKey.isEmpty() ? issue.documentUid : issue.accessKey;
        default:
            return {};
    }
}

QVariant XmlAnalysisIssuesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // Fixed titles for the four columns; any other section number gets none.
    static const QStringList headers{QStringLiteral("Origem"), QStringLiteral("Data"), QStringLiteral("Doc."),
                                     QStringLiteral("Chave/UID")};
    return section >= 0 && section < headers.size() ? QVariant(headers.at(section)) : QVariant();
}

QString XmlAnalysisIssuesModel::sourceLabel(const QString& source) {
    // "legacy" and "sistema_antigo" share one label. Any unknown source is shown as stored.
    if (source == QLatin1String("legacy") || source == QLatin1String("sistema_antigo"))
        return QStringLiteral("Sistema antigo");
    if (source == QLatin1String("ovrin"))
        return QStringLiteral("Ovrin");
    return source;
}

QString XmlAnalysisIssuesModel::shortDate(const QString& text) {
    // Texts of nine characters or fewer cannot hold a full YYYY-MM-DD date and are shown
    // unchanged.
    if (text.size() <= 9)
        return text;
    // Only the first ten characters count, so a time after the date is dropped. YYYY-MM-DD becomes
    // DD/MM/YYYY, and anything that does not split into three parts stays as it was.
    const QStringList parts = text.left(10).split(QLatin1Char('-'));
    if (parts.size() != 3)
        return text;
    return parts.at(2) + QLatin1Char('/') + parts.at(1) + QLatin1Char('/') + parts.at(0);
}

XmlAnalysisIssuesDialog::XmlAnalysisIssuesDialog(QList<XmlAnalysisIssue> issues, QWidget* parent)
    : QDialog(parent) {
    // Counted before the list is moved into the model, for the title.
    const int count = static_cast<int>(issues.size());
    setModal(true);
    setWindowTitle(QStringLiteral("XML com problema (%1)").arg(count));
    m_model = new XmlAnalysisIssuesModel(std::move(issues), this);

    auto* root = new QVBoxLayout(this);
    auto* title = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(MaterialIcons::icon(MaterialIcon::Warning, QColor::fromRgba(kBrandRed)).pixmap(24, 24));
    // Reads the title just set, so the heading also shows the count.
    auto* titleText = new QLabel(windowTitle(), this);
    QFont bold = titleText->font();
    bold.setBold(true);
    titleText->setFont(bold);
    // The style sheet keeps the weight when an application style sheet would reset the font.
    titleText->setStyleSheet(QStringLiteral("font-weight: bold;"));
    title->addWidget(icon);
    title->addWidget(titleText, 1);
    root->addLayout(title);

    auto* content = new QHBoxLayout;
    content->setSpacing(10);
    m_table = new IssueTable(this);
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setAlternatingRowColors(true);
    m_table->setTextElideMode(Qt::ElideRight);
    m_table->setItemDelegate(new MiddleCutDelegate(m_table));
    // The columns always share the view's width: nothing to scroll sideways.
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->verticalHeader()->hide();
    // Fixed sections leave every width to fitColumns; the user cannot drag them.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->horizontalHeader()->setStretchLastSection(false);
    // The short columns fit the texts of every row, not only of the rows in sight.
    m_table->horizontalHeader()->setResizeContentsPrecision(-1);
    // With -1, the header's and the view's size hints take every row into account, not only a
    // sample.
    m_table->verticalHeader()->setResizeContentsPrecision(-1);
    // Resizes of the viewport, not of the table, carry the width left beside a vertical scroll
    // bar.
    m_table->viewport()->installEventFilter(this);
    m_table->setWordWrap(false);
    // The table and the detail split the row 3 to 2 as the dialog grows.
    content->addWidget(m_table, 3);

    auto* detail = new QWidget(this);
    auto* detailLayout = new QVBoxLayout(detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    m_heading = selectableLabel(detail);
    m_heading->setFont(bold);
    m_heading->setStyleSheet(QStringLiteral("font-weight: bold;"));
    detailLayout->addWidget(m_heading);
    auto* lines = new QGridLayout;
    // Keeps the field names in one column even when a value wraps to several lines.
    lines->setColumnMinimumWidth(0, 86);
    auto addLine = [&](int row, const QString& label) {
        // Top alignment keeps each name beside the first line of a wrapped value.
        lines->addWidget(new QLabel(label, detail), row, 0, Qt::AlignTop);
        QLabel* value = selectableLabel(detail);
        lines->addWidget(value, row, 1);
        return value;
    };
    m_origin = addLine(0, QStringLiteral("Origem"));
    m_company = addLine(1, QStringLiteral("Empresa"));
    m_key = addLine(2, QStringLiteral("Chave"));
    m_normalization = addLine(3, QStringLiteral("Normalizacao"));
    lines->setColumnStretch(1, 1);
    detailLayout->addLayout(lines);
    auto* errorHeading = new QLabel(QStringLiteral("Erro"), detail);
    errorHeading->setFont(bold);
    errorHeading->setStyleSheet(QStringLiteral("font-weight: bold;"));
    detailLayout->addWidget(errorHeading);
    m_error = selectableLabel(detail);
    detailLayout->addWidget(m_error);
    m_snippetHeading = new QLabel(QStringLiteral("Inicio do XML recebido"), detail);
    m_snippetHeading->setFont(bold);
    m_snippetHeading->setStyleSheet(QStringLiteral("font-weight: bold;"));
    detailLayout->addWidget(m_snippetHeading);
    m_snippet = new QPlainTextEdit(detail);
    m_snippet->setReadOnly(true);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setFamily(ThemeStyle::fixedPitchFamily());
    m_snippet->setFont(fixed);
    // The application's style sheet sets fonts too; this one must stay fixed-width.
    m_snippet->setStyleSheet(QStringLiteral("font-family: \"%1\";").arg(fixed.family()));
    detailLayout->addWidget(m_snippet, 1);
    // A zero stretch after the snippet box, which stretches by 1, lets the box take the extra
    // height.
    detailLayout->addStretch(0);
    content->addWidget(detail, 2);
    root->addLayout(content, 1);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    ok->setFocusPolicy(Qt::StrongFocus);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    root->addLayout(buttons);

    // 980 x 560 when the window allows, else a share of it.
    const QWidget* window = parent ? parent->window() : nullptr;
    // Sized from the parent's window, or else the primary screen, or else a fixed 1280 x 800.
    const QSize area = window ? window->size()
                              : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size()
                                                                  : QSize(1280, 800));
    // Example: an area 800 x 600 wide gives 752 x 492, and the dialog is resized to 776 x 582.
    const int width = area.width() >= 940 ? 980 : static_cast<int>(area.width() * 0.94);
    const int height = area.height() >= 680 ? 560 : static_cast<int>(area.height() * 0.82);
    resize(width + 24, height + 90);

    // Clicks and arrow keys move the current row, and the detail follows.
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    select(current.row());
            });
    // Shows the first issue when there is one. With an empty list, select does nothing visible.
    select(0);
    // Focus on OK lets Enter close the dialog at once.
    ok->setFocus();
}

bool XmlAnalysisIssuesDialog::eventFilter(QObject* watched, QEvent* event) {
    // Refits on every width change, since the shares depend on the viewport's width.
    if (watched == m_table->viewport() && event->type() == QEvent::Resize)
        fitColumns();
    return QDialog::eventFilter(watched, event);
}

void XmlAnalysisIssuesDialog::fitColumns() {
    // 1:1:1:3, except that a short column is never narrower than its longest text while the
    // key has room to give: a document cut to "NFC-...4508" hid its number beside a key
    // column wider than the key. The key, cut in its middle, takes what is left, and at
    // least its own share less half of it.
    static constexpr int kShares[] = {1, 1, 1, 3};
    QHeaderView* header = m_table->horizontalHeader();
    const int width = m_table->viewport()->width();
    // Six units: one each for the three short columns and three for the key.
    const int unit = width / 6;
    int shares[3] = {};
    int wanted[3] = {};
    int extra = 0;
    for (int column = 0; column < 3; ++column) {
        shares[column] = unit * kShares[column];
        // The static cast reaches neededWidth, which only IssueTable has.
        const int needed = static_cast<const IssueTable*>(m_table)->neededWidth(column);
        // The width a short column lacks to show its longest text; zero when its share is enough.
        wanted[column] = std::max(0, needed - shares[column]);
        extra += wanted[column];
    }
    // The key gives up at most half of its three units. Example: width 600 gives a unit of 100, so
    // the spare is 150.
    const int spare = unit * kShares[3] / 2;
    int given = 0;
    for (int column = 0; column < 3; ++column) {
        // When the lacks fit the spare, each column gets all it lacks. Otherwise each gets the
        // same fraction of the spare: lacks of 200 and 100 against 150 become 100 and 50. The
        // 64-bit product cannot overflow.
        const int grown =
            extra <= spare ? wanted[column] : static_cast<int>(qint64(wanted[column]) * spare / extra);
        header->resizeSection(column, shares[column] + grown);
        given += shares[column] + grown;
    }
    // The key takes the rest. It gets at least half of its share, more when rounding down leaves
    // pixels over, and never less than zero.
    header->resizeSection(3, std::max(0, width - given));
}

void XmlAnalysisIssuesDialog::select(int index) {
    const int last = m_model->rowCount() - 1;
    // An empty model makes last −1. The index is then clamped to 0 and nothing is selected.
    m_selected = std::clamp(index, 0, std::max(0, last));
    // selectRow emits currentRowChanged, which calls select again with the row now current; this
    // check ends that round trip.
    if (last >= 0 && m_table->currentIndex().row() != m_selected)
        m_table->selectRow(m_selected);
    showDetail();
}

void XmlAnalysisIssuesDialog::showDetail() {
    // No issues means no row to show: the detail keeps its empty labels.
    if (m_model->rowCount() == 0)
        return;
    const XmlAnalysisIssue& issue = m_model->issue(m_selected);
    m_heading->setText(documentText(issue));
    m_origin->setText(XmlAnalysisIssuesModel::sourceLabel(issue.source));
    m_company->setText(issue.companyName);
    m_key->setText(orDash(issue.accessKey));
    m_normalization->setText(issue.normalizedAttempt ? QStringLiteral("Tentada antes de gravar")
                                                     : QStringLiteral("Nao aplicada"));
    m_error->setText(issue.errorMessage);
    const bool hasSnippet = !issue.rawSnippet.isEmpty();
    // The heading and box only show when text arrived. The text is still replaced, so an old
    // snippet does not stay behind hidden.
    m_snippetHeading->setVisible(hasSnippet);
    m_snippet->setVisible(hasSnippet);
    m_snippet->setPlainText(issue.rawSnippet);
}

QCoro::Task<void> showXmlAnalysisIssuesDialog(QWidget* parent, QList<XmlAnalysisIssue> issues) {
    QPointer<XmlAnalysisIssuesDialog> dialog = new XmlAnalysisIssuesDialog(std::move(issues), parent);
    co_await awaitDialog(dialog.data());
    // The dialog may already be gone while awaiting, for instance when its parent is destroyed;
    // QPointer then holds null.
    if (dialog)
        dialog->deleteLater();
}
