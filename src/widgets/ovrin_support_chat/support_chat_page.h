#pragma once

#include <QString>

#include "models/ordered_map.h"

// The configuration a chat page is built from. The workspace fills it at every redraw.
struct SupportChatPage {
    QString scriptUrl;
    QString apiBase;
    QString widgetKey;
    QString title;
    QString color;
    QString language;
    OrderedMap<QString> metadata;  // the conversation context, in its order
};

// The local HTML page that hosts the chat: UTF-8, LF line breaks. Every "<" inside the
// context JSON is written as \u003c, so no value can end or bend a script element.
QString buildSupportChatHtml(const SupportChatPage& page);

// Compact JSON of the configuration. Equal texts mean the same page.
QString buildSupportChatSignature(const SupportChatPage& page);

// The metadata followed by "widget-title", "widget-language" and "widget-color".
OrderedMap<QString> supportChatContextObject(const SupportChatPage& page);

// & < > " ' and / as entities, for attribute values.
QString escapeHtmlAttribute(const QString& text);
