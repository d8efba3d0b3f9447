// The helpers every screen flow is written with: AsyncScope, runDialog and the printers.
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <memory>

#include <gtest/gtest.h>

#include "run_task.h"
#include "screens/async_scope.h"
#include "widgets/dialog_await.h"

namespace {

// Each case makes one change and checks three scopes: following the open state, following the
// company, and bound only to the owner. A new company ends only the company scope; close ends both
// the open and company scopes; destroying the owner ends all three.
TEST(AsyncScope, EndsWithTheOwnerItsClosingAndForACompanyScopeAnotherCompany) {
    struct Case {
        const char* name;
        std::function<void(std::unique_ptr<QObject>&, ScopeGeneration&)> change;
        bool openScopeAlive;
        bool companyScopeAlive;
    };
    const Case cases[] = {
        {"nothing changed", [](auto&, auto&) {}, true, true},
        {"another company", [](auto&, ScopeGeneration& g) { g.advance(); }, true, false},
        {"closed", [](auto&, ScopeGeneration& g) { g.close(); }, false, false},
        {"owner destroyed", [](std::unique_ptr<QObject>& owner, auto&) { owner.reset(); }, false, false},
    };
    for (const Case& c : cases) {
        // A fresh owner and generation in each case, so one case's change cannot reach the next.
        auto owner = std::make_unique<QObject>();
        // The generation belongs to the owner; it outlives it here only to be changed.
        ScopeGeneration generation;
        const AsyncScope open(owner.get(), generation, AsyncScope::Follow::Open);
        const AsyncScope company(owner.get(), generation, AsyncScope::Follow::Company);
        const AsyncScope ownerOnly(owner.get());
        c.change(owner, generation);
        EXPECT_EQ(static_cast<bool>(open), c.openScopeAlive) << c.name;
        EXPECT_EQ(static_cast<bool>(company), c.companyScopeAlive) << c.name;
        // The owner-only scope lives exactly as long as the owner; only the "owner destroyed" case
        // makes owner null.
        EXPECT_EQ(static_cast<bool>(ownerOnly), owner != nullptr) << c.name;
    }
}

// A company scope remembers the generation current when it was made: advanced once before, it
// holds; advanced again after, it ends.
TEST(AsyncScope, AScopeTakenAfterTheCompanyChangedHolds) {
    QObject owner;
    ScopeGeneration generation;
    generation.advance();
    const AsyncScope scope(&owner, generation);
    EXPECT_TRUE(scope);
    generation.advance();
    EXPECT_FALSE(scope);
}

// The name is set just before done(), so a reader sees it only if it runs after the dialog has
// ended.
class NamedDialog : public QDialog {
public:
    QString name() const { return m_name; }
    void finishWith(const QString& name, int code) {
        m_name = name;
        done(code);
    }

private:
    QString m_name;
};

TEST(RunDialog, ReadsTheAnswerOfTheEndedDialogAndDeletesItLater) {
    QWidget parent;
    // The QPointer turns null when the dialog is deleted, which the last line waits for.
    QPointer<NamedDialog> dialog = new NamedDialog;
    dialog->setParent(&parent, Qt::Dialog);
    // The timer has the dialog as its context and fires once runTask spins the event loop, ending
    // the dialog with Accepted.
    QTimer::singleShot(0, dialog, [dialog] { dialog->finishWith("Ana", QDialog::Accepted); });
    // runDialog takes a member getter here and a lambda in the next test.
    const DialogAnswer<QString> answer = runTask(runDialog<QString>(dialog.data(), &NamedDialog::name));
    EXPECT_EQ(answer.code, QDialog::Accepted);
    EXPECT_EQ(answer.value, "Ana");
    // The dialog is deleted later, not at once, so the event loop must run before the pointer
    // turns null.
    ASSERT_TRUE(waitUntil([&] { return dialog.isNull(); }));
}

TEST(RunDialog, ResumesWithoutAnAnswerWhenTheDialogIsDestroyedWhileOpen) {
    auto parent = std::make_unique<QWidget>();
    auto* dialog = new NamedDialog;
    dialog->setParent(parent.get(), Qt::Dialog);
    // The parent goes while the dialog is open: the flow must still end.
    QTimer::singleShot(0, [&parent] { parent.reset(); });
    const auto readName = [](const NamedDialog& d) { return d.name(); };
    const DialogAnswer<QString> answer = runTask(runDialog<QString>(dialog, readName));
    // A dialog destroyed while open resumes the flow with Rejected and no value.
    EXPECT_EQ(answer.code, QDialog::Rejected);
    EXPECT_FALSE(answer.value);
}

// An error prints its kind, its message and any detail; a failed Result prints only its error; a
// value prints with "value"; an empty Result<void> prints "success".
TEST(TestPrinters, AResultPrintsItsErrorsKindAndText) {
    AppError error = AppError::storage("Falha ao gravar.", "SQLite 8");
    EXPECT_EQ(::testing::PrintToString(error), R"(AppError{Storage, "Falha ao gravar.", detail "SQLite 8"})");
    const Result<int> failed = fail(AppError::server("Nao autorizado."));
    EXPECT_EQ(::testing::PrintToString(failed), R"(AppError{Server, "Nao autorizado."})");
    const Result<QString> ok = QStringLiteral("pronto");
    EXPECT_EQ(::testing::PrintToString(ok), R"(value "pronto")");
    EXPECT_EQ(::testing::PrintToString(Result<void>{}), "success");
}

}  // namespace
