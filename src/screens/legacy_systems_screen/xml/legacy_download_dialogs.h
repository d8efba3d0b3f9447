#pragma once

#include <QDialog>

#include "screens/legacy_systems_screen/xml/legacy_xml_download.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

// "Baixar XMLs do sistema antigo": four option tiles and two check boxes over the options.
class LegacyDownloadOptionsDialog : public QDialog {
    Q_OBJECT
public:
    LegacyDownloadOptionsDialog(LegacyDownloadOptions options, const QString& automaticFolder,
                                QWidget* parent = nullptr);
    const LegacyDownloadOptions& options() const { return m_options; }
    QPushButton* tile(const QString& title) const;

private:
    void refresh();

    LegacyDownloadOptions m_options;
    QList<QPushButton*> m_tiles;
    QCheckBox* m_structured = nullptr;
    QCheckBox* m_remember = nullptr;
};

// The modal progress dialog without buttons: Esc and clicks outside do not close it.
class LegacyProgressDialog : public QDialog {
    Q_OBJECT
public:
    LegacyProgressDialog(const QString& title, QWidget* parent = nullptr);
    void setProgress(const LegacyTransferProgress& progress);
    QString messageText() const;
    QString labelText() const;

protected:
    void reject() override {}

private:
    QProgressBar* m_bar = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_label = nullptr;
};
