#include "screens/login_screen/no_paste_line_edit.h"

NoPasteLineEdit::NoPasteLineEdit(QWidget* parent) : QLineEdit(parent) {
    setEchoMode(QLineEdit::Password);
    setContextMenuPolicy(Qt::NoContextMenu);
    // A drop would be undone anyway; refusing it spares the user the flicker.
    setAcceptDrops(false);
    setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                        Qt::ImhNoAutoUppercase);
    usePasswordBullets(this);
    // textEdited comes before the cursor and selection signals of the same edit, so the
    // remembered state is still the one from before it.
    connect(this, &QLineEdit::textEdited, this, &NoPasteLineEdit::judge);
    connect(this, &QLineEdit::textChanged, this, [this] { remember(); });
    connect(this, &QLineEdit::cursorPositionChanged, this, [this] { remember(); });
    connect(this, &QLineEdit::selectionChanged, this, [this] { remember(); });
}

void NoPasteLineEdit::remember() {
    if (m_reverting) return;
    m_text = text();
    m_cursor = cursorPosition();
    m_selectionStart = selectionStart();
    m_selectionLength = selectedText().size();
}

void NoPasteLineEdit::judge(const QString& newText) {
    if (m_reverting) return;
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
