#pragma once

#include <QApplication>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "local_database/local_database.h"
#include "platform/secret_protection.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "run_task.h"
#include "screens/login_screen/login_screen.h"
#include "screens/login_screen/login_screen_controller.h"
#include "session_store/session_store.h"
#include "stand_in_server.h"
#include "widgets/app_message_dialog/app_message_dialog.h"

#include <QLabel>
#include <QPushButton>

// A message dialog as the user saw it before closing it with its first button.
struct SeenLoginMessage {
    AppMessageKind kind = AppMessageKind::Info;
    QString title;
    QString message;
};

// Closes every message dialog that opens, after recording it.
class MessageWatcher {
public:
    MessageWatcher() {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<AppMessageDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            seen.append({dialog->kind(), dialog->titleLabel()->text(), dialog->messageLabel()->text()});
            dialog->buttons().value(0) ? dialog->buttons().value(0)->click() : dialog->reject();
        });
        m_timer.start();
    }
    QList<SeenLoginMessage> seen;

private:
    QTimer m_timer;
};

inline PradelsoUser savedUser(qint64 id, const QString& name, const QString& profile) {
    PradelsoUser user;
    user.id = id;
    user.name = name;
    user.profile = profile;
    return user;
}

// A real data folder, the stand-in server as the default server, and the login screen.
class LoginScreenFixture {
protected:
    LoginScreenFixture()
        : m_database(m_folder.filePath(QStringLiteral("dados"))),
          m_protector(m_folder.filePath(QStringLiteral("config/secret.key"))),
          m_store(m_database, m_protector, server.baseUrl()),
          client(server.baseUrl()) {}
    ~LoginScreenFixture() { closeScreen(); }

    // Builds the screen, which starts resuming at once.
    LoginScreen& openScreen() {
        closeScreen();
        screen = std::make_unique<LoginScreen>(
            client, m_store,
            [this](LoginResult result) {
                loggedIn.append(result);
                // As the shell does: the workspace replaces the screen inside the callback.
                if (destroyOnLogin)
                    screen.reset();
            },
            [this](const QString& link) -> std::optional<QString> {
                openedLinks.append(link);
                return linkFailure;
            });
        screen->resize(1000, 760);
        screen->show();
        return *screen;
    }

    // The screen's flows await the store, the database and the client, which go with the
    // fixture: the screen is let go once the saved login has been read and no login runs.
    void closeScreen() {
        const bool ended = waitUntil([&] {
            return !screen || (screen->controller().savedLoginRead() && !screen->controller().busy());
        });
        if (!ended)
            ADD_FAILURE() << "the login screen still reads the saved login or logs in";
        screen.reset();
    }

    SavedLogin savedLogin() {
        auto loaded = runTask(m_store.load());
        return loaded.value_or(SavedLogin());
    }

    void saveLogin(const QString& identifier, bool remember, const QString& token, const PradelsoUser& user) {
        auto saved = runTask(m_store.saveLogin(server.baseUrl(), identifier, remember, token, user));
        if (!saved)
            ADD_FAILURE() << saved.error().detail.toStdString();
    }

    QTemporaryDir m_folder;
    StandInServer server;
    LocalDatabase m_database;
    SecretProtector m_protector;
    SessionStore m_store;
    PradelsoApiClient client;
    MessageWatcher messages;
    QList<LoginResult> loggedIn;
    QStringList openedLinks;
    std::optional<QString> linkFailure;
    bool destroyOnLogin = false;
    std::unique_ptr<LoginScreen> screen;
};
