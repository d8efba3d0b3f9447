/*
 * Hosts the floating support chat, either a collapsed bubble or an expanded panel with the chat
 * page in a platform web view. Construction builds the placeholder panel, the close button and the
 * bubble, watches the parent for resizes and starts loadWidget at once. loadWidget checks that the
 * script is reachable, writes the page file, creates the web view on the first success and loads
 * the file into it. A generation counter drops loads that a newer one has overtaken. refresh is
 * the one place that sizes the host, lays out the children, sets the masks and re-anchors to the
 * parent's corner, and it runs after every state change.
 */
#include "widgets/ovrin_support_chat/ovrin_support_chat_host.h"

#include <QEvent>
#include <QLabel>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>

#include "platform/installation_settings.h"
#include "platform/json/json_value.h"
#include "platform/owned_flow.h"
#include "platform/plugins/plugin_registry.h"
#include "platform/plugins/web_view.h"
#include "widgets/ovrin_support_chat/support_chat_files.h"
#include "widgets/ovrin_support_chat/support_chat_parts.h"
#include "widgets/ovrin_support_chat/support_chat_reachability.h"

namespace {

// Deployment configuration; each installation overrides them in its settings.
constexpr const char* kBuiltInChatOrigin = "https://atendimento.ovrinpradelso.com.br";
constexpr const char* kBuiltInWidgetKey = "";

// Side of the collapsed host's square; the bubble sits in its bottom-right corner, so 58 - 54 = 4
// px lie above and left of it.
constexpr int kCollapsedBox = 58;
constexpr int kBubbleSize = 54;
constexpr int kCloseSize = 32;

const QString kOpening = QStringLiteral("Abrindo atendimento...");

#ifdef Q_OS_WIN
const QString kWebViewFailure =
    QStringLiteral("Nao foi possivel abrir o atendimento interno. Verifique o Microsoft WebView2 Runtime.");
#else
const QString kWebViewFailure =
    QStringLiteral("Nao foi possivel abrir o atendimento interno. Verifique o Qt WebEngine.");
#endif

// Missing or null fields read as empty text, which never matches the values handleWebMessage looks
// for.
QString jsonText(const JsonValue& value) {
    return value.isMissingOrNull() ? QString() : value.text();
}

}  // namespace

OvrinSupportChatHost::OvrinSupportChatHost(const SupportChatContext& context, QWidget* parent)
    : OvrinSupportChatHost(pageFor(context), parent) {}

OvrinSupportChatHost::OvrinSupportChatHost(SupportChatPage page, QWidget* parent)
    : QWidget(parent), m_page(std::move(page)) {
    // Only the panel and the round buttons are painted; together with the mask set in refresh, the
    // rest of the box shows and passes through what lies beneath.
    setAttribute(Qt::WA_TranslucentBackground);

    m_panel = new SupportChatPanel(this);
    m_panel->setObjectName(QStringLiteral("supportChatPanel"));
    auto* placeholder = new SupportChatPlaceholder(m_panel);
    auto* column = new QVBoxLayout(placeholder);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    column->addStretch();
    m_spinner = new SupportChatSpinner(placeholder);
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_statusLabel = new QLabel(placeholder);
    m_statusLabel->setTextFormat(Qt::PlainText);
    m_statusLabel->setWordWrap(true);
    m_statusLabel->setAlignment(Qt::AlignCenter);
    m_statusLabel->setStyleSheet(QStringLiteral("font-size: 15px; color: #102224;"));
    column->addWidget(m_statusLabel);
    column->addStretch();
    auto* panelLayout = new QVBoxLayout(m_panel);
    panelLayout->setContentsMargins(SupportChatPanel::kInset, SupportChatPanel::kInset,
                                    SupportChatPanel::kInset, SupportChatPanel::kInset + 3);
    panelLayout->addWidget(placeholder);

    m_closeButton = new SupportChatCloseButton(this);
    connect(m_closeButton, &QAbstractButton::clicked, this, [this] { setExpanded(false); });
    m_bubble = new SupportChatBubble(this);
    connect(m_bubble, &QAbstractButton::clicked, this, [this] { startOwnedFlow(this, toggleExpanded()); });

    // Without a parent nothing is watched yet; changeEvent starts watching when a parent is set
    // later.
    if (parent) {
        m_watchedParent = parent;
        parent->installEventFilter(this);
    }
    // The signature is taken before the first load, so a later setPage with an equal signature
    // does not load again.
    m_signature = buildSupportChatSignature(m_page);
    refresh();
    startLoad();
}

OvrinSupportChatHost::~OvrinSupportChatHost() {
    ++m_loadGeneration;  // a load still waiting on the network must not come back
    if (m_webView) {
        // The handler is cleared before the view is released, so the view keeps no callback into a
        // host that is being destroyed.
        m_webView->setMessageHandler({});
        m_webView.reset();
    }
    // Only the current page file is left to delete here; each earlier one was deleted once a newer
    // page had loaded.
    SupportChatFiles::deletePage(m_pageFile);
}

SupportChatPage OvrinSupportChatHost::pageFor(const SupportChatContext& context) {
    QString origin = InstallationSettings::value(QString::fromLatin1(kChatOriginSetting),
                                                 QString::fromLatin1(kBuiltInChatOrigin));
    // Every trailing slash is chopped, so the script path joins the origin with exactly one slash
    // even if the setting ends in several.
    while (origin.endsWith(QLatin1Char('/')))
        origin.chop(1);
    SupportChatPage page;
    page.scriptUrl = origin + QStringLiteral("/widget/ovrin-ubra-widget.js");
    page.apiBase = origin;
    page.widgetKey = InstallationSettings::value(QString::fromLatin1(kWidgetKeySetting),
                                                 QString::fromLatin1(kBuiltInWidgetKey));
    page.title = QStringLiteral("Atendimento Ovrin");
    page.color = QStringLiteral("#0d7c66");
    page.language = QStringLiteral("pt-BR");
    page.metadata = supportChatMetadata(context);
    return page;
}

void OvrinSupportChatHost::deletePageFiles() {
    SupportChatFiles::deleteAllPages();
}

QSize OvrinSupportChatHost::panelSize(QSize window) {
    // Width is 390 on windows at least 430 wide, else the window width less 24 (400 gives 376).
    // Height is 520 from 720 up, else 68 % rounded (600 gives 408). Negative results clamp to 0.
    const int width = window.width() >= 430 ? 390 : window.width() - 24;
    const int height = window.height() >= 720 ? 520 : static_cast<int>(std::lround(window.height() * 0.68));
    return {std::max(width, 0), std::max(height, 0)};
}

void OvrinSupportChatHost::setContext(const SupportChatContext& context) {
    setPage(pageFor(context));
}

void OvrinSupportChatHost::setPage(SupportChatPage page) {
    m_page = std::move(page);
    const QString signature = buildSupportChatSignature(m_page);
    // With an equal signature the loaded page stays, although m_page now holds the new record.
    if (signature == m_signature)
        return;
    m_signature = signature;
    startLoad();
}

void OvrinSupportChatHost::setExpanded(bool expanded) {
    // Returns early on an equal state, so expandedChanged is emitted only for a real change.
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    refresh();
    emit expandedChanged(expanded);
}

QCoro::Task<void> OvrinSupportChatHost::toggleExpanded() {
    if (m_expanded) {
        setExpanded(false);
        co_return;
    }
    setExpanded(true);
    // Expanding reloads only a missing or failed page. m_ready is also false while a load is still
    // waiting, so a click then starts a second load that supersedes the first.
    if (!m_ready || m_failed)
        co_await loadWidget();
}

void OvrinSupportChatHost::setCornerMargin(int margin) {
    // Only re-anchors the host; its size does not depend on the margin.
    m_cornerMargin = margin;
    placeInParent();
}

void OvrinSupportChatHost::startLoad() {
    startOwnedFlow(this, loadWidget());
}

QCoro::Task<void> OvrinSupportChatHost::loadWidget() {
    // Loads may overlap (a new company while the check still waits): only the newest one
    // goes on after the wait, so the page of the newest configuration is the one shown.
    const quint64 generation = ++m_loadGeneration;
    QPointer<OvrinSupportChatHost> self(this);
    // State is reset before the wait, so refresh shows the spinner and the opening text while
    // reachability is checked.
    m_ready = false;
    m_failed = false;
    m_status = kOpening;
    refresh();

    const bool reachable = co_await isChatScriptReachable(m_page.scriptUrl);
    // self turns null if the host was destroyed during the await, and nothing may be touched after
    // that.
    if (!self || generation != m_loadGeneration)
        co_return;
    if (!reachable) {
        showFailure(QStringLiteral("Servico de atendimento indisponivel. Verifique sua conexao."));
        co_return;
    }

    const auto written = SupportChatFiles::writePage(buildSupportChatHtml(m_page).toUtf8());
    if (!written) {
        showFailure(
            QStringLiteral("Nao foi possivel abrir o atendimento.\n\n%1").arg(written.error().message));
        co_return;
    }

    // The web view is created once and reused; later loads only point it at the new file.
    if (!m_webView) {
        WebViewFactory* factory = PlatformPlugins::webViewFactory();
        std::unique_ptr<WebView> view = factory ? factory->create(this) : nullptr;
        if (!view || !view->widget()) {
            // If the view cannot be created, the file just written is removed, so no stray page is
            // left behind.
            SupportChatFiles::deletePage(*written);  // never loaded, so nobody else deletes it
            showFailure(QStringLiteral("%1\n\n%2")
                            .arg(kWebViewFailure,
                                 factory ? QStringLiteral("O navegador embutido nao pode ser criado.")
                                         : QStringLiteral("Nenhum navegador embutido disponivel.")));
            co_return;
        }
        // The handler captures a QPointer rather than this, so a message that arrives after the
        // host is gone is ignored.
        view->setMessageHandler([self](const QString& message) {
            if (self)
                self->handleWebMessage(message);
        });
        m_webView = std::move(view);
    }
    m_webView->loadFile(*written);

    // The old file is deleted only after the view has been given the new one, and not when
    // writePage returned the same path.
    const QString previous = m_pageFile;
    m_pageFile = *written;
    m_ready = true;
    m_status.clear();
    refresh();
    if (!previous.isEmpty() && previous != m_pageFile)
        SupportChatFiles::deletePage(previous);
}

void OvrinSupportChatHost::showFailure(const QString& status) {
    // Clearing m_ready lets the next expand through toggleExpanded retry the load; m_failed hides
    // the spinner in refresh.
    m_ready = false;
    m_failed = true;
    m_status = status;
    refresh();
}

void OvrinSupportChatHost::handleWebMessage(const QString& json) {
    const auto message = JsonValue::parse(json.toUtf8());
    if (!message || !message->isObject())
        return;
    const QString source = jsonText((*message)["source"]);
    const QString type = jsonText((*message)["type"]);
    // Only the widget's own messages of these two types open the panel; no message collapses it.
    if (source == QLatin1String("ovrin-ubra-widget") &&
        (type == QLatin1String("message") || type == QLatin1String("open-request"))) {
        setExpanded(true);
    }
}

bool OvrinSupportChatHost::eventFilter(QObject* watched, QEvent* event) {
    // Parent resizes re-run refresh, so the expanded panel follows the window size and the host
    // stays anchored; the event still goes on to the parent.
    if (watched == m_watchedParent && event->type() == QEvent::Resize)
        refresh();
    return QWidget::eventFilter(watched, event);
}

void OvrinSupportChatHost::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Moves the resize filter from the old parent to the new one, so only the current parent's
    // resizes are followed.
    if (event->type() == QEvent::ParentChange && parentWidget() != m_watchedParent) {
        if (m_watchedParent)
            m_watchedParent->removeEventFilter(this);
        m_watchedParent = parentWidget();
        if (m_watchedParent)
            m_watchedParent->installEventFilter(this);
        refresh();
    }
}

void OvrinSupportChatHost::refresh() {
    m_statusLabel->setText(m_status);
    // The spinner shows whenever no failure is set, including once ready, when the web view is
    // laid over the same rect.
    m_spinner->setVisible(!m_failed);

    QWidget* view = m_webView ? m_webView->widget() : nullptr;
    if (!m_expanded) {
        // Collapsed, the host is a 58 px square holding only the bubble, placed at (4, 4).
        setFixedSize(kCollapsedBox, kCollapsedBox);
        m_panel->hide();
        m_closeButton->hide();
        m_bubble->move(kCollapsedBox - kBubbleSize, kCollapsedBox - kBubbleSize);
        if (view) {
            // Kept alive and visible at one pixel, so the page runs and can still report.
            view->setAttribute(Qt::WA_TransparentForMouseEvents, true);
            view->clearMask();
            view->setGeometry(kCollapsedBox - 1, kCollapsedBox - 1, 1, 1);
            // The view is shown only once a page has been loaded into it.
            view->setVisible(m_ready);
            view->raise();
        }
        clearMask();
    } else {
        const QWidget* top = window();
        // The panel size comes from the top-level window, or from the screen's available size when
        // the host is its own window or the window has no size yet.
        QSize windowSize = top && top != this ? top->size() : QSize();
        if (windowSize.isEmpty() && screen())
            windowSize = screen()->availableSize();
        const QSize panel = panelSize(windowSize);
        const int width = panel.width();
        // The host is 70 px taller than the panel, and the panel ends 64 px above the host's
        // bottom, leaving room for the bubble. With a 520 panel the host is 590 tall and the panel
        // runs from y 6 to 526.
        const int height = panel.height() + 70;
        setFixedSize(width, height);
        const QRect panelRect(0, height - 64 - panel.height(), width, panel.height());
        m_panel->setGeometry(panelRect);
        m_panel->show();
        // The close button sits 8 px in from the right edge; with a 520 panel its top is 590 - 558
        // - 32 = 0, just above the panel's top at 6.
        m_closeButton->move(width - 8 - kCloseSize, height - (panel.height() + 38) - kCloseSize);
        m_closeButton->show();
        m_bubble->move(width - kBubbleSize, height - kBubbleSize);
        if (view) {
            const int inset = SupportChatPanel::kInset;
            const QRect content = panelRect.adjusted(inset, inset, -inset, -inset - 3);
            view->setAttribute(Qt::WA_TransparentForMouseEvents, false);
            view->setGeometry(content);
            QPainterPath rounded;
            rounded.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(content.size())),
                                   SupportChatPanel::kInnerRadius, SupportChatPanel::kInnerRadius);
            // The mask is in the view's own coordinates, hence the rect from (0, 0), and rounds
            // its corners to the panel's inner radius.
            view->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
            view->setVisible(m_ready);
            view->raise();
        }
        // Clicks beside the panel and the buttons reach the workspace underneath.
        setMask(QRegion(panelRect) + QRegion(m_closeButton->geometry(), QRegion::Ellipse) +
                QRegion(m_bubble->geometry(), QRegion::Ellipse));
    }
    // The buttons are raised over the panel and the view. When collapsed, the view is raised again
    // so its single pixel stays above the bubble, which covers that corner.
    m_closeButton->raise();
    m_bubble->raise();
    if (view && !m_expanded)
        view->raise();
    placeInParent();
    // Emitted on every refresh, including those caused by resizes and expanding, not only on
    // changes of ready, failure or status.
    emit stateChanged();
}

void OvrinSupportChatHost::placeInParent() {
    const QWidget* parent = parentWidget();
    if (!parent)
        return;
    // Anchors the host's bottom-right corner m_cornerMargin in from the parent's. For example, a
    // 1000 x 700 parent with the collapsed 58 px host and margin 16 puts it at (926, 626).
    move(parent->width() - width() - m_cornerMargin, parent->height() - height() - m_cornerMargin);
}
