/*
 * Builds the modal suggestions board and acts as the UI side of its state object. Widget signals
 * start state flows through startOwnedFlow. The state's changed signal drives refresh(), and the
 * state calls back into showError, confirmCommentRemoval, editSuggestion and showPublished for the
 * dialogs it needs. An event filter on the parent's window re-runs applyGeometry on each resize,
 * which sizes and centres the board and switches the body between side-by-side and stacked. The
 * first load starts on the first show, and both done() and the destructor close the state.
 */
#include "screens/suggestions_screen/suggestions_board_dialog.h"

#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>

#include "platform/owned_flow.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "screens/suggestions_screen/suggestion_board_texts.h"
#include "screens/suggestions_screen/suggestion_board_widgets.h"
#include "screens/suggestions_screen/suggestion_detail_panel.h"
#include "screens/suggestions_screen/suggestion_editor_dialog.h"
#include "screens/suggestions_screen/suggestion_image_loader.h"
#include "screens/suggestions_screen/suggestion_list_view.h"
#include "screens/suggestions_screen/suggestions_board_layout.h"
#include "theme/theme_style.h"
#include "widgets/app_message_dialog/app_message.h"
#include "widgets/dialog_await.h"
#include "widgets/dialog_enter_key.h"
#include "widgets/flow_layout.h"

namespace {

// The header's lightbulb: a soft red disc in the light theme, a warm glow in the dark one.
class BulbBadge : public QWidget {
public:
    // The size is fixed at 31 x 31 so the disc, centred at 15.5 with radius 15.5, fills the widget
    // exactly.
    explicit BulbBadge(QWidget* parent) : QWidget(parent) { setFixedSize(31, 31); }

protected:
    void paintEvent(QPaintEvent*) override {
        // The palette is read on every paint, so the theme in force at each repaint decides the
        // colours.
        const bool dark = isDarkPalette(OvrinPradelsoPalette::of(this));
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        if (dark) {
            // The glow fades from partly opaque at the centre to fully transparent at the rim.
            QRadialGradient glow(QPointF(15.5, 15.5), 15.5);
            glow.setColorAt(0, QColor(255, 214, 102, 150));
            glow.setColorAt(1, QColor(255, 214, 102, 0));
            p.setBrush(glow);
        } else {
            p.setBrush(QColor(0xFFE4E6));
        }
        p.drawEllipse(rect());
        const QColor bulb = dark ? QColor(0xFFD666) : QColor(0xC5161D);
        // The 21-pixel icon at offset 5 leaves 5 pixels on each side of the 31-pixel badge, so it
        // sits centred.
        p.drawPixmap(QPoint(5, 5), suggestionIconPixmap(SuggestionIcon::Bulb, bulb, 21, devicePixelRatioF()));
    }
};

// What the editor ended with: its request when it was accepted.
std::optional<SuggestionCreateRequest> acceptedRequest(const SuggestionEditorDialog& editor) {
    // A rejected or closed editor yields no request, however its fields were filled.
    return editor.result() == QDialog::Accepted ? editor.request() : std::nullopt;
}

}  // namespace

QCoro::Task<void> showPradelsoSuggestionsDialog(QWidget* parent, PradelsoApiClient& client, PradelsoUser user,
                                                std::optional<PradelsoCompany> company,
                                                std::optional<AccountingIdentity> identity) {
    auto* dialog =
        new SuggestionsBoardDialog(client, std::move(user), std::move(company), std::move(identity), parent);
    // Completes when runDialog reports the board finished. The int result itself is not used here.
    co_await runDialog<int>(dialog, &QDialog::result);
}

// m_company is declared before m_state, so it copies `company` before the state's initializer
// moves it away. The state receives *this as its UI, and its constructor only stores that
// reference.
SuggestionsBoardDialog::SuggestionsBoardDialog(PradelsoApiClient& client, PradelsoUser user,
                                               std::optional<PradelsoCompany> company,
                                               std::optional<AccountingIdentity> identity, QWidget* parent)
    : QDialog(parent),
      m_user(std::move(user)),
      m_company(company),
      m_identity(std::move(identity)),
      m_images(new SuggestionImageLoader(client, this)),
      m_state(new SuggestionsBoardState(client, std::move(company), *this, this)) {
    setObjectName(QStringLiteral("suggestionsBoard"));
    setWindowTitle(QStringLiteral("Sugestoes de melhoria"));
    setModal(true);
    // The icons below are tinted once from the parent's palette. Unlike the setThemedStyleSheet
    // rules, nothing here rebuilds them on a theme change.
    const OvrinPradelsoPalette palette = OvrinPradelsoPalette::of(parent);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Header.
    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("boardHeader"));
    ThemeStyle::setThemedStyleSheet(header, [](const OvrinPradelsoPalette& p) {
        return QStringLiteral(
                   "QFrame#boardHeader { background: %1; border: none; border-bottom: 1px solid %2; }")
            .arg(p.surface.name(), p.border.name());
    });
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(18, 12, 18, 12);
    headerRow->setSpacing(10);
    headerRow->addWidget(new BulbBadge(header));
    QLabel* title = plainLabel(QStringLiteral("Sugestoes de melhoria"), 20, header, true);
    ThemeStyle::setThemedStyleSheet(
        title, [](const OvrinPradelsoPalette& p) { return QStringLiteral("color: %1;").arg(p.text.name()); });
    headerRow->addWidget(title, 1);
    m_refresh = new QToolButton(header);
    m_refresh->setIcon(suggestionIcon(SuggestionIcon::Sync, palette.text, 18));
    m_refresh->setToolTip(QStringLiteral("Atualizar"));
    m_refresh->setAccessibleName(QStringLiteral("Atualizar"));
    ThemeStyle::setButtonVariant(m_refresh, ThemeStyle::ButtonVariant::Outlined);
    headerRow->addWidget(m_refresh);
    m_create = new QPushButton(suggestionIcon(SuggestionIcon::Plus, Qt::white, 18),
                               QStringLiteral("Inserir sugestao"), header);
    ThemeStyle::setButtonVariant(m_create, ThemeStyle::ButtonVariant::Filled);
    // Buttons in the board are not auto-default, so Enter does not press them.
    m_create->setAutoDefault(false);
    headerRow->addWidget(m_create);
    m_close = new QPushButton(QStringLiteral("Fechar"), header);
    ThemeStyle::setButtonVariant(m_close, ThemeStyle::ButtonVariant::Text);
    m_close->setAutoDefault(false);
    headerRow->addWidget(m_close);
    outer->addWidget(header);

    // Filters.
    m_filters = new QWidget(this);
    // The filters wrap onto further rows when narrow. applyGeometry later sets their margins
    // through m_filters->layout().
    auto* filters = new FlowLayout(8, 8, m_filters);
    m_search = new QLineEdit(m_filters);
    m_search->setPlaceholderText(QStringLiteral("Localizar sugestao"));
    m_search->setAccessibleName(QStringLiteral("Localizar sugestao"));
    m_search->addAction(suggestionIcon(SuggestionIcon::Search, palette.textMuted, 18),
                        QLineEdit::LeadingPosition);
    m_search->setFixedWidth(360);
    filters->addWidget(m_search);
    // The drop-down keeps its visible name beside it.
    auto* statusRow = new QWidget(m_filters);
    auto* statusLayout = new QHBoxLayout(statusRow);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(6);
    auto* statusLabel = new QLabel(QStringLiteral("Status"), statusRow);
    statusLabel->setObjectName(QStringLiteral("statusFilterLabel"));
    m_statusBox = new QComboBox(statusRow);
    // The buddy lets the label's mnemonic move focus to the drop-down.
    statusLabel->setBuddy(m_statusBox);
    m_statusBox->setAccessibleName(QStringLiteral("Status"));
    m_statusBox->setToolTip(QStringLiteral("Status"));
    for (const SuggestionStatusOption& option : suggestionStatusOptions())
        m_statusBox->addItem(option.label, option.value);
    m_statusBox->setFixedWidth(190);
    statusLayout->addWidget(statusLabel);
    statusLayout->addWidget(m_statusBox);
    filters->addWidget(statusRow);
    m_searchButton = new QPushButton(suggestionIcon(SuggestionIcon::Search, Qt::white, 18),
                                     QStringLiteral("Consultar"), m_filters);
    ThemeStyle::setButtonVariant(m_searchButton, ThemeStyle::ButtonVariant::Filled);
    m_searchButton->setAutoDefault(false);
    filters->addWidget(m_searchButton);
    outer->addWidget(m_filters);

    m_progress = new QProgressBar(this);
    // A 0..0 range draws an indeterminate bar. refresh() shows it only while the state is loading.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(2);
    outer->addWidget(m_progress);

    // Body: the list beside or above the detail panel.
    m_body = new QBoxLayout(QBoxLayout::LeftToRight);
    m_listBox = new QFrame(this);
    m_listBox->setObjectName(QStringLiteral("suggestionListBox"));
    ThemeStyle::setThemedStyleSheet(m_listBox, [](const OvrinPradelsoPalette& p) {
        return QStringLiteral(
                   "QFrame#suggestionListBox { background: %1; border: 1px solid %2;"
                   " border-radius: 8px; }")
            .arg(p.surface.name(), p.border.name());
    });
    auto* listLayout = new QVBoxLayout(m_listBox);
    listLayout->setContentsMargins(8, 8, 8, 2);
    m_listStack = new QStackedWidget(m_listBox);
    m_emptyList = plainLabel(QStringLiteral("Nenhuma sugestao encontrada."), 13, m_listStack);
    m_emptyList->setAlignment(Qt::AlignCenter);
    ThemeStyle::setThemedStyleSheet(m_emptyList, [](const OvrinPradelsoPalette& p) {
        return QStringLiteral("color: %1; background: transparent;").arg(p.textMuted.name());
    });
    m_list = new SuggestionListView(m_listStack);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    // The empty label and the list share one slot. refresh() picks which one shows.
    m_listStack->addWidget(m_emptyList);
    m_listStack->addWidget(m_list);
    listLayout->addWidget(m_listStack);
    m_panel = new SuggestionDetailPanel(*m_state, *m_images, this);
    m_body->addWidget(m_listBox);
    // Stretch 1 gives the detail panel whatever the list box's fixed width or height leaves over.
    m_body->addWidget(m_panel, 1);
    outer->addLayout(m_body, 1);

    // Footer.
    auto* footer = new QFrame(this);
    footer->setObjectName(QStringLiteral("boardFooter"));
    footer->setFixedHeight(34);
    ThemeStyle::setThemedStyleSheet(footer, [](const OvrinPradelsoPalette& p) {
        return QStringLiteral(
                   "QFrame#boardFooter { background: %1; border: none; border-top: 1px solid %2; }")
            .arg(p.surfaceMuted.name(), p.border.name());
    });
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(18, 0, 18, 0);
    m_footer = plainLabel(QString(), 12, footer);
    m_footer->setObjectName(QStringLiteral("queueCount"));
    ThemeStyle::setThemedStyleSheet(m_footer, [](const OvrinPradelsoPalette& p) {
        return QStringLiteral("color: %1;").arg(p.textMuted.name());
    });
    footerRow->addWidget(m_footer);
    outer->addWidget(footer);

    // Every button-driven flow runs as a task owned by the dialog.
    const auto run = [this](QCoro::Task<void> task) { startOwnedFlow(this, std::move(task)); };
    connect(m_refresh, &QToolButton::clicked, this, [this, run] { run(m_state->load()); });
    connect(m_create, &QPushButton::clicked, this, [this, run] { run(m_state->createSuggestion()); });
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    // Typing only records the search text. A request goes out on Enter, Consultar or the refresh
    // button.
    connect(m_search, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_state->setSearchText(text); });
    connect(m_search, &QLineEdit::returnPressed, this, [this, run] { run(m_state->load()); });
    connect(m_searchButton, &QPushButton::clicked, this, [this, run] { run(m_state->load()); });
    // activated fires only on a user's choice, so refresh() setting the index from the state does
    // not feed back into setStatus.
    connect(m_statusBox, &QComboBox::activated, this,
            [this](int index) { m_state->setStatus(m_statusBox->itemData(index).toString()); });
    connect(m_list, &SuggestionListView::opened, this, [this, run](const PradelsoSuggestion& suggestion) {
        // Not quiet: the previous detail is cleared while the tapped suggestion loads.
        run(m_state->openDetail(suggestion, false));
    });
    // Every state change repaints the whole board from the state.
    connect(m_state, &SuggestionsBoardState::changed, this, &SuggestionsBoardDialog::refresh);

    QWidget::setTabOrder(m_refresh, m_create);
    QWidget::setTabOrder(m_create, m_close);
    QWidget::setTabOrder(m_close, m_search);
    QWidget::setTabOrder(m_search, m_statusBox);
    QWidget::setTabOrder(m_statusBox, m_searchButton);
    QWidget::setTabOrder(m_searchButton, m_list);

    // Without a parent there is no window to follow, and applyGeometry falls back to a fixed area.
    if (parent)
        parent->window()->installEventFilter(this);
    // Geometry is set before the first refresh, so the body starts in the right orientation.
    applyGeometry();
    refresh();
    // Enter runs the search from its field; nothing else in the board answers it.
    keepEnterForAction(this);
}

SuggestionsBoardDialog::~SuggestionsBoardDialog() {
    // The state is closed here as well, for a board destroyed without going through done().
    m_state->close();
}

void SuggestionsBoardDialog::done(int result) {
    // The state is closed before the base class hides the dialog and reports the result.
    m_state->close();
    QDialog::done(result);
}

void SuggestionsBoardDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A board that is hidden and shown again does not reload. Only the first show starts a load.
    if (m_started)
        return;
    m_started = true;
    startOwnedFlow(this, m_state->load());
}

void SuggestionsBoardDialog::keyPressEvent(QKeyEvent* event) {
    // Enter in the search field searches; it must not press a button of the dialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The field's returnPressed has already run by the time the key reaches the dialog.
        // Accepting here without calling the base keeps QDialog's own Enter handling out.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool SuggestionsBoardDialog::eventFilter(QObject* watched, QEvent* event) {
    // Only resizes of the parent's window trigger a relayout. Every event still goes on to the
    // base filter.
    if (event->type() == QEvent::Resize && parentWidget() && watched == parentWidget()->window())
        applyGeometry();
    return QDialog::eventFilter(watched, event);
}

void SuggestionsBoardDialog::applyGeometry() {
    const QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    // The fallback 1366 x 768 area gives a 1220 x 691 board, laid out side by side.
    const QSize area = window ? window->size() : QSize(1366, 768);
    const SuggestionsBoardGeometry geometry = suggestionsBoardGeometry(area);
    resize(geometry.dialog);
    if (window) {
        // The board's centre is placed on the window's centre in global coordinates. For a 1220 x
        // 691 board, this means moving 610 left and 345 up from that point.
        const QPoint centre = window->mapToGlobal(window->rect().center());
        move(centre - QPoint(geometry.dialog.width() / 2, geometry.dialog.height() / 2));
    }
    // These side margins match the geometry's own margin values.
    const int side = geometry.compact ? 10 : 18;
    m_filters->layout()->setContentsMargins(side, 10, side, 10);
    m_sideBySide = geometry.sideBySide;
    m_body->setContentsMargins(side, geometry.compact ? 8 : 12, side, geometry.compact ? 8 : 12);
    if (geometry.sideBySide) {
        m_body->setDirection(QBoxLayout::LeftToRight);
        m_body->setSpacing(12);
        // Clearing the height limits undoes a setFixedHeight left over from the stacked layout.
        // The stacked branch likewise clears the width limits left by setFixedWidth.
        m_listBox->setMinimumHeight(0);
        m_listBox->setMaximumHeight(QWIDGETSIZE_MAX);
        m_listBox->setFixedWidth(geometry.listWidth);
    } else {
        m_body->setDirection(QBoxLayout::TopToBottom);
        m_body->setSpacing(10);
        m_listBox->setMinimumWidth(0);
        m_listBox->setMaximumWidth(QWIDGETSIZE_MAX);
        m_listBox->setFixedHeight(geometry.listHeight);
    }
}

void SuggestionsBoardDialog::refresh() {
    const SuggestionsBoardState& state = *m_state;
    // Refresh and create stay disabled during a list load or while an edit is in flight.
    const bool idle = !state.loading() && !state.busy();
    m_refresh->setEnabled(idle);
    m_create->setEnabled(idle);
    m_progress->setVisible(state.loading());
    m_footer->setText(suggestionQueueLabel(state.items().size()));
    const std::optional<qint64> selectedId =
        state.selected() ? std::optional<qint64>(state.selected()->id) : std::nullopt;
    // The model is rebuilt only when the state holds a new list. The scroll value is read before
    // setItems and written back after it, so the list keeps its place.
    if (state.itemsRevision() != m_shownRevision) {
        m_shownRevision = state.itemsRevision();
        const int scroll = m_list->verticalScrollBar()->value();
        m_list->suggestionModel()->setItems(state.items(), selectedId);
        m_list->verticalScrollBar()->setValue(scroll);
    } else {
        // Same list: only the highlighted row moves.
        m_list->suggestionModel()->setSelectedId(selectedId);
    }
    m_listStack->setCurrentWidget(state.items().isEmpty() ? static_cast<QWidget*>(m_emptyList) : m_list);
    const int statusIndex = m_statusBox->findData(state.status());
    // A status with no matching item (findData gives -1) leaves the drop-down as it is.
    if (statusIndex >= 0 && statusIndex != m_statusBox->currentIndex())
        m_statusBox->setCurrentIndex(statusIndex);
}

QCoro::Task<void> SuggestionsBoardDialog::showError(AppError error) {
    // Errors that arrive after the state is closed are dropped without a message.
    if (!m_state->isOpen())
        co_return;
    co_await showAppError(this, std::move(error));
}

QCoro::Task<bool> SuggestionsBoardDialog::confirmCommentRemoval() {
    const QList<AppMessageAction<bool>> actions = {
        {QStringLiteral("Cancelar"), false, false, true},
        {QStringLiteral("Remover"), true, true, false},
    };
    const std::optional<bool> answer = co_await showAppMessage<bool>(
        this, AppMessageKind::Question, QStringLiteral("Deseja remover este comentario da sugestao?"),
        QStringLiteral("Remover comentario"), actions);
    // Closing the message without choosing counts as cancelling.
    co_return answer.value_or(false);
}

QCoro::Task<std::optional<SuggestionCreateRequest>> SuggestionsBoardDialog::editSuggestion(
    std::optional<SuggestionCreateRequest> previous) {
    auto* editor = new SuggestionEditorDialog(m_user, m_company, m_identity, std::move(previous), this);
    const DialogAnswer<std::optional<SuggestionCreateRequest>> answer =
        co_await runDialog<std::optional<SuggestionCreateRequest>>(editor, acceptedRequest);
    // Both "no answer" and "rejected editor" come out as no request.
    std::optional<SuggestionCreateRequest> request = answer.value.value_or(std::nullopt);
    co_return request;
}

QCoro::Task<void> SuggestionsBoardDialog::showPublished() {
    // The state waits for this message to close before clearing its busy flag.
    co_await showAppSuccess(this, QStringLiteral("A sugestao entrou na fila do Ovrin Pradelso."),
                            QStringLiteral("Sugestao publicada"));
}
