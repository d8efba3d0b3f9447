#pragma once

#include <QLineEdit>

// A password field that refuses pastes: any edit that makes the text 2 or more characters
// longer at once is undone, keeping the previous text, cursor and selection. Judged by length
// alone, so it covers every way text arrives (shortcut, middle-click selection, drop, input
// method commit); typing, deleting and replacing a selection pass. No context menu at all.
// Programmatic setText() is not judged.
class NoPasteLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit NoPasteLineEdit(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;

private:
    void remember();
    void judge(const QString& text);

    QString m_text;
    int m_cursor = 0;
    int m_selectionStart = -1;
    int m_selectionLength = 0;
    bool m_reverting = false;
    int m_eventDepth = 0;
};

// Shows every character of a password as "•".
void usePasswordBullets(QLineEdit* field);
