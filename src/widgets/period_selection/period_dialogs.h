#pragma once

#include <QDate>
#include <QDialog>
#include <QList>

#include "screens/notes_screen/notes_screen_state.h"

class QCalendarWidget;
class QComboBox;
class QPushButton;

// "Selecionar mes": a month and a year, the years newest first. A year that the list does
// not hold stays selected (the box shows none) until the user picks one.
class MonthPickerDialog : public QDialog {
    Q_OBJECT
public:
    static const QStringList& monthNames();

    MonthPickerDialog(NotesMonth initial, QList<int> years, QWidget* parent = nullptr);

    NotesMonth selection() const { return m_selection; }
    QComboBox* monthBox() const { return m_month; }
    QComboBox* yearBox() const { return m_year; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    NotesMonth m_selection;
    QComboBox* m_month = nullptr;
    QComboBox* m_year = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

// The calendar of the date boxes, in Brazilian Portuguese, limited to [first, last].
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
