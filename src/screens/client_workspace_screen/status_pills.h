#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

#include "screens/client_workspace_screen/certificate_status.h"
#include "widgets/material_icons.h"
#include "widgets/tool_tips/plain_tool_tip.h"

// A rounded one-line pill, 28 high: an optional mark and the label cut with an ellipsis, in
// the foreground colour on the background, bordered by the foreground at a given opacity.
// Colours left empty come from the palette at paint time (surfaceMuted, textMuted).
class StatusPill : public QWidget {
    Q_OBJECT

public:
    explicit StatusPill(QWidget* parent = nullptr);

    void setLabel(const QString& label);
    const QString& label() const { return m_label; }
    // A short symbol drawn before the label: text, or an icon of the Material Icons font.
    void setMark(const QString& mark);
    void setMark(MaterialIcon icon);
    // The icon before the label, if the mark is one.
    std::optional<MaterialIcon> markIcon() const { return m_markIcon; }
    void setColours(std::optional<QColor> foreground, std::optional<QColor> background,
                    std::optional<QColor> border = std::nullopt, qreal borderOpacity = 0.24);
    QColor foreground() const;
    QColor background() const;
    void setSemiBold(bool semiBold);

    QSize sizeHint() const override;
    // True while the pill is narrower than its label (the row is full) and shows it cut.
    bool isLabelCut() const;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;
    QFont markFont() const;
    QRect labelArea() const;

    QString m_label;
    QString m_mark;
    std::optional<MaterialIcon> m_markIcon;
    std::optional<QColor> m_foreground;
    std::optional<QColor> m_background;
    std::optional<QColor> m_border;
    qreal m_borderOpacity = 0.24;
    bool m_semiBold = false;
};

// The selected company's certificate state; a click runs the certificate action when one
// is enabled.
class CertificatePill : public StatusPill {
    Q_OBJECT

public:
    explicit CertificatePill(QWidget* parent = nullptr);

    // Recomputes the status for `now`.
    void showStatus(const PradelsoCompany& company, const QDateTime& now);
    const CertificateStatus& status() const { return m_status; }
    void setClickable(bool clickable);
    bool isClickable() const { return m_clickable; }
    void setCompact(bool compact);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CertificateStatus m_status;
    bool m_clickable = false;
};

// A 28-high chip: a bold value and a small grey label on a tint.
class MetricChip : public QWidget {
    Q_OBJECT

public:
    MetricChip(const QString& label, const QColor& tint, QWidget* parent = nullptr);
    void setValue(qsizetype value);
    QString valueText() const;

private:
    class QLabel* m_value = nullptr;
};
