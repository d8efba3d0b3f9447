/*
 * A FileDialogs replacement driven by a script. A test fills the answer queues before the code
 * under test opens a dialog. Each call appends a Call record and pops the front answer from its
 * own queue. The callback then runs from a zero-delay QTimer, so it fires only once the event loop
 * turns, never inside the call. An empty queue answers as cancelled, which means nullopt or an
 * empty list.
 */
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <optional>

#include "platform/plugins/file_dialogs.h"

// File dialogs that answer from a script, a moment later as a real one would. Records every
// call. Unscripted calls answer as cancelled.
class FakeFileDialogs : public FileDialogs {
public:
    struct Call {
        QString kind;  // "openFile", "openFiles", "pickFolder"
        QString title;
        QList<FileTypeFilter> filters;
        QString confirmButtonText;
        QString initialFolder;
    };

    // One queue per method, consumed from the front, so answers are given in the order they were
    // pushed.
    std::deque<std::optional<QString>> fileAnswers;
    std::deque<QStringList> filesAnswers;
    std::deque<std::optional<QString>> folderAnswers;
    QList<Call> calls;

    void openFile(QWidget*, const QString& title, const QList<FileTypeFilter>& filters,
                  std::function<void(std::optional<QString>)> done) override {
        // openFile has no button text or starting folder, so those fields stay empty in the
        // record.
        calls.append({QStringLiteral("openFile"), title, filters, {}, {}});
        answerLater(std::move(done), take(fileAnswers));
    }
    void openFiles(QWidget*, const QString& title, const QList<FileTypeFilter>& filters,
                   std::function<void(QStringList)> done) override {
        calls.append({QStringLiteral("openFiles"), title, filters, {}, {}});
        // take only handles optional answers, so the list queue is popped here by hand. An empty
        // list plays the cancelled answer.
        QStringList answer = filesAnswers.empty() ? QStringList() : filesAnswers.front();
        if (!filesAnswers.empty())
            filesAnswers.pop_front();
        answerLater(std::move(done), answer);
    }
    void pickFolder(QWidget*, const QString& title, const QString& confirmButtonText,
                    const QString& initialFolder, std::function<void(std::optional<QString>)> done) override {
        calls.append({QStringLiteral("pickFolder"), title, {}, confirmButtonText, initialFolder});
        answerLater(std::move(done), take(folderAnswers));
    }

private:
    static std::optional<QString> take(std::deque<std::optional<QString>>& answers) {
        if (answers.empty())
            return std::nullopt;
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
    template <typename T>
    static void answerLater(std::function<void(T)> done, T answer) {
        // The answer is captured by value and done is moved in, so the callback holds no
        // references to this object or its queues.
        QTimer::singleShot(0, [done = std::move(done), answer] { done(answer); });
    }
};
