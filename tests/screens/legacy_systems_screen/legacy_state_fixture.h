// The legacy page's state against the stand-in server and a real database file, with a clock
// the tests set, a key file in the temporary folder and the dialogs answered by a script.
#pragma once

#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <QCoroTimer>

#include "local_database/local_database.h"
#include "platform/secret_protection.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "run_task.h"
#include "screens/legacy_systems_screen/access/legacy_access_request_dialog_state.h"
#include "screens/legacy_systems_screen/access/legacy_users_dialog_state.h"
#include "screens/legacy_systems_screen/legacy_systems_state.h"
#include "stand_in_server.h"
#include "unexpected_calls.h"

namespace legacy_test {

using namespace std::chrono_literals;

inline const std::string kAuth7 = "/api/ovrin-pradelso/companies/7/legacy-systems/auth";
inline const std::string kAuth = "/api/ovrin-pradelso/legacy-systems/auth";
inline const QString kTitle = "Antigo modulo pradelso Tolvar";

inline PradelsoCompany company(qint64 id) {
    PradelsoCompany c;
    c.id = id;
    c.name = QStringLiteral("Loja %1").arg(id);
    return c;
}

// A message as a scripted UI recorded it.
struct ShownMessage {
    LegacyMessageKind kind;
    QString text;
    QString title;
};

// The logins' and access requests' own UI: their messages and dialogs, recorded apart from
// the page's.
class ScriptedAccessUi : public LegacyAccessUi {
public:
    using Message = ShownMessage;
    QList<Message> messages;
    QStringList errors;
    QStringList questions;
    QStringList questionTitles;
    bool confirmAnswer = false;
    // Every users dialog opened, and whether it is still waiting.
    QList<QPointer<LegacyUsersDialogState>> dialogs;
    int openDialogs = 0;
    // Every access request dialog opened; it stays open until its state closes.
    QList<QPointer<LegacyAccessRequestDialogState>> accessDialogs;

    QCoro::Task<void> showMessage(LegacyMessageKind kind, QString message, QString title) override {
        messages.append({kind, message, title});
        co_return;
    }
    QCoro::Task<void> showError(AppError error) override {
        errors << error.message;
        co_return;
    }
    QCoro::Task<bool> confirm(QString message, QString title, QString) override {
        questions << message;
        questionTitles << title;
        co_return confirmAnswer;
    }
    // Stays "open" until the dialog state closes or goes away; the test drives it.
    QCoro::Task<void> runUsersDialog(LegacyUsersDialogState* dialog) override {
        QPointer<LegacyUsersDialogState> shown(dialog);
        const std::shared_ptr<bool> alive = m_alive;
        dialogs.append(shown);
        ++openDialogs;
        while (shown && shown->isOpen())
            co_await QCoro::sleepFor(5ms);
        if (*alive)
            --openDialogs;
    }
    QCoro::Task<void> runAccessRequestDialog(LegacyAccessRequestDialogState* dialog) override {
        QPointer<LegacyAccessRequestDialogState> shown(dialog);
        accessDialogs.append(shown);
        while (shown && shown->isOpen())
            co_await QCoro::sleepFor(5ms);
    }

    ~ScriptedAccessUi() override { *m_alive = false; }
    LegacyUsersDialogState* lastDialog() const { return dialogs.isEmpty() ? nullptr : dialogs.last().data(); }

private:
    // A dialog wait may end after the test that started it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class ScriptedLegacyUi : public LegacySystemsScreenUi,
                         public LegacySpedUi,
                         public LegacyXmlUi,
                         public LegacyReportUi {
public:
    using Message = ShownMessage;
    QList<Message> messages;
    QStringList errors;
    QStringList questions;
    QStringList questionTitles;
    bool confirmAnswer = false;
    std::optional<QDate> dateAnswer;
    QDate dateInitial, dateFirst, dateLast;
    QString dateHelp;
    // The logins and access requests, each with its own record.
    ScriptedAccessUi access;

    QCoro::Task<void> showMessage(LegacyMessageKind kind, QString message, QString title) override {
        messages.append({kind, message, title});
        co_return;
    }
    QCoro::Task<void> showError(AppError error) override {
        errors << error.message;
        co_return;
    }
    QCoro::Task<bool> confirm(QString message, QString title, QString) override {
        questions << message;
        questionTitles << title;
        co_return confirmAnswer;
    }
    QCoro::Task<std::optional<QDate>> pickDate(QDate initial, QDate first, QDate last,
                                               QString help) override {
        dateInitial = initial;
        dateFirst = first;
        dateLast = last;
        dateHelp = help;
        co_return dateAnswer;
    }
    QStringList copied;
    void copyText(QString text) override { copied << text; }
    // The XML dialogs shown, as their data stood when they opened.
    std::vector<LegacyXmlView::LegacyXmlViewState> xmlDialogs;
    QCoro::Task<void> runXmlDialog(LegacyXmlView::LegacyXmlViewState* dialog) override {
        xmlDialogs.push_back(*dialog);
        co_return;
    }
    struct PdfView {
        QString title;
        QString pdfPath;
    };
    QList<PdfView> pdfViews;
    QCoro::Task<void> showPdfViewer(QString title, QString pdfPath) override {
        pdfViews.append({title, pdfPath});
        co_return;
    }

    // The dialogs with a default answer that a test must script (in a fake of its own) or
    // allow through `calls`; any other call fails the test.
    UnexpectedCalls calls{"LegacySystemsScreenUi"};
    QCoro::Task<std::optional<LegacyDownloadOptions>> runDownloadOptionsDialog(LegacyDownloadOptions,
                                                                               QString) override {
        calls.record("runDownloadOptionsDialog");
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> pickDownloadFolder() override {
        calls.record("pickDownloadFolder");
        co_return std::nullopt;
    }
    void showProgress(QString, LegacyTransferProgress) override { calls.record("showProgress"); }
    void updateProgress(LegacyTransferProgress) override { calls.record("updateProgress"); }
    QCoro::Task<void> closeProgress() override {
        calls.record("closeProgress");
        co_return;
    }
    QCoro::Task<void> runSpedDialog(LegacySpedDialogState*) override {
        calls.record("runSpedDialog");
        co_return;
    }
};

// The page's UIs: the one scripted fake, and its access record for the logins.
inline LegacyPageUis uisOf(ScriptedLegacyUi& ui) {
    return LegacyPageUis{ui, ui, ui, ui, ui.access};
}

class LegacyStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        client.setBaseUrl(server.baseUrl());
        client.setToken("T0k3n");
        server.reply("POST", kAuth7,
                     StandInReply::json(R"({"ok":true,"legacy_user":{"id":"41"},"companies":[]})"));
        server.reply("POST", kAuth, StandInReply::json(R"({"ok":true})"));
    }
    void TearDown() override {
        state.reset();
        spinFor(20ms);
    }
    LegacySystemsScreenState& make(std::optional<PradelsoCompany> c = company(7), bool active = true) {
        state.reset();
        state = std::make_unique<LegacySystemsScreenState>(
            client, std::move(c), active, uisOf(ui),
            LegacySystemsServices::withDatabase(database, &protector, [this] { return today; }));
        state->start();
        EXPECT_TRUE(waitUntil([&] { return !state->loadingAccounts(); }));
        return *state;
    }
    std::shared_ptr<SqliteConnection> db() {
        auto handle = runTask(database.database());
        EXPECT_TRUE(handle);
        return *handle;
    }
    SqlRows rows() {
        auto result = runTask(db()->query("SELECT * FROM legacy_tolvar_accounts ORDER BY id"));
        EXPECT_TRUE(result);
        return *result;
    }
    void insertRow(const QString& email, const QString& password, const QString& updatedAt,
                   qint64 legacyId = 1) {
        SqlValues values{email, password, legacyId, updatedAt};
        ASSERT_TRUE(
            runTask(db()->execute("INSERT INTO legacy_tolvar_accounts (source_type, email, password, "
                                  "legacy_user_id, updated_at) VALUES ('tolvar', ?, ?, ?, ?)",
                                  values)));
    }
    std::optional<QString> setting(const QString& key) {
        auto value = runTask(database.settingValue(key));
        EXPECT_TRUE(value);
        return value ? *value : std::nullopt;
    }
    // Opens the users dialog from the page and gives its state.
    LegacyUsersDialogState* openDialog() {
        const int before = static_cast<int>(ui.access.dialogs.size());
        QCoro::connect(state->access().openLegacyUsersDialog(), state.get(), [] {});
        EXPECT_TRUE(waitUntil([&] { return ui.access.dialogs.size() > before; }));
        return ui.access.lastDialog();
    }
    void submit(LegacyUsersDialogState* dialog, const QString& user, const QString& password) {
        dialog->setUser(user);
        dialog->setPassword(password);
        runTask(dialog->submit());
    }

    StandInServer server;
    PradelsoApiClient client{"https://default.invalid"};
    QTemporaryDir folder;
    LocalDatabase database{folder.path() + "/dados"};
    SecretProtector protector{folder.path() + "/config/secret.key"};
    QDate today{2025, 2, 15};
    ScriptedLegacyUi ui;
    std::unique_ptr<LegacySystemsScreenState> state;
};

}  // namespace legacy_test
