#include "via_cep_service/via_cep_service.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <memory>

#include "hostile_server.h"
#include "run_task.h"
#include "stand_in_server.h"

namespace {

// The path that lookup("01001000") is expected to request under the base URL.
const std::string kPath = "/ws/01001000/json/";

TEST(ViaCepService, FillsTheAddressFromTheReplyWithoutApplicationHeaders) {
    StandInServer server;
    server.reply("GET", kPath,
                 StandInReply::json(R"({"cep":"01001-000","logradouro":" Praca da Se ","bairro":"Se",)"
                                    R"("localidade":"Sao Paulo","uf":"sp","ibge":"3550308"})"));
    // The base ends in a slash, yet the recorded path must still be exactly kPath, so the slash
    // must not double up.
    ViaCepService service(server.baseUrl() + "/");

    const Result<CepAddress> address = runTask(service.lookup("01001000"));
    ASSERT_TRUE(address) << address.error().message.toStdString();
    // The reply's hyphenated cep comes back as digits only, the street is trimmed and the state is
    // uppercased.
    EXPECT_EQ(address->cep, "01001000");
    EXPECT_EQ(address->street, "Praca da Se");
    EXPECT_EQ(address->district, "Se");
    EXPECT_EQ(address->city, "Sao Paulo");
    EXPECT_EQ(address->state, "SP");
    EXPECT_EQ(address->ibgeCode, "3550308");

    const RecordedRequest request = server.lastRequest();
    EXPECT_EQ(request.path, kPath);
    // Neither an authorization header nor the app's version header may be sent to this service.
    EXPECT_FALSE(request.hasHeader("Authorization"));
    EXPECT_FALSE(request.hasHeader("X-Ovrin-Pradelso-Version"));
}

TEST(ViaCepService, MissingMembersGiveEmptyTexts) {
    StandInServer server;
    // A null uf and a numeric ibge must not fail the lookup: null becomes an empty text and the
    // number becomes its digits.
    server.reply("GET", kPath, StandInReply::json(R"({"localidade":"Brasilia","uf":null,"ibge":5300108})"));
    const Result<CepAddress> address = runTask(ViaCepService(server.baseUrl()).lookup("01001000"));
    ASSERT_TRUE(address);
    EXPECT_EQ(address->street, "");
    EXPECT_EQ(address->state, "");
    EXPECT_EQ(address->city, "Brasilia");
    EXPECT_EQ(address->ibgeCode, "5300108");
}

TEST(ViaCepService, FailuresCarryTheUsersText) {
    const struct {
        const char* name;
        StandInReply reply;
        const char* expected;
    } cases[] = {
        {"erro as a boolean", StandInReply::json(R"({"erro":true})"), "CEP nao encontrado."},
        // Regression: the text "true" used to count as found and cleared the address.
        {"erro as a text", StandInReply::json(R"({"erro":"true"})"), "CEP nao encontrado."},
        {"not an object", StandInReply::json(R"(["01001000"])"), "CEP nao encontrado."},
        {"server error", StandInReply::json(R"({"logradouro":"x"})", 500),
         "Nao foi possivel consultar o CEP."},
        {"not JSON", StandInReply::html("<html>Bad request</html>", 200),
         "Nao foi possivel consultar o CEP."},
    };
    // Each case gets its own server. A 500 fails even with an object body, and HTML with status
    // 200 fails as unreadable; both give the generic text rather than "not found".
    for (const auto& c : cases) {
        StandInServer server;
        server.reply("GET", kPath, c.reply);
        const Result<CepAddress> address = runTask(ViaCepService(server.baseUrl()).lookup("01001000"));
        ASSERT_FALSE(address) << c.name;
        EXPECT_EQ(address.error().message, c.expected) << c.name;
    }
}

TEST(ViaCepService, PlainHttpIsRefusedForAnotherComputer) {
    // The host is not loopback, so plain http must be refused, and the user sees only the generic
    // lookup failure text.
    const Result<CepAddress> address =
        runTask(ViaCepService("http://viacep.example.invalid").lookup("01001000"));
    ASSERT_FALSE(address);
    EXPECT_EQ(address.error().message, "Nao foi possivel consultar o CEP.");
}

TEST(ViaCepService, TakesItsAddressFromTheSettingAndGivesUpAfterTwelveSeconds) {
    StandInServer server;
    // The reply would come long after the limit; the bounds leave a busy machine time to spare.
    StandInReply slow = StandInReply::json(R"({"logradouro":"tarde demais"})");
    slow.delay = std::chrono::seconds(60);
    server.reply("GET", kPath, slow);
    // The variable is removed right after construction, so passing the baseUrl check shows the
    // constructor reads it and keeps the value.
    qputenv("OVRIN_PRADELSO_VIACEP_URL", server.baseUrl().toUtf8());
    ViaCepService service;
    qunsetenv("OVRIN_PRADELSO_VIACEP_URL");
    EXPECT_EQ(service.baseUrl(), server.baseUrl());

    QElapsedTimer clock;
    clock.start();
    const Result<CepAddress> address = runTask(service.lookup("01001000"));
    const qint64 elapsed = clock.elapsed();
    ASSERT_FALSE(address);
    EXPECT_EQ(address.error().kind, AppError::Kind::Timeout);
    EXPECT_EQ(address.error().message, "O servico de CEP nao respondeu a tempo.");
    // A limit timer is never early by more than Qt's coarse timers allow (5%).
    EXPECT_GE(elapsed, 11400);
    // 11400 is 12000 ms less that margin. 25000 stays far below the 60 s delay, so passing shows
    // the limit, not the reply, ended the wait.
    EXPECT_LT(elapsed, 25000);
}

TEST(ViaCepService, TheLimitAloneKeepsTheSettingsAddress) {
    StandInServer server;
    StandInReply slow = StandInReply::json(R"({"logradouro":"tarde demais"})");
    slow.delay = std::chrono::seconds(60);
    server.reply("GET", kPath, slow);
    qputenv("OVRIN_PRADELSO_VIACEP_URL", server.baseUrl().toUtf8());
    // The one-argument constructor sets only the limit, 800 ms; the base URL still comes from the
    // variable.
    ViaCepService service(800);
    qunsetenv("OVRIN_PRADELSO_VIACEP_URL");
    EXPECT_EQ(service.baseUrl(), server.baseUrl());

    QElapsedTimer clock;
    clock.start();
    const Result<CepAddress> address = runTask(service.lookup("01001000"));
    ASSERT_FALSE(address);
    EXPECT_EQ(address.error().kind, AppError::Kind::Timeout);
    // 760 is 800 ms less 5%.
    EXPECT_GE(clock.elapsed(), 760);
    EXPECT_LT(clock.elapsed(), 11400);  // not the default 12 s
}

TEST(ViaCepService, DroppedWhileWaitingAnswersWithAFailure) {
    HostileServer silent(HostileServer::Behaviour::Silent);
    // Kept on the heap so it can be destroyed while its lookup is still pending.
    auto service = std::make_unique<ViaCepService>(silent.baseUrl());
    auto lookup = service->lookup("01001000");
    // Waiting for the request makes sure the service is destroyed mid-request, not before anything
    // was sent.
    ASSERT_TRUE(waitUntil([&] { return silent.requests() == 1; }));
    // The task outlives its service and must still end, with the generic failure, rather than wait
    // forever.
    service.reset();
    const Result<CepAddress> address = runTask(std::move(lookup));
    ASSERT_FALSE(address);
    EXPECT_EQ(address.error().message, "Nao foi possivel consultar o CEP.");
}

TEST(ViaCepService, ADripIsGivenUpAtTheTimeLimit) {
    // Sends a little every 100 ms and never finishes. The 700 ms limit must cover the whole lookup
    // and not reset on each piece.
    HostileServer drip(HostileServer::Behaviour::Drip, std::chrono::milliseconds(100));
    QElapsedTimer clock;
    clock.start();
    const Result<CepAddress> address = runTask(ViaCepService(drip.baseUrl(), 700).lookup("01001000"));
    ASSERT_FALSE(address);
    EXPECT_EQ(address.error().message, "O servico de CEP nao respondeu a tempo.");
    EXPECT_LT(clock.elapsed(), 11400);  // the drip never ends; not the default 12 s either
}

}  // namespace
