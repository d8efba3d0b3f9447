/*
 * Checks the page that buildSupportChatHtml produces: its layout, the order of its four scripts,
 * and the escaping of every value placed in the chat script's attributes or the context JSON. Also
 * checks buildSupportChatSignature. scriptElements splits the page into script elements, and
 * contextJson extracts the JSON assigned to the context global, so each part can be inspected
 * alone.
 */
#include "widgets/ovrin_support_chat/support_chat_page.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

SupportChatPage samplePage() {
    SupportChatPage page;
    page.scriptUrl = QStringLiteral("https://chat.example/widget/ovrin-ubra-widget.js");
    page.apiBase = QStringLiteral("https://chat.example");
    page.widgetKey = QStringLiteral("k1");
    page.title = QStringLiteral("Atendimento Ovrin");
    page.color = QStringLiteral("#0d7c66");
    page.language = QStringLiteral("pt-BR");
    page.metadata.insert(QStringLiteral("module"), QStringLiteral("Ovrin Pradelso"));
    // Metadata keeps insertion order: module, then empresa_nome. The expected strings below depend
    // on it.
    page.metadata.insert(QStringLiteral("empresa_nome"), QStringLiteral("D'Avila & Cia <x>"));
    return page;
}

QStringList scriptElements(const QString& html) {
    QStringList found;
    // The lazy .*? stops each match at the first closing tag. A value that closed a script early
    // would therefore show up as an extra element.
    static const QRegularExpression script(
        QStringLiteral("<script[^>]*>.*?</script>"),
        QRegularExpression::DotMatchesEverythingOption | QRegularExpression::CaseInsensitiveOption);
    for (auto it = script.globalMatch(html); it.hasNext();)
        found.append(it.next().captured(0));
    return found;
}

QString contextJson(const QString& html) {
    static const QRegularExpression line(
        QStringLiteral("window\\.__PRADELSOOVRIN_UBRA_CONTEXT__ = (.*);\\n"));
    return line.match(html).captured(1);
}

TEST(SupportChatPage, HasTheFourScriptsInOrderAroundTheContainerAndStatus) {
    const QString html = buildSupportChatHtml(samplePage());
    EXPECT_TRUE(html.startsWith(
        QStringLiteral("<!DOCTYPE html>\n<html lang=\"pt-BR\">\n<head>\n  <meta charset=\"utf-8\">\n")));
    EXPECT_TRUE(html.endsWith(QStringLiteral("</body>\n</html>\n")));
    EXPECT_FALSE(html.contains(QLatin1Char('\r')));
    EXPECT_TRUE(html.contains(
        QStringLiteral("<body>\n  <div id=\"chat-ovrin-pradelso\"></div>\n  <div "
                       "id=\"pradelsoovrin-status\">Abrindo atendimento...</div>\n  <script>\n")));

    // Expected order: the context global; the bridge, with its 2000 ms quiet time and
    // 180-character slice; the chat script tag; then the script using MutationObserver and 2500.
    const QStringList scripts = scriptElements(html);
    ASSERT_EQ(scripts.size(), 4);
    EXPECT_TRUE(scripts[0].contains(QStringLiteral("window.__PRADELSOOVRIN_UBRA_CONTEXT__ = {")));
    EXPECT_TRUE(scripts[1].contains(QStringLiteral("__PRADELSOOVRIN_UBRA_WEBSOCKET_BRIDGE__ = true")));
    EXPECT_TRUE(scripts[1].contains(QStringLiteral("window.__PRADELSOOVRIN_UBRA_OPEN_PANEL__ = function")));
    EXPECT_TRUE(scripts[1].contains(QStringLiteral("Date.now() + 2000")));
    EXPECT_TRUE(scripts[1].contains(QStringLiteral("slice(0, 180)")));
    EXPECT_TRUE(scripts[2].startsWith(QStringLiteral("<script src=\"")));
    EXPECT_TRUE(scripts[2].endsWith(QStringLiteral("></script>")));
    EXPECT_TRUE(scripts[3].contains(QStringLiteral("MutationObserver")));
    EXPECT_TRUE(scripts[3].contains(QStringLiteral("2500")));
}

TEST(SupportChatPage, ChatScriptAttributesInOrderAndEscaped) {
    SupportChatPage page = samplePage();
    // A context key that names an existing attribute takes it over in its place.
    page.metadata.insert(QStringLiteral("title"), QStringLiteral("Outro / titulo"));
    const QStringList scripts = scriptElements(buildSupportChatHtml(page));
    ASSERT_EQ(scripts.size(), 4);
    // Attribute order: fixed data attributes, then title, color and language, then metadata, then
    // widget-*. Every "/" becomes &#47;. The metadata "title" replaces data-title's value, while
    // data-widget-title still carries page.title.
    EXPECT_EQ(scripts[2].toStdString(),
              "<script src=\"https:&#47;&#47;chat.example&#47;widget&#47;ovrin-ubra-widget.js\" "
              "data-widget-key=\"k1\" "
              "data-api-base=\"https:&#47;&#47;chat.example\" data-mode=\"pdv\" data-start-open=\"true\" "
              "data-container=\"#chat-ovrin-pradelso\" data-auto-open-on-message=\"1\" "
              "data-title=\"Outro &#47; titulo\" data-color=\"#0d7c66\" data-language=\"pt-BR\" "
              "data-module=\"Ovrin Pradelso\" data-empresa_nome=\"D&#39;Avila &amp; Cia &lt;x&gt;\" "
              "data-widget-title=\"Atendimento Ovrin\" data-widget-language=\"pt-BR\" "
              "data-widget-color=\"#0d7c66\">"
              "</script>");
}

TEST(SupportChatPage, ContextGlobalKeepsMetadataOrderThenWidgetEntries) {
    SupportChatPage page = samplePage();
    page.metadata.insert(QStringLiteral("widget-color"), QStringLiteral("antigo"));  // keeps its place
    page.metadata.insert(QStringLiteral("cidade"), QStringLiteral("Sao Joao d'El-Rei"));
    const QString json = contextJson(buildSupportChatHtml(page));
    EXPECT_EQ(json.toStdString(),
              "{\"module\":\"Ovrin Pradelso\",\"empresa_nome\":\"D'Avila & Cia "
              "\\u003cx>\",\"widget-color\":\"#0d7c66\","
              "\"cidade\":\"Sao Joao d'El-Rei\",\"widget-title\":\"Atendimento "
              "Ovrin\",\"widget-language\":\"pt-BR\"}");
}

// Values that end a script, open an HTML comment (which makes the parser swallow the next
// script) or end an attribute must come through as data.
TEST(SupportChatPage, NoValueCanCloseOrBendAScript) {
    const QStringList hostile = {
        QStringLiteral("</script><script>alert(1)</script>"),
        QStringLiteral("<!--<script>"),
        QStringLiteral("</SCRIPT >"),
        QStringLiteral("\"><img src=x onerror=alert(1)>"),
        QStringLiteral("a\u2028b \\ \"quoted\" ' ç"),
    };
    for (const QString& value : hostile) {
        SCOPED_TRACE(value.toStdString());
        SupportChatPage page = samplePage();
        page.metadata.insert(QStringLiteral("empresa_nome"), value);
        page.title = value;
        const QString html = buildSupportChatHtml(page);

        // Exactly four opening and four closing tags, in any case, show that no value opened or
        // ended a script.
        EXPECT_EQ(html.count(QStringLiteral("<script"), Qt::CaseInsensitive), 4);
        EXPECT_EQ(html.count(QStringLiteral("</script"), Qt::CaseInsensitive), 4);
        EXPECT_FALSE(html.contains(QStringLiteral("<!--")));
        const QString json = contextJson(html);
        // With no "<" in the JSON, no end tag or comment opener can form inside the first script.
        // The next line checks that the value still decodes back exactly.
        EXPECT_FALSE(json.contains(QLatin1Char('<')));
        const QJsonObject context = QJsonDocument::fromJson(json.toUtf8()).object();
        EXPECT_EQ(context.value(QStringLiteral("empresa_nome")).toString(), value);
        EXPECT_EQ(context.value(QStringLiteral("widget-title")).toString(), value);
        const QString attributes = scriptElements(html).value(2);
        EXPECT_TRUE(attributes.contains(QStringLiteral("data-empresa_nome=\"") + escapeHtmlAttribute(value) +
                                        QLatin1Char('"')));
    }
}

TEST(SupportChatPage, EscapesEachSpecialCharacter) {
    // Each of & < > " ' / becomes an entity; the space and "ç" are left unchanged.
    EXPECT_EQ(escapeHtmlAttribute(QStringLiteral("a&b<c>d\"e'f/g ç")).toStdString(),
              "a&amp;b&lt;c&gt;d&quot;e&#39;f&#47;g ç");
}

TEST(SupportChatSignature, IsCompactOrderedAndFollowsTheConfiguration) {
    const SupportChatPage page = samplePage();
    // The signature is compact JSON of the configuration fields in a fixed order, followed by the
    // metadata with no HTML escaping.
    EXPECT_EQ(
        buildSupportChatSignature(page).toStdString(),
        "{\"scriptUrl\":\"https://chat.example/widget/ovrin-ubra-widget.js\",\"apiBase\":\"https://"
        "chat.example\","
        "\"widgetKey\":\"k1\",\"title\":\"Atendimento Ovrin\",\"color\":\"#0d7c66\",\"language\":\"pt-BR\","
        "\"metadata\":{\"module\":\"Ovrin Pradelso\",\"empresa_nome\":\"D'Avila & Cia <x>\"}}");
    // Equal pages give equal signatures. Changing metadata or widgetKey changes the signature.
    EXPECT_EQ(buildSupportChatSignature(page), buildSupportChatSignature(samplePage()));

    SupportChatPage otherCompany = samplePage();
    otherCompany.metadata.insert(QStringLiteral("empresa_nome"), QStringLiteral("Outra"));
    EXPECT_NE(buildSupportChatSignature(otherCompany), buildSupportChatSignature(page));
    SupportChatPage otherKey = samplePage();
    otherKey.widgetKey = QStringLiteral("k2");
    EXPECT_NE(buildSupportChatSignature(otherKey), buildSupportChatSignature(page));
}

}  // namespace
