/*
 * Checks the helpers behind remote commands without a server: link normalisation and extraction
 * from message text, reading the message and link from a payload under several keys, parsing a
 * RemoteCommand, and building result bodies. Each helper takes strings or JsonValue and returns a
 * value, so the tests are table-driven comparisons.
 */
#include "monitor/pradelso_monitor_service/remote_commands.h"

#include <gtest/gtest.h>

namespace {

JsonValue json(const char* text) {
    // Invalid JSON is reported as a test failure and an empty JsonValue is returned so the test
    // can go on.
    auto parsed = JsonValue::parse(QByteArray(text));
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed.value_or(JsonValue());
}

TEST(RemoteMessageLinks, Normalising) {
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"www.Exemplo.com/promo).", "https://www.exemplo.com/promo"},
        {"  HTTPS://Exemplo.COM/A?b=1 ", "https://exemplo.com/A?b=1"},
        {"http://exemplo.com/x];,", "http://exemplo.com/x"},
        {"ftp://exemplo.com/arquivo", ""},
        {"javascript:alert(1)", ""},
        {"https://", ""},
        {"exemplo.com", ""},
        {"", ""},
        {").", ""},
        {"https://a.com/x?a=1|2", "https://a.com/x?a=1%7C2"},
        {"https://a.com/{x}^y", "https://a.com/%7Bx%7D%5Ey"},
        {"https://a.com/a b", "https://a.com/a%20b"},
        {"https://a.com/caf\u00e9", "https://a.com/caf%C3%A9"},
        {"http://[::1", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalizeRemoteMessageLink(c.input), c.expected) << c.input;
}

TEST(RemoteMessageLinks, FirstLinkOfAText) {
    EXPECT_EQ(firstRemoteMessageLink("Veja www.Exemplo.com/promo)."), "https://www.exemplo.com/promo");
    // The first link wins, and enclosing angle brackets or quotes are not part of it.
    EXPECT_EQ(firstRemoteMessageLink("a <https://b.com/x> e http://c.com"), "https://b.com/x");
    EXPECT_EQ(firstRemoteMessageLink("link:'http://d.com/y'"), "http://d.com/y");
    EXPECT_EQ(firstRemoteMessageLink("sem link aqui, nem www. sozinho"), "");
    EXPECT_EQ(firstRemoteMessageLink("https:// vazio"), "");
    // No-break, em and ideographic spaces end a link like an ordinary space.
    EXPECT_EQ(firstRemoteMessageLink(QStringLiteral("https://a.com/x\u00a0agora")), "https://a.com/x");
    EXPECT_EQ(firstRemoteMessageLink(QStringLiteral("veja www.a.com/y\u2003e\u3000mais")),
              "https://www.a.com/y");
    EXPECT_EQ(firstRemoteMessageLink("pedido https://a.com/x?a=1|2 hoje"), "https://a.com/x?a=1%7C2");
}

TEST(RemoteMessagePayload, MessageAndLinkAliases) {
    // "m", "mensagem" and "message" are read, null is skipped for the next key, the text is
    // trimmed, and "texto" is not read.
    EXPECT_EQ(remoteCommandMessage(json(R"({"m":" Oi "})")), "Oi");
    EXPECT_EQ(remoteCommandMessage(json(R"({"mensagem":null,"message":"Ola"})")), "Ola");
    EXPECT_EQ(remoteCommandMessage(json(R"({"texto":"x"})")), "");

    // The first present key decides; a link that normalises to nothing falls back to the text.
    EXPECT_EQ(remoteCommandLink(json(R"({"link":"","url":"https://a.b"})"), "veja www.c.d"),
              "https://www.c.d");
    // A null link is skipped, so url decides, unlike the empty string above.
    EXPECT_EQ(remoteCommandLink(json(R"({"link":null,"url":"https://a.b"})"), ""), "https://a.b");
    EXPECT_EQ(remoteCommandLink(json(R"({"link":"ftp://x"})"), "sem link"), "");
    EXPECT_EQ(remoteCommandLink(json(R"({"u":"www.e.f"})"), ""), "https://www.e.f");
}

TEST(RemoteCommands, ReadingACommand) {
    const RemoteCommand command =
        RemoteCommand::fromJson(json(R"({"id":"9","type":" mensagem_pdv ","payload":[1]})"));
    EXPECT_EQ(command.id, 9);
    EXPECT_EQ(command.type, "mensagem_pdv");
    EXPECT_TRUE(command.payload.isObject());
    EXPECT_TRUE(command.isActionable());
    // Zero id or blank type makes a command not actionable.
    EXPECT_FALSE(RemoteCommand::fromJson(json(R"({"id":0,"type":"mensagem_pdv"})")).isActionable());
    EXPECT_FALSE(RemoteCommand::fromJson(json(R"({"id":3,"type":"  "})")).isActionable());
}

TEST(RemoteCommands, ResultBodiesKeepTheServersKeyOrder) {
    EXPECT_EQ(
        remoteCommandResultBody("st", 5, false, "Comando nao suportado pelo Modulo pradelso.", std::nullopt)
            .toJson(),
        R"({"station_uuid":"st","command_id":5,"ok":false,"message":"Comando nao suportado pelo Modulo pradelso."})");
    // The reply is stored trimmed, as "ok".
    const JsonNode answer = remoteMessageAnswer("Veja", "https://a.b", " ok ", "2026-12-14T10:00:00.000");
    EXPECT_EQ(remoteCommandResultBody("st", 9, true, "Resposta recebida.", answer).toJson(),
              R"({"station_uuid":"st","command_id":9,"ok":true,"message":"Resposta recebida.",)"
              R"("result":{"mensagem_enviada":"Veja","link":"https://a.b","resposta":"ok",)"
              R"("respondido_em":"2026-12-14T10:00:00.000","modulo":"pradelso"}})");
    // An empty link leaves the link key out of the answer.
    EXPECT_FALSE(remoteMessageAnswer("Veja", "", "ok", "t").contains("link"));
}

}  // namespace
