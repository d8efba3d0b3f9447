/*
 * Implements the client search box of the workspace top bar together with a list of matching
 * companies drawn under it. The user's typing feeds the workspace state's company filter.
 * refreshOptions builds or reuses the list as a child of the window, fills it from
 * CompanyTexts::matchingCompanies and places it below the field; hideOptions hides it. While the
 * list is open, an application-wide event filter closes it on presses elsewhere. State signals run
 * syncFromState, which enables or disables the controls and refreshes an open list. Picking a
 * company writes its label into the field and selects the company in the state.
 */
#include "screens/client_workspace_screen/client_selector.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolButton>

#include "platform/text_rules.h"
#include "screens/client_workspace_screen/client_workspace_state.h"
#include "screens/client_workspace_screen/company_texts.h"
#include "theme/compact_window.h"
#include "theme/ovrin_pradelso_palette.h"
#include "widgets/material_icons.h"

namespace detail {

void ClientSearchField::mousePressEvent(QMouseEvent* event) {
    // The base press runs first so that its caret placement is then overridden by selectAll. An
    // unset callback never selects.
    QLineEdit::mousePressEvent(event);
    if (selectAllOnClick && selectAllOnClick())
        selectAll();
}

void ClientSearchField::keyPressEvent(QKeyEvent* event) {
    // Escape is accepted here and only asks for the list to close; the line edit never sees it.
    if (event->key() == Qt::Key_Escape) {
        emit escapePressed();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void ClientSearchField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    const Qt::FocusReason reason = event->reason();
    // Window activation, popups and other reasons report byUser false, so the list does not open
    // by itself.
    emit focusChanged(true, reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason ||
                                reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason);
}

void ClientSearchField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    emit focusChanged(false, false);
}

}  // namespace detail

namespace {

// The roles start above Qt::UserRole so they do not clash with Qt's own item roles.
enum Role { NameRole = Qt::UserRole + 1, SubtitleRole, SelectedRole };

// Two lines per company: the name (semi-bold) and the subtitle (small, grey); the selected
// company's tile is pink. Painted, not one widget per tile.
class CompanyOptionDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        const QFontMetrics metrics(option.font);
        // Both text lines use the item font's height plus fixed padding; the width follows the
        // view.
        return {option.rect.width(), 2 * metrics.height() + 17};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Pen and font changes are wrapped in save and restore so they do not carry over into
        // other items.
        painter->save();
        // The light theme's tints; the gray theme paints the list from its own palette.
        const OvrinPradelsoPalette palette = OvrinPradelsoPalette::of(option.widget);
        const bool dark = isDark(palette);
        const bool selected = index.data(SelectedRole).toBool();
        painter->fillRect(option.rect, dark ? (selected ? palette.accentSoft : palette.surface)
                                            : (selected ? QColor(0xFFE4E6) : QColor(Qt::white)));
        painter->setPen(dark ? palette.border : QColor(0xEAECF0));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        const QRect area = option.rect.adjusted(12, 6, -12, -6);
        QFont nameFont = option.font;
        nameFont.setWeight(QFont::DemiBold);
        QFont smallFont = option.font;
        // The subtitle is 2 px smaller than a pixel-sized font and never below 9 px: 14 gives 12,
        // and 10 gives 9. A point-sized font (pixelSize not positive) gets 11 px.
        smallFont.setPixelSize(std::max(9, option.font.pixelSize() > 0 ? option.font.pixelSize() - 2 : 11));
        const QFontMetrics nameMetrics(nameFont);
        const QFontMetrics smallMetrics(smallFont);
        painter->setFont(nameFont);
        painter->setPen(dark ? palette.text : QColor(0x1D2939));
        QString name = index.data(NameRole).toString();
        if (name.isEmpty())
            name = QStringLiteral("Cliente sem nome");
        // The name is elided at the right to the tile's inner width, 12 px in from each side.
        painter->drawText(QRect(area.left(), area.top(), area.width(), nameMetrics.height()), Qt::AlignLeft,
                          nameMetrics.elidedText(name, Qt::ElideRight, area.width()));
        painter->setFont(smallFont);
        painter->setPen(dark ? palette.textMuted : QColor(0x667085));
        painter->drawText(
            QRect(area.left(), area.top() + nameMetrics.height() + 2, area.width(), smallMetrics.height()),
            Qt::AlignLeft,
            smallMetrics.elidedText(index.data(SubtitleRole).toString(), Qt::ElideRight, area.width()));
        painter->restore();
    }
};

}  // namespace

ClientSelector::ClientSelector(ClientWorkspaceState& state, QWidget* parent)
    : QWidget(parent), m_state(state) {
    auto* caption = new QLabel(QStringLiteral("Cliente"), this);
    m_field = new detail::ClientSearchField(this);
    m_field->setClearButtonEnabled(false);
    m_field->addAction(MaterialIcons::icon(MaterialIcon::Search), QLineEdit::LeadingPosition);
    // Select-all happens only while the field shows exactly the selected company's label. A
    // half-typed search keeps the caret where the user clicked.
    m_field->selectAllOnClick = [this] {
        const auto& selected = m_state.selectedCompany();
        return isEnabled() && selected && m_field->text() == CompanyTexts::comboLabel(*selected);
    };
    m_clear = new QToolButton(this);
    m_clear->setIcon(MaterialIcons::icon(MaterialIcon::Close));
    m_clear->setToolTip(QStringLiteral("Limpar busca"));
    m_clear->setAutoRaise(true);
    m_openAll = new QToolButton(this);
    m_openAll->setArrowType(Qt::DownArrow);
    m_openAll->setToolTip(QStringLiteral("Abrir clientes"));
    m_openAll->setAutoRaise(true);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(caption);
    layout->addWidget(m_field, 1);
    layout->addWidget(m_clear);
    layout->addWidget(m_openAll);

    // textEdited fires only for user edits, so text written by the code (searchTextShown, pick)
    // does not re-filter. textChanged covers both, so the clear button follows every change.
    connect(m_field, &QLineEdit::textEdited, this, &ClientSelector::onTextEdited);
    connect(m_field, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_clear->setVisible(!text.isEmpty()); });
    connect(m_field, &QLineEdit::returnPressed, this, &ClientSelector::onReturnPressed);
    // The field also gets the focus back when the window is activated (after a dialog, at
    // start): the list then stays closed until the user comes to the field.
    connect(m_field, &detail::ClientSearchField::focusChanged, this, [this](bool focused, bool byUser) {
        if (focused && byUser) {
            refreshOptions();
        } else if (!focused) {
            hideOptions();
        }
    });
    connect(m_field, &detail::ClientSearchField::escapePressed, this, &ClientSelector::hideOptions);
    // Clearing empties both the field and the state's filter, then reopens the full list with the
    // focus on the field.
    connect(m_clear, &QToolButton::clicked, this, [this] {
        m_field->clear();
        m_state.setCompanyFilter(QString());
        m_field->setFocus();
        refreshOptions();
    });
    connect(m_openAll, &QToolButton::clicked, this, &ClientSelector::openAllCompanies);

    connect(&m_state, &ClientWorkspaceState::searchTextShown, this, [this](const QString& text) {
        m_field->setText(text);
        m_field->setCursorPosition(static_cast<int>(text.size()));
    });
    connect(&m_state, &ClientWorkspaceState::selectionChanged, this, &ClientSelector::syncFromState);
    connect(&m_state, &ClientWorkspaceState::companiesChanged, this, &ClientSelector::syncFromState);
    connect(&m_state, &ClientWorkspaceState::refreshingChanged, this, &ClientSelector::syncFromState);
    // Initial text comes from the state before the first sync, so the clear button and placeholder
    // start consistent.
    m_field->setText(m_state.searchText());
    m_clear->setVisible(!m_field->text().isEmpty());
    syncFromState();
}

ClientSelector::~ClientSelector() {
    // The list is a child of the window, not of this widget, so it is deleted here. When the
    // window already destroyed it, QPointer yields null and the delete does nothing.
    delete m_options.data();
}

void ClientSelector::setCompact(bool compact) {
    QFont f = m_field->font();
    f.setPixelSize(compact ? 13 : 14);
    m_field->setFont(f);
}

bool ClientSelector::optionsVisible() const {
    return m_options && m_options->isVisible();
}

void ClientSelector::syncFromState() {
    // All three controls are disabled while the companies refresh, and any open list closes.
    const bool enabled = !m_state.refreshingCompanies();
    m_field->setEnabled(enabled);
    m_clear->setEnabled(enabled);
    m_openAll->setEnabled(enabled);
    const auto& selected = m_state.selectedCompany();
    m_field->setPlaceholderText(selected ? CompanyTexts::comboLabel(*selected)
                                         : QStringLiteral("Digite nome, CPF/CNPJ, cidade ou UF"));
    if (!enabled) {
        hideOptions();
    } else if (optionsVisible()) {
        refreshOptions();
    }
}

void ClientSelector::onTextEdited(const QString& text) {
    m_state.setCompanyFilter(text);
    refreshOptions();
}

void ClientSelector::onReturnPressed() {
    // Enter selects the first company, in the state's order, that matches the trimmed lower-case
    // text. An empty text or no match does nothing.
    const QString filter = trimText(m_field->text()).toLower();
    if (filter.isEmpty())
        return;
    for (const PradelsoCompany& company : m_state.companies()) {
        if (CompanyTexts::matchesFilter(company, filter)) {
            hideOptions();
            m_state.selectCompany(company);
            return;
        }
    }
}

void ClientSelector::pick(PradelsoCompany company) {
    hideOptions();
    // The label goes into the field and the filter before the selection changes, so both already
    // agree with the choice when the state's signals arrive.
    const QString label = CompanyTexts::comboLabel(company);
    m_field->setText(label);
    m_field->setCursorPosition(static_cast<int>(label.size()));
    m_state.setCompanyFilter(label);
    m_state.selectCompany(company);
}

void ClientSelector::openAllCompanies() {
    // The focus comes first because refreshOptions hides the list when the field lacks the focus.
    m_field->setFocus();
    m_field->clear();
    m_state.setCompanyFilter(QString());
    refreshOptions();
}

void ClientSelector::hideOptions() {
    if (m_options)
        m_options->hide();
    // The application-wide filter exists only while the list is shown.
    qApp->removeEventFilter(this);
}

bool ClientSelector::eventFilter(QObject* watched, QEvent* event) {
    // A real window gets the press first (a QWindow) and hands it to the widget under the
    // pointer next: only that widget's press says where the user clicked.
    if (event->type() == QEvent::MouseButtonPress && optionsVisible() && watched->isWidgetType()) {
        auto* target = static_cast<QWidget*>(watched);
        const bool inside = target == m_options || m_options->isAncestorOf(target) || target == m_field ||
                            target == m_openAll || target == m_clear;
        if (!inside)
            hideOptions();
    }
    return QWidget::eventFilter(watched, event);
}

void ClientSelector::refreshOptions() {
    // The list only opens for a focused field in an enabled selector; otherwise it is hidden.
    if (!m_field->hasFocus() || !isEnabled() || !m_field->isEnabled()) {
        hideOptions();
        return;
    }
    // At most kMaxOptions (80) companies are offered.
    m_offered = CompanyTexts::matchingCompanies(m_state.companies(), m_field->text(), kMaxOptions);
    if (m_offered.isEmpty()) {
        hideOptions();
        return;
    }
    QWidget* host = window();
    // The list is rebuilt on first use or when the selector now sits in another window, so it is
    // always a child of the current window.
    if (!m_options || m_options->parentWidget() != host) {
        delete m_options.data();
        // A child of the window rather than a popup window, so the field keeps the focus.
        m_options = new QListWidget(host);
        m_options->setObjectName(QStringLiteral("clientOptions"));
        // Without focus, clicks on the list leave the focus in the field; a focus-out would close
        // the list.
        m_options->setFocusPolicy(Qt::NoFocus);
        m_options->setSelectionMode(QAbstractItemView::NoSelection);
        m_options->setItemDelegate(new CompanyOptionDelegate(m_options));
        m_options->setFrameShape(QFrame::StyledPanel);
        m_options->setUniformItemSizes(true);
        m_options->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        connect(m_options, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
            // Rows map straight into m_offered, which is refilled together with the items, so the
            // indices line up.
            const int row = m_options->row(item);
            if (row >= 0 && row < m_offered.size())
                pick(m_offered.at(row));
        });
    }
    const auto& selected = m_state.selectedCompany();
    m_options->clear();
    for (const PradelsoCompany& company : std::as_const(m_offered)) {
        auto* item = new QListWidgetItem(m_options);
        item->setData(NameRole, company.name);
        item->setData(SubtitleRole, CompanyTexts::subtitle(company));
        // The selected mark compares ids, so an updated copy of the selected company is still
        // marked.
        item->setData(SelectedRole, selected && selected->id == company.id);
    }
    const int windowWidth = host->width();
    // The list is 560 px wide in windows at least kCompactWindowWidth wide and 420 px otherwise,
    // cut to the window width minus 36 and never below 120. Example: a compact 400 px window gives
    // 364; a 140 px window gives 120.
    const int width =
        std::max(120, std::min(windowWidth >= ThemeStyle::kCompactWindowWidth ? 560 : 420, windowWidth - 36));
    const int rowHeight = m_options->sizeHintForRow(0);
    // The list is tall enough for every row plus the frame, capped at 320 px, beyond which it
    // scrolls. Example: three 50 px rows with a 1 px frame give 152.
    const int height =
        std::min(320, rowHeight * static_cast<int>(m_offered.size()) + 2 * m_options->frameWidth());
    // The field's bottom-left corner is mapped into window coordinates and the list is placed 2 px
    // below it.
    const QPoint below = m_field->mapTo(host, QPoint(0, m_field->height()));
    m_options->setGeometry(below.x(), below.y() + 2, width, height);
    m_options->show();
    // The list is raised so it draws above the window's other children.
    m_options->raise();
    qApp->installEventFilter(this);
}
