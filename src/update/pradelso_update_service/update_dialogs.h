#pragma once

#include <QColor>
#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <optional>

#include "update/pradelso_update_service/pradelso_update_service.h"

class QLabel;
class QProgressBar;
class QPushButton;

// "512 B", "1.5 KB", "2.0 MB"; nothing larger than MB.
QString formatUpdateBytes(qint64 bytes);
// "50% concluido", with the fraction clamped to 0..1 and halves rounded away from zero.
QString updatePercentText(double fraction);

// What the install dialog shows at one moment.
struct UpdateInstallProgress {
    QString message;
    std::optional<double> fraction;  // none while the total size is unknown
    QString detail;                  // byte counts or the installer's path
};

// The progress line for a download: MB counts, and the fraction when the total is known.
UpdateInstallProgress updateDownloadProgress(qint64 received, std::optional<qint64> total);

// The current progress of one install, telling the dialog whenever it changes.
class UpdateInstallProgressHolder : public QObject {
    Q_OBJECT
public:
    explicit UpdateInstallProgressHolder(QObject* parent = nullptr);
    const UpdateInstallProgress& value() const { return m_value; }
    void setValue(UpdateInstallProgress value);

signals:
    void changed();

private:
    UpdateInstallProgress m_value;
};

// Offers a found update. Accepted: install now; rejected: later (a mandatory update is
// installed however the dialog ends, so it has no "Depois").
class UpdateOfferDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 520;

    UpdateOfferDialog(const PradelsoUpdateInfo& update, bool mandatory, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    QPushButton* laterButton() const { return m_later; }  // null when mandatory
    QPushButton* installButton() const { return m_install; }
    // Texts of the body, top to bottom.
    QStringList bodyTexts() const;

private:
    QLabel* m_title = nullptr;
    QPushButton* m_later = nullptr;
    QPushButton* m_install = nullptr;
    QList<QLabel*> m_body;
};

// A ring 28 px wide: an arc for a known fraction, else spinning.
class UpdateProgressRing : public QWidget {
    Q_OBJECT
public:
    UpdateProgressRing(QColor accent, QWidget* parent = nullptr);
    void setFraction(std::optional<double> fraction);
    std::optional<double> fraction() const { return m_fraction; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_accent;
    std::optional<double> m_fraction;
    QTimer m_spin;
    int m_angle = 0;
};

// The download-and-start dialog: no buttons, and neither Escape nor the window's close
// button ends it; only finish() does.
class UpdateInstallDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 520;
    static constexpr QRgb kMandatoryAccent = 0xFFD92D20;
    static constexpr QRgb kAccent = 0xFFC5161D;

    UpdateInstallDialog(const PradelsoUpdateInfo& update, UpdateInstallProgressHolder* progress,
                        bool mandatory, QWidget* parent = nullptr);

    void finish();
    void reject() override;

    QLabel* messageLabel() const { return m_message; }
    QLabel* percentLabel() const { return m_percent; }
    QLabel* detailLabel() const { return m_detail; }
    QProgressBar* progressBar() const { return m_bar; }
    UpdateProgressRing* ring() const { return m_ring; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showProgress();

    QPointer<UpdateInstallProgressHolder> m_progress;
    bool m_finishing = false;
    QLabel* m_message = nullptr;
    QLabel* m_percent = nullptr;
    QLabel* m_detail = nullptr;
    QProgressBar* m_bar = nullptr;
    UpdateProgressRing* m_ring = nullptr;
};
