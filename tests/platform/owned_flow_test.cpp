// A flow started for an owner: its failure reaches the display it was given, a cancel and a
// success show nothing, and an owner gone before the end takes nothing.
#include "platform/owned_flow.h"

#include <QObject>
#include <memory>

#include <gtest/gtest.h>
#include <QCoroTimer>

#include "run_task.h"

using namespace std::chrono_literals;

namespace {

// Ends after a short wait with `outcome`; `finished` tells the test that the flow ran through.
QCoro::Task<Result<int>> flowEndingWith(Result<int> outcome, std::shared_ptr<bool> finished) {
    co_await QCoro::sleepFor(5ms);
    *finished = true;
    co_return outcome;
}

// What a UI's showError does: returns when its dialog has closed.
QCoro::Task<void> showLater(QStringList* shown, AppError error) {
    co_await QCoro::sleepFor(5ms);
    *shown << error.message;
}

struct OwnedFlowCase {
    const char* name;
    Result<int> outcome;
    QStringList shown;
};

class OwnedFlowTable : public ::testing::TestWithParam<OwnedFlowCase> {};

TEST_P(OwnedFlowTable, OnlyARealFailureReachesTheDisplay) {
    const OwnedFlowCase& c = GetParam();
    QObject owner;
    QStringList shown;
    auto finished = std::make_shared<bool>(false);
    startOwnedFlow(&owner, flowEndingWith(c.outcome, finished),
                   [&shown](const AppError& error) { shown << error.message; });
    ASSERT_TRUE(waitUntil([&] { return *finished; }));
    spinFor(20ms);  // the end is taken from the event loop
    EXPECT_EQ(shown, c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, OwnedFlowTable,
    ::testing::Values(
        OwnedFlowCase{"success", Result<int>(3), {}},
        OwnedFlowCase{
            "server", fail(AppError::server(QStringLiteral("Recusado."))), {QStringLiteral("Recusado.")}},
        OwnedFlowCase{"storage",
                      fail(AppError::storage(QStringLiteral("Sem banco."), QStringLiteral("disk I/O error"))),
                      {QStringLiteral("Sem banco.")}},
        OwnedFlowCase{"timeout",
                      fail(AppError::timeout(QStringLiteral("Sem resposta."), 4)),
                      {QStringLiteral("Sem resposta.")}},
        OwnedFlowCase{"cancelled", fail(AppError::cancelled(QStringLiteral("Operacao cancelada."))), {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OwnedFlow, AnOwnerGoneMidFlowTakesNothing) {
    auto owner = std::make_unique<QObject>();
    int shown = 0;
    auto finished = std::make_shared<bool>(false);
    startOwnedFlow(owner.get(), flowEndingWith(fail(AppError::server(QStringLiteral("Recusado."))), finished),
                   [&shown](const AppError&) { ++shown; });
    owner.reset();
    ASSERT_TRUE(waitUntil([&] { return *finished; }));
    spinFor(20ms);
    EXPECT_EQ(shown, 0);
}

// A UI's showError is a coroutine: it is started for the owner too, and runs to its end.
TEST(OwnedFlow, ADisplayThatIsACoroutineRuns) {
    QObject owner;
    QStringList shown;
    auto finished = std::make_shared<bool>(false);
    auto display = [&shown](const AppError& error) { return showLater(&shown, error); };
    startOwnedFlow(&owner, flowEndingWith(fail(AppError::parse(QStringLiteral("Ilegivel."))), finished),
                   display);
    EXPECT_TRUE(waitUntil([&] { return !shown.isEmpty(); }));
    EXPECT_EQ(shown, QStringList{QStringLiteral("Ilegivel.")});
}

// A flow that reports its own failures is only started: it runs to its end with its owner.
TEST(OwnedFlow, AFlowWithoutResultRunsToItsEnd) {
    QObject owner;
    bool ran = false;
    auto flow = [](bool& ran) -> QCoro::Task<void> {
        co_await QCoro::sleepFor(5ms);
        ran = true;
    };
    startOwnedFlow(&owner, flow(ran));
    EXPECT_TRUE(waitUntil([&] { return ran; }));
}

}  // namespace
