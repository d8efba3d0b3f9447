/*
 * Builds the local HTML page that hosts the support chat, plus a signature text that tells whether
 * a new page is needed. buildSupportChatHtml merges the metadata with the widget title, language
 * and colour, and embeds the result as a JSON global in an inline script. After that come the
 * bridge script, a script tag whose data- attributes carry the configuration and every context
 * entry, and the tail script. This order matters: the context global and the WebSocket wrapper
 * exist before the chat script loads. buildSupportChatSignature serialises the same inputs as
 * JSON, without any HTML.
 */
#include "widgets/ovrin_support_chat/support_chat_page.h"

#include <QStringList>

#include "platform/json/json_node.h"

namespace {

// The status overlay is fixed over the whole page with pointer-events off, so clicks reach the
// chat underneath while the text is visible. The chat renders into the div whose id data-container
// names.
const char* const kPageHead = R"(<!DOCTYPE html>
<html lang="pt-BR">
<head>
  <meta charset="utf-8">
  <meta name="viewport" content="width=device-width, initial-scale=1">
  <style>
    html, body {
      width: 100%;
      height: 100%;
      margin: 0;
      overflow: hidden;
      background: transparent;
      font-family: Tahoma, Arial, sans-serif;
    }
    #pradelsoovrin-status {
      position: fixed;
      inset: 0;
      display: flex;
      align-items: center;
      justify-content: center;
      text-align: center;
      color: #102224;
      font-size: 15px;
      pointer-events: none;
    }
    #chat-ovrin-pradelso {
      width: 100%;
      height: 100%;
    }
  </style>
</head>
<body>
  <div id="chat-ovrin-pradelso"></div>
  <div id="pradelsoovrin-status">Abrindo atendimento...</div>
)";

// Reports to the host and wraps WebSocket before the chat script loads, so its sockets
// are seen too. The first two seconds stay quiet, so the chat's start-up traffic does not
// open the panel.
const char* const kBridgeScript = R"(  <script>
    (function () {
      var quietUntil = Date.now() + 2000;
      function notifyHost(type, detail) {
        if (Date.now() < quietUntil) return;
        try {
          if (window.chrome && window.chrome.webview && typeof window.chrome.webview.postMessage === 'function') {
            window.chrome.webview.postMessage({
              source: 'ovrin-ubra-widget',
              type: type,
              detail: detail ? detail : null
            });
          }
        } catch (error) {
        }
      }
      if (window.WebSocket && !window.__PRADELSOOVRIN_UBRA_WEBSOCKET_BRIDGE__) {
        window.__PRADELSOOVRIN_UBRA_WEBSOCKET_BRIDGE__ = true;
        var NativeWebSocket = window.WebSocket;
        var PatchedWebSocket = function (url, protocols) {
          var socket = arguments.length > 1 ? new NativeWebSocket(url, protocols) : new NativeWebSocket(url);
          socket.addEventListener('message', function (event) {
            notifyHost('message', typeof event.data === 'string' ? event.data.slice(0, 180) : '');
          });
          return socket;
        };
        PatchedWebSocket.prototype = NativeWebSocket.prototype;
        ['CONNECTING', 'OPEN', 'CLOSING', 'CLOSED'].forEach(function (name) {
          Object.defineProperty(PatchedWebSocket, name, { value: NativeWebSocket[name], enumerable: true });
        });
        window.WebSocket = PatchedWebSocket;
      }
      window.__PRADELSOOVRIN_UBRA_OPEN_PANEL__ = function () {
        notifyHost('open-request', null);
      };
    })();
  </script>
)";

// Hides the status once the chat has drawn something into its container.
const char* const kPageTail = R"(  <script>
    (function () {
      var container = document.getElementById('chat-ovrin-pradelso');
      function hideStatus() {
        var status = document.getElementById('pradelsoovrin-status');
        if (status) status.style.display = 'none';
      }
      if (container && window.MutationObserver) {
        var observer = new MutationObserver(function () {
          if (container.children.length > 0) {
            hideStatus();
            observer.disconnect();
          }
        });
        observer.observe(container, { childList: true, subtree: true });
      }
      setTimeout(function () {
        if (!container || container.children.length > 0) hideStatus();
      }, 2500);
    })();
  </script>
</body>
</html>
)";

// Copies each pair as a string member of a JSON object, visiting the pairs in the map's order.
JsonNode objectOf(const OrderedMap<QString>& map) {
    JsonNode object = JsonNode::object();
    for (const auto& [key, value] : map)
        object.insert(key, value);
    return object;
}

}  // namespace

// Works in a single pass over the characters, so entities are never applied twice. For example,
// a"b/c becomes a&quot;b&#47;c, and an input "&lt;" becomes "&amp;lt;".
QString escapeHtmlAttribute(const QString& text) {
    QString escaped;
    escaped.reserve(text.size() + 16);
    for (const QChar c : text) {
        switch (c.unicode()) {
            case '&':
                escaped += QLatin1String("&amp;");
                break;
            case '<':
                escaped += QLatin1String("&lt;");
                break;
            case '>':
                escaped += QLatin1String("&gt;");
                break;
            case '"':
                escaped += QLatin1String("&quot;");
                break;
            case '\'':
                escaped += QLatin1String("&#39;");
                break;
            case '/':
                escaped += QLatin1String("&#47;");
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

// Works on a copy, so page.metadata stays as it was. The three widget entries follow the metadata
// in order.
OrderedMap<QString> supportChatContextObject(const SupportChatPage& page) {
    OrderedMap<QString> context = page.metadata;
    context.insert(QStringLiteral("widget-title"), page.title);
    context.insert(QStringLiteral("widget-language"), page.language);
    context.insert(QStringLiteral("widget-color"), page.color);
    return context;
}

QString buildSupportChatHtml(const SupportChatPage& page) {
    const OrderedMap<QString> context = supportChatContextObject(page);

    // "<" as \u003c: "</script" and "<!--" inside a value would otherwise change how the
    // HTML parser reads the rest of the page.
    QString contextJson = QString::fromUtf8(objectOf(context).toJson());
    contextJson.replace(QLatin1Char('<'), QLatin1String("\\u003c"));

    OrderedMap<QString> attributes;
    // The fixed attributes come first. The container selector matches the div id in kPageHead, and
    // data-mode, start-open and auto-open are constants.
    attributes.insert(QStringLiteral("src"), page.scriptUrl);
    attributes.insert(QStringLiteral("data-widget-key"), page.widgetKey);
    attributes.insert(QStringLiteral("data-api-base"), page.apiBase);
    attributes.insert(QStringLiteral("data-mode"), QStringLiteral("pdv"));
    attributes.insert(QStringLiteral("data-start-open"), QStringLiteral("true"));
    attributes.insert(QStringLiteral("data-container"), QStringLiteral("#chat-ovrin-pradelso"));
    attributes.insert(QStringLiteral("data-auto-open-on-message"), QStringLiteral("1"));
    attributes.insert(QStringLiteral("data-title"), page.title);
    attributes.insert(QStringLiteral("data-color"), page.color);
    attributes.insert(QStringLiteral("data-language"), page.language);
    // Each context key gains a "data-" prefix, so "session-key" becomes data-session-key and
    // "empresa_nome" becomes data-empresa_nome. The widget-* entries therefore appear a second
    // time next to data-title, data-color and data-language.
    for (const auto& [key, value] : context)
        attributes.insert(QStringLiteral("data-") + key, value);

    QStringList written;
    written.reserve(attributes.size());
    for (const auto& [name, value] : attributes) {
        // Only the values go through escapeHtmlAttribute. Each name is written as it is, wrapped
        // in double quotes.
        written.append(name + QLatin1String("=\"") + escapeHtmlAttribute(value) + QLatin1Char('"'));
    }

    QString html = QString::fromUtf8(kPageHead);
    // The context global comes first, so both the bridge and the chat script can read it while
    // they load.
    html += QLatin1String("  <script>\n    window.__PRADELSOOVRIN_UBRA_CONTEXT__ = ");
    html += contextJson;
    html += QLatin1String(";\n  </script>\n");
    html += QString::fromUtf8(kBridgeScript);
    // This tag follows the bridge script, so window.WebSocket is already wrapped when the chat
    // script runs.
    html += QLatin1String("  <script ") + written.join(QLatin1Char(' ')) + QLatin1String("></script>\n");
    html += QString::fromUtf8(kPageTail);
    return html;
}

// Covers the same inputs as buildSupportChatHtml, with the bare metadata in place of the merged
// context, since title, colour and language have keys of their own. The member order is fixed, so
// equal configurations produce equal texts.
QString buildSupportChatSignature(const SupportChatPage& page) {
    JsonNode signature = JsonNode::object();
    signature.insert(QStringLiteral("scriptUrl"), page.scriptUrl);
    signature.insert(QStringLiteral("apiBase"), page.apiBase);
    signature.insert(QStringLiteral("widgetKey"), page.widgetKey);
    signature.insert(QStringLiteral("title"), page.title);
    signature.insert(QStringLiteral("color"), page.color);
    signature.insert(QStringLiteral("language"), page.language);
    signature.insert(QStringLiteral("metadata"), objectOf(page.metadata));
    return QString::fromUtf8(signature.toJson());
}
