#include "platform/plugins/web_view.h"

#include <QFile>
#include <QPointer>
#include <QWebChannel>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

// Defines the posting call over the web channel; messages posted before the channel is up
// are queued, not lost.
const char* const kBridgeScript = R"(
(function () {
  if (!window.qt || !window.qt.webChannelTransport) return;
  var queue = [];
  var bridge = null;
  window.chrome = window.chrome || {};
  window.chrome.webview = {
    postMessage: function (message) {
      var text = JSON.stringify(message === undefined ? null : message);
      if (bridge) bridge.post(text); else queue.push(text);
    }
  };
  new QWebChannel(window.qt.webChannelTransport, function (channel) {
    bridge = channel.objects.ovrinBridge;
    queue.forEach(function (text) { bridge.post(text); });
    queue = [];
  });
})();
)";

QString bridgeSource() {
    QFile channelScript(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    QString source;
    if (channelScript.open(QIODevice::ReadOnly))
        source = QString::fromUtf8(channelScript.readAll());
    return source + QString::fromUtf8(kBridgeScript);
}

}  // namespace

// The one object the page sees through the channel: a slot for its messages.
class WebMessageBridge : public QObject {
    Q_OBJECT
public:
    std::function<void(const QString&)> handler;

public slots:
    void post(const QString& message) {
        if (handler)
            handler(message);
    }
};

namespace {

class RestrictedPage : public QWebEnginePage {
public:
    explicit RestrictedPage(QObject* parent) : QWebEnginePage(parent) {
        QWebEngineSettings* s = settings();
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        // A local page may load remote scripts only with this on (the chat page loads the
        // chat service's script); reading other local files stays off.
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
        s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
        s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
        setBackgroundColor(Qt::transparent);
        connect(this, &QWebEnginePage::featurePermissionRequested, this,
                [this](const QUrl& origin, QWebEnginePage::Feature feature) {
                    setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                });
        connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
                [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
        connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
                [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    }

protected:
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

class QtWebView : public WebView {
public:
    explicit QtWebView(QWidget* parent) : m_view(new QWebEngineView(parent)) {
        auto* page = new RestrictedPage(m_view);
        m_view->setPage(page);
        m_view->setContextMenuPolicy(Qt::NoContextMenu);

        m_bridge = new WebMessageBridge();
        m_bridge->setParent(page);
        auto* channel = new QWebChannel(page);
        channel->registerObject(QStringLiteral("ovrinBridge"), m_bridge);
        page->setWebChannel(channel, QWebEngineScript::MainWorld);

        QWebEngineScript script;
        script.setName(QStringLiteral("ovrin-webview-bridge"));
        script.setSourceCode(bridgeSource());
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setRunsOnSubFrames(false);
        page->scripts().insert(script);

        QObject::connect(m_view, &QWebEngineView::loadFinished, m_view, [this](bool ok) {
            if (m_loadFinished)
                m_loadFinished(ok);
        });
    }

    ~QtWebView() override {
        if (m_view) {
            m_bridge->handler = nullptr;
            delete m_view.data();
        }
    }

    QWidget* widget() override { return m_view; }
    void loadFile(const QString& path) override {
        if (m_view)
            m_view->load(QUrl::fromLocalFile(path));
    }
    void loadUrl(const QUrl& url) override {
        if (m_view)
            m_view->load(url);
    }
    void setMessageHandler(std::function<void(const QString& message)> handler) override {
        if (m_view)
            m_bridge->handler = std::move(handler);
    }
    void setLoadFinishedHandler(std::function<void(bool ok)> handler) override {
        m_loadFinished = std::move(handler);
    }

private:
    QPointer<QWebEngineView> m_view;       // the parent may delete it first
    WebMessageBridge* m_bridge = nullptr;  // owned by the page, which the view owns
    std::function<void(bool)> m_loadFinished;
};

}  // namespace

// Qt WebEngine's own start (its shared OpenGL context among others), exported by the
// library. It runs by itself only when the library is loaded before the application object
// exists; this module is loaded later, on the first web view, so it is called here.
namespace QtWebEngineCore {
Q_DECL_IMPORT void initialize();
}

// The module's one entry: a new view the caller owns, over Qt WebEngine.
extern "C" Q_DECL_EXPORT WebView* ovrin_create_web_view(QWidget* parent) {
    static const bool started = [] {
        QtWebEngineCore::initialize();
        return true;
    }();
    Q_UNUSED(started);
    return new QtWebView(parent);
}

#include "qt_web_view.moc"
