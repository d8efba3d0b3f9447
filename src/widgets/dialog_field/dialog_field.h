#pragma once

#include <QIcon>
#include <QWidget>

#include "widgets/dialog_field/input_filters.h"

class QAction;
class QLabel;
class QLineEdit;
class QTimer;

// One input row of the company dialogs: a label over a single-line field of fixed width,
// with an optional button at the field's end and an optional input filter.
class DialogField : public QWidget {
    Q_OBJECT
public:
    DialogField(const QString& label, int width, QWidget* parent = nullptr);

    QLineEdit* edit() const { return m_edit; }
    QLabel* label() const { return m_label; }
    void setFilter(const InputFilterRule& rule);
    QAction* addSuffix(const QIcon& icon, const QString& toolTip);

private:
    QLabel* m_label = nullptr;
    QLineEdit* m_edit = nullptr;
};

// Shows a small turning progress circle (16 by 16, stroke 2) in place of an action's icon
// while on; gives the icon back when off.
class BusyIcon : public QObject {
    Q_OBJECT
public:
    BusyIcon(QAction* action, QObject* parent);
    BusyIcon(class QAbstractButton* button, QObject* parent);
    void setBusy(bool busy);
    bool busy() const;

    static QIcon progressCircle(const QColor& colour, int angle);

private:
    void show(const QIcon& icon);

    QAction* m_action = nullptr;
    class QAbstractButton* m_button = nullptr;
    QIcon m_idle;
    QTimer* m_timer = nullptr;
    int m_angle = 0;
};
