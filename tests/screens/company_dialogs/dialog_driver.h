#pragma once

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <optional>

#include <QCoroTask>

#include "run_task.h"
#include "widgets/app_message_dialog/app_message_dialog.h"

// A task left running while the test body acts on the dialogs it opens.
template <typename T>
class Running {
public:
    explicit Running(QCoro::Task<T> task) : m_result(std::make_shared<std::optional<T>>()) {
        auto wrapper = [](QCoro::Task<T> inner, std::shared_ptr<std::optional<T>> out) -> QCoro::Task<void> {
            out->emplace(co_await std::move(inner));
        };
        wrapper(std::move(task), m_result);
    }
    bool done() const { return m_result->has_value(); }
    // Waits for the end; aborts the test program's wait after the timeout.
    const T& result() const {
        waitUntil([this] { return done(); });
        return m_result->value();
    }

private:
    std::shared_ptr<std::optional<T>> m_result;
};

// The topmost modal dialog of a type, once it is open.
template <typename Dialog>
Dialog* waitForDialog() {
    Dialog* found = nullptr;
    waitUntil([&found] {
        found = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        return found != nullptr && found->isVisible();
    });
    return found;
}

// What a message dialog said before the test pressed one of its buttons.
struct SeenMessage {
    QString title;
    QString message;
    QStringList buttons;
    AppMessageKind kind = AppMessageKind::Info;
};

// Waits for a message dialog, records it and presses the button with that label.
inline SeenMessage answerMessage(const QString& button) {
    SeenMessage seen;
    AppMessageDialog* dialog = waitForDialog<AppMessageDialog>();
    if (!dialog) {
        ADD_FAILURE() << "no message dialog opened";
        return seen;
    }
    seen.title = dialog->titleLabel()->text();
    seen.message = dialog->messageLabel()->text();
    seen.kind = dialog->kind();
    for (QPushButton* candidate : dialog->buttons())
        seen.buttons << candidate->text();
    for (QPushButton* candidate : dialog->buttons()) {
        if (candidate->text() == button) {
            QPointer<AppMessageDialog> guard(dialog);
            QTest::mouseClick(candidate, Qt::LeftButton);
            // The dialog is deleted once whoever awaited it has resumed.
            waitUntil([guard] { return guard.isNull(); });
            return seen;
        }
    }
    ADD_FAILURE() << "no button " << button.toStdString() << " in " << seen.title.toStdString();
    return seen;
}
