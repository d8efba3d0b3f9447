#pragma once

#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <memory>

#include <QCoroTask>

#include "widgets/ovrin_support_chat/support_chat_context.h"
#include "widgets/ovrin_support_chat/support_chat_page.h"

class QLabel;
class WebView;
class SupportChatBubble;
class SupportChatCloseButton;
class SupportChatPanel;

// The floating support chat: a round button and, when expanded, a panel with the chat page
// in the platform's web view (PlatformPlugins::webViewFactory()). Put it as a child of the
// workspace: it anchors itself to the parent's bottom-right corner and keeps there on
// resizes; call raise() after adding other children.
//
// The page is written and loaded as soon as the host exists, even while collapsed, so that
// the chat can report traffic and open the panel by itself. A new page is made only when
// the configuration's signature changes. Failures are shown in the panel, never in a dialog.
// UI thread only.
class OvrinSupportChatHost : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kChatOriginSetting = "chat_origin";
    static constexpr const char* kWidgetKeySetting = "chat_widget_key";

    explicit OvrinSupportChatHost(const SupportChatContext& context, QWidget* parent = nullptr);
    OvrinSupportChatHost(SupportChatPage page, QWidget* parent);
    ~OvrinSupportChatHost() override;  // releases the web view and deletes the page file

    // The page for a context, with the chat origin and widget key of the installation.
    static SupportChatPage pageFor(const SupportChatContext& context);
    // Deletes every page file this process still holds; call before an exit that skips
    // destructors (the mandatory update).
    static void deletePageFiles();
    // Panel size for a window size: 390 x 520, less on small windows.
    static QSize panelSize(QSize window);

    // At every change of user, accounting identity or selected company. Reloads only when
    // the resulting page differs.
    void setContext(const SupportChatContext& context);
    void setPage(SupportChatPage page);

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    // The bubble's action: collapses, or expands and reloads a failed or missing page.
    QCoro::Task<void> toggleExpanded();

    // Distance from the parent's right and bottom edges (16, or 10 in the compact layout).
    void setCornerMargin(int margin);
    int cornerMargin() const { return m_cornerMargin; }

    bool isReady() const { return m_ready; }
    bool hasFailed() const { return m_failed; }
    QString statusText() const { return m_status; }
    QString pageFile() const { return m_pageFile; }
    QString signature() const { return m_signature; }
    WebView* webView() const { return m_webView.get(); }

signals:
    void expandedChanged(bool expanded);
    // Ready, failed or status changed.
    void stateChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<void> loadWidget();
    void startLoad();
    void handleWebMessage(const QString& json);
    void showFailure(const QString& status);
    void refresh();
    void placeInParent();

    SupportChatPage m_page;
    QString m_signature;
    std::unique_ptr<WebView> m_webView;
    QString m_pageFile;
    QString m_status = QStringLiteral("Abrindo atendimento...");
    bool m_ready = false;
    bool m_failed = false;
    bool m_expanded = false;
    quint64 m_loadGeneration = 0;
    int m_cornerMargin = 16;
    QPointer<QWidget> m_watchedParent;

    SupportChatPanel* m_panel = nullptr;
    QLabel* m_statusLabel = nullptr;
    QWidget* m_spinner = nullptr;
    SupportChatCloseButton* m_closeButton = nullptr;
    SupportChatBubble* m_bubble = nullptr;
};
