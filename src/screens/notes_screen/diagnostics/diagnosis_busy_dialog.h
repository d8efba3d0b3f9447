#pragma once

#include <QDialog>
#include <functional>

class QPushButton;

// Shown while "Ver erro" fetches the XMLs of similar documents; "Cancelar" calls `cancel`
// (the search stops after the current fetch) and the dialog closes when the search ends.
// Escape works as "Cancelar".
class DiagnosisBusyDialog : public QDialog {
    Q_OBJECT
public:
    DiagnosisBusyDialog(std::function<void()> cancel, QWidget* parent = nullptr);
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    void reject() override;

private:
    std::function<void()> m_onCancel;
    QPushButton* m_cancel = nullptr;
};
