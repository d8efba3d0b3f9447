#include <gtest/gtest.h>

#include "pradelso_api_client/pradelso_api_client.h"
#include "run_task.h"
#include "stand_in_server.h"

namespace {

// The sample data that scripts/run serves must read as real replies.
TEST(StandInFixtures, SampleLoginAndCompaniesAreServed) {
    StandInServer server;
    server.serveFixtures(OVRIN_TEST_FIXTURES);
    PradelsoApiClient client;
    const auto login = runTask(client.login(server.baseUrl(), "contador@exemplo.com.br", "pradelso123"));
    ASSERT_TRUE(login) << login.error().message.toStdString();
    EXPECT_TRUE(login->user.canUsePradelsoApp());
    EXPECT_GE(login->companies.size(), 1);

    const auto companies = runTask(client.companies());
    ASSERT_TRUE(companies);
    EXPECT_EQ(companies->size(), login->companies.size());

    // The heartbeat stays online against the sample server.
    JsonNode pulse = JsonNode::object({{"station_uuid", "s"}});
    const auto answered = runTask(client.monitorPulse(pulse));
    ASSERT_TRUE(answered) << answered.error().message.toStdString();
}

TEST(StandInFixtures, UnknownRoutesAnswerNotFound) {
    StandInServer server;
    server.serveFixtures(OVRIN_TEST_FIXTURES);
    PradelsoApiClient client;
    client.setBaseUrl(server.baseUrl());
    const auto result = runTask(client.getJson("/no/such/route", {}, "F"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "Rota nao encontrada no servidor de testes.");
}

}  // namespace
