#include "screens/busy_scope.h"

#include <QTimer>
#include <memory>

#include <gtest/gtest.h>
#include <QCoroTimer>

#include "run_task.h"

namespace {

// An owner as a screen's state holds it: the count and the guard's generation are its own.
class BusyOwner : public QObject {
public:
    ScopeGeneration generation;
    int changes = 0;
    BusyCount count{[this] { ++changes; }};
    AsyncScope scope() const { return AsyncScope(this, generation, AsyncScope::Follow::Open); }
};

TEST(BusyScope, NestedRunsKeepTheOwnerBusyUntilTheLastEnds) {
    BusyOwner owner;
    {
        BusyScope first(owner.count, owner.scope());
        {
            const BusyScope second(owner.count, owner.scope());
            EXPECT_EQ(owner.count.runs(), 2);
        }
        EXPECT_TRUE(owner.count.isBusy()) << "the outer run still goes";
        first.end();
        EXPECT_FALSE(owner.count.isBusy());
        first.end();
        EXPECT_EQ(owner.count.runs(), 0) << "a second end counts for nothing";
    }
    EXPECT_EQ(owner.count.runs(), 0) << "the destruction after end() counts for nothing";
    EXPECT_EQ(owner.changes, 4) << "each start and end told once";
}

TEST(BusyScope, AClosedOwnerIsLeftAlone) {
    BusyOwner owner;
    {
        const BusyScope run(owner.count, owner.scope());
        owner.generation.close();
    }
    EXPECT_EQ(owner.count.runs(), 1);
    EXPECT_EQ(owner.changes, 1);
}

// The run outlives its owner across a wait: its end must not reach into the freed owner
// (the sanitizer build catches a write there).
QCoro::Task<int> runOutlivingItsOwner(BusyOwner* owner, std::unique_ptr<BusyOwner>* holder) {
    const BusyScope run(owner->count, owner->scope());
    QTimer::singleShot(0, [holder] { holder->reset(); });
    QTimer later;
    later.setSingleShot(true);
    later.start(1);
    co_await later;
    co_return 1;
}

TEST(BusyScope, EndsQuietlyWhenTheOwnerWentDuringAWait) {
    auto owner = std::make_unique<BusyOwner>();
    EXPECT_EQ(runTask(runOutlivingItsOwner(owner.get(), &owner)), 1);
    EXPECT_EQ(owner, nullptr);
}

}  // namespace
