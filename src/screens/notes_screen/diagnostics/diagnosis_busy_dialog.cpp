/*
 * Shows a modal dialog with an indeterminate progress bar while XMLs are loaded for comparison.
 * Its one Cancelar button passes the request to the caller's callback once, then disables itself.
 * The dialog stays open until the caller closes it.
 */
#include "screens/notes_screen/diagnostics/diagnosis_busy_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "theme/theme_style.h"
#include "widgets/dialog_enter_key.h"

DiagnosisBusyDialog::DiagnosisBusyDialog(std::function<void()> cancel, QWidget* parent)
    : QDialog(parent), m_onCancel(std::move(cancel)) {
    setWindowTitle(QStringLiteral("Ver erro"));
    setModal(true);
    setMinimumWidth(420);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    auto* text = new QLabel(QStringLiteral("Carregando XMLs para comparar notas com o mesmo erro..."), this);
    text->setWordWrap(true);
    column->addWidget(text);
    auto* bar = new QProgressBar(this);
    // A 0..0 range makes the bar an indeterminate busy indicator, since the load has no known
    // length.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    column->addWidget(bar);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    m_cancel->setAutoDefault(false);
    ThemeStyle::setButtonVariant(m_cancel, ThemeStyle::ButtonVariant::Text);
    buttons->addWidget(m_cancel);
    column->addLayout(buttons);
    // Clicks go through reject, the same path Escape takes, so both cancel the same way.
    connect(m_cancel, &QPushButton::clicked, this, &DiagnosisBusyDialog::reject);
    keepEnterForAction(this);
}

void DiagnosisBusyDialog::reject() {
    // The search closes the dialog itself when it ends; until then the button only asks.
    if (m_onCancel)
        std::exchange(m_onCancel, {})();
    m_cancel->setEnabled(false);
    m_cancel->setText(QStringLiteral("Cancelando..."));
}
