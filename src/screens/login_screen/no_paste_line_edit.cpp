#include "screens/login_screen/no_paste_line_edit.h"

NoPasteLineEdit::NoPasteLineEdit(QWidget* parent) : QLineEdit(parent) {
    setEchoMode(QLineEdit::Password);
    setContextMenuPolicy(Qt::NoContextMenu);
    // A drop would be undone anyway; refusing it spares the user the flicker.
    setAcceptDrops(false);
    setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                        Qt::ImhNoAutoUppercase);
    usePasswordBullets(this);
    connect(this, &QLineEdit::textEdited, this, &NoPasteLineEdit::judge);
    // A setText() by code is the new state to go back to.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (m_eventDepth == 0)
            remember();
    });
}

bool NoPasteLineEdit::event(QEvent* event) {
    // Every user edit arrives inside an event of this field (keys, shortcut, mouse, drop,
    // input method), and some of them move the cursor before textEdited: take the state to
    // go back to before the event runs.
    if (m_eventDepth == 0)
        remember();
    ++m_eventDepth;
    const bool handled = QLineEdit::event(event);
    --m_eventDepth;
    return handled;
}

void NoPasteLineEdit::remember() {
    if (m_reverting)
        return;
    m_text = text();
    m_cursor = cursorPosition();
    m_selectionStart = selectionStart();
    m_selectionLength = selectedText().size();
}

void NoPasteLineEdit::judge(const QString& newText) {
    if (m_reverting)
        return;
    if (newText.size() < m_text.size() + 2) {
        remember();
        return;
    }
    m_reverting = true;
    setText(m_text);
    if (m_selectionStart >= 0 && m_selectionLength > 0) {
        // Keep the side the cursor was on.
        if (m_cursor == m_selectionStart) {
            setSelection(m_selectionStart + m_selectionLength, -m_selectionLength);
        } else {
            setSelection(m_selectionStart, m_selectionLength);
        }
    } else {
        setCursorPosition(m_cursor);
    }
    m_reverting = false;
}

void usePasswordBullets(QLineEdit* field) {
    field->setEchoMode(QLineEdit::Password);
    field->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));
}
