#pragma once

#include <QCoroTask>
#include <QDialog>
#include <QFrame>
#include <optional>

#include "screens/notes_screen/bulk_save/xml_batch_save_options.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// One tappable destination row: a radio mark, its title and a grey subtitle.
class XmlBatchDestinationOption : public QFrame {
    Q_OBJECT
public:
    XmlBatchDestinationOption(const QString& title, const QString& subtitle, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QString title() const;

signals:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_selected = false;
    QLabel* m_mark = nullptr;
    QLabel* m_title = nullptr;
};

// "Salvar XMLs selecionados": destination, format and "remember" of a bulk XML save. Accepted
// only through "Salvar XMLs" with valid options; a click beside it does not close it.
class XmlBatchSaveDialog : public QDialog {
    Q_OBJECT
public:
    XmlBatchSaveDialog(XmlBatchSaveOptions initial, QString automaticFolderPath, QWidget* parent = nullptr);

    const XmlBatchSaveDialogState& state() const { return m_state; }
    std::optional<XmlBatchSaveOptions> options() const { return m_result; }

    XmlBatchDestinationOption* automaticOption() const { return m_automatic; }
    XmlBatchDestinationOption* chooseOption() const { return m_choose; }
    QLineEdit* destinationField() const { return m_destination; }
    QPushButton* chooseButton() const { return m_chooseButton; }
    QPushButton* looseButton() const { return m_loose; }
    QPushButton* compactButton() const { return m_compact; }
    QCheckBox* rememberBox() const { return m_remember; }
    QLabel* errorLabel() const { return m_error; }
    QPushButton* saveButton() const { return m_save; }

private:
    void refresh();
    QCoro::Task<void> chooseFolder();
    void submit();

    XmlBatchSaveDialogState m_state;
    std::optional<XmlBatchSaveOptions> m_result;
    XmlBatchDestinationOption* m_automatic = nullptr;
    XmlBatchDestinationOption* m_choose = nullptr;
    QLineEdit* m_destination = nullptr;
    QPushButton* m_chooseButton = nullptr;
    QPushButton* m_loose = nullptr;
    QPushButton* m_compact = nullptr;
    QCheckBox* m_remember = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_save = nullptr;
};

// "Preparando todos os XMLs": a dimming layer over the whole window that takes every click
// and key while the filter is queried again, with a centred card and a spinner. Keeps the
// keyboard focus: Tab never reaches the controls underneath. Follows the window's size.
class XmlPreparingOverlay : public QWidget {
    Q_OBJECT
public:
    explicit XmlPreparingOverlay(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// Shows the dialog modally; the chosen options, or none when cancelled.
QCoro::Task<std::optional<XmlBatchSaveOptions>> askXmlBatchSaveOptions(QWidget* parent,
                                                                       XmlBatchSaveOptions initial,
                                                                       QString automaticFolderPath);
