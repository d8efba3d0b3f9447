#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "screens/notes_screen/notes_screen_state.h"

// The screen's dialogs as a test sees them: notices and errors are recorded, the period
// questions are declined. Tests derive from it and script the dialogs they need.
class RecordingNotesUi : public NotesScreenUi {
public:
    struct Notice {
        NotesNoticeKind kind;
        QString message;
        QString title;
    };
    QList<Notice> notices;
    QStringList errors;

    QCoro::Task<void> showNotice(NotesNoticeKind kind, QString message, QString title) override {
        notices.append({kind, message, title});
        co_return;
    }
    QCoro::Task<void> showError(AppError error) override {
        errors << error.message;
        co_return;
    }
    QCoro::Task<bool> askShowWholePeriod(QString, QString) override { co_return false; }
    QCoro::Task<std::optional<PeriodMonth>> pickMonth(PeriodMonth, QList<int>) override {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QDate>> pickDate(QDate, QDate, QDate) override { co_return std::nullopt; }
};
