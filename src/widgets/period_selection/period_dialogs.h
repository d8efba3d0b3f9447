#pragma once

#include <QCoroTask>
#include <QDate>
#include <QDialog>
#include <QList>
#include <QString>
#include <optional>

#include "models/period_rules.h"

class QCalendarWidget;
class QComboBox;
class QPushButton;

// "Selecionar mes": a month and a year, the years newest first. A year that the list does
// not hold stays selected (the box shows none) until the user picks one.
class MonthPickerDialog : public QDialog {
    Q_OBJECT
public:
    static const QStringList& monthNames();

    MonthPickerDialog(PeriodMonth initial, QList<int> years, QWidget* parent = nullptr);

    PeriodMonth selection() const { return m_selection; }
    QComboBox* monthBox() const { return m_month; }
    QComboBox* yearBox() const { return m_year; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    PeriodMonth m_selection;
    QComboBox* m_month = nullptr;
    QComboBox* m_year = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

// "Selecionar data": the calendar of the date boxes, in Brazilian Portuguese, limited to
// [first, last].
class DatePickerDialog : public QDialog {
    Q_OBJECT
public:
    DatePickerDialog(QDate initial, QDate first, QDate last, QWidget* parent = nullptr);

    QDate selectedDate() const;
    QCalendarWidget* calendar() const { return m_calendar; }
    QPushButton* okButton() const { return m_ok; }

private:
    QCalendarWidget* m_calendar = nullptr;
    QPushButton* m_ok = nullptr;
};

// The pickers run modally over `parent` until closed; none when closed without a choice or
// when the dialog went away. An empty title keeps the dialog's own.
QCoro::Task<std::optional<PeriodMonth>> pickMonthOver(QWidget* parent, PeriodMonth initial, QList<int> years);
QCoro::Task<std::optional<QDate>> pickDateOver(QWidget* parent, QDate initial, QDate first, QDate last,
                                               QString title = {});
