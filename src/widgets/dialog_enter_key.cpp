#include "widgets/dialog_enter_key.h"

#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>

namespace {

class EnterKeyRule : public QObject {
public:
    EnterKeyRule(QDialog* dialog, QPushButton* action)
        : QObject(dialog), m_watched(dialog), m_dialog(dialog), m_action(action) {
        dialog->installEventFilter(this);
        resetDefaults();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Compared as a plain object: the dialog may already be a bare QObject in its destructor.
        if (watched != m_watched)
            return false;
        if (event->type() == QEvent::Show) {
            // QDialog picks its default button right after the show event: reset it then.
            QMetaObject::invokeMethod(this, &EnterKeyRule::resetDefaults, Qt::QueuedConnection);
            resetDefaults();
            return false;
        }
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        if (m_action && m_action->isVisible() && m_action->isEnabled())
            m_action->click();
        return true;
    }

private:
    void resetDefaults() {
        if (!m_dialog)
            return;
        for (QPushButton* button : m_dialog->findChildren<QPushButton*>()) {
            if (button->window() != m_dialog)
                continue;  // a message dialog opened over this one keeps its own rule
            if (button != m_action)
                button->setDefault(false);
        }
        if (m_action)
            m_action->setDefault(true);
    }

    const QObject* m_watched;
    QPointer<QDialog> m_dialog;
    QPointer<QPushButton> m_action;
};

}  // namespace

void keepEnterForAction(QDialog* dialog, QPushButton* action) {
    if (dialog)
        new EnterKeyRule(dialog, action);
}
