/*
 * Builds the two modal period pickers and the coroutines that run them. MonthPickerDialog keeps
 * its own PeriodMonth, changed only by the user's picks, and pickMonthOver reads it once the
 * dialog closes; DatePickerDialog wraps a calendar limited to a range, and pickDateOver reads its
 * selected date. Both dialogs share one Cancel/OK row. Both coroutines return nothing when the
 * dialog was rejected or destroyed during the wait, and otherwise queue its deletion.
 */
#include "widgets/period_selection/period_dialogs.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTextCharFormat>
#include <QVBoxLayout>

#include "theme/theme_style.h"
#include "widgets/dialog_await.h"

namespace {

// The month row's fixed width: with the year field at kYearWidth and 10 px spacing, the month
// field stretches to the remaining 190 px.
constexpr int kRowWidth = 320;
constexpr int kYearWidth = 120;

// A labelled drop-down of the month row.
QWidget* labelled(const QString& label, QComboBox* box, QWidget* parent) {
    auto* field = new QWidget(parent);
    auto* layout = new QVBoxLayout(field);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(new QLabel(label, field));
    layout->addWidget(box);
    return field;
}

// "Cancelar" as a text button, then the filled, focused confirming button.
QHBoxLayout* dialogButtons(QDialog* dialog, QPushButton*& cancel, QPushButton*& ok) {
    // OK is the default button, so Enter accepts; the accept or reject result is what the pick
    // coroutines test.
    cancel = new QPushButton(QStringLiteral("Cancelar"), dialog);
    ThemeStyle::setButtonVariant(cancel, ThemeStyle::ButtonVariant::Text);
    ok = new QPushButton(QStringLiteral("OK"), dialog);
    ThemeStyle::setButtonVariant(ok, ThemeStyle::ButtonVariant::Filled);
    ok->setDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(cancel);
    row->addWidget(ok);
    return row;
}

}  // namespace

const QStringList& MonthPickerDialog::monthNames() {
    // Built once, on the first call, and shared by every dialog; index i holds month i + 1, which
    // the combo box's item data below relies on.
    static const QStringList names{
        QStringLiteral("Janeiro"), QStringLiteral("Fevereiro"), QStringLiteral("Marco"),
        QStringLiteral("Abril"),   QStringLiteral("Maio"),      QStringLiteral("Junho"),
        QStringLiteral("Julho"),   QStringLiteral("Agosto"),    QStringLiteral("Setembro"),
        QStringLiteral("Outubro"), QStringLiteral("Novembro"),  QStringLiteral("Dezembro"),
    };
    return names;
}

MonthPickerDialog::MonthPickerDialog(PeriodMonth initial, QList<int> years, QWidget* parent)
    : QDialog(parent), m_selection(initial) {
    setWindowTitle(QStringLiteral("Selecionar mes"));
    setModal(true);

    m_month = new QComboBox(this);
    // Each item's data is its month number, so findData(initial.month) selects it: month 3 lands
    // on index 2. A month outside 1 to 12 matches no item and leaves the box empty.
    for (int i = 0; i < monthNames().size(); ++i)
        m_month->addItem(monthNames().at(i), i + 1);
    m_month->setCurrentIndex(m_month->findData(initial.month));
    m_year = new QComboBox(this);
    for (int year : years)
        m_year->addItem(QString::number(year), year);
    m_year->setCurrentIndex(m_year->findData(initial.year));
    m_year->setFixedWidth(kYearWidth);
    // activated fires only on a user's choice and not on the setCurrentIndex calls above, so
    // m_selection keeps the initial values until the user picks.
    connect(m_month, &QComboBox::activated, this, [this](int index) {
        const QVariant value = m_month->itemData(index);
        if (value.isValid())
            m_selection.month = value.toInt();
    });
    connect(m_year, &QComboBox::activated, this, [this](int index) {
        const QVariant value = m_year->itemData(index);
        if (value.isValid())
            m_selection.year = value.toInt();
    });

    auto* row = new QWidget(this);
    row->setFixedWidth(kRowWidth);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(10);
    rowLayout->addWidget(labelled(QStringLiteral("Mes"), m_month, row), 1);
    auto* yearField = labelled(QStringLiteral("Ano"), m_year, row);
    yearField->setFixedWidth(kYearWidth);
    rowLayout->addWidget(yearField);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(row);
    layout->addLayout(dialogButtons(this, m_cancel, m_ok));
    m_ok->setFocus();
}

DatePickerDialog::DatePickerDialog(QDate initial, QDate first, QDate last, QWidget* parent)
    : QDialog(parent) {
    // Untitled, the window manager showed the program's name.
    setWindowTitle(QStringLiteral("Selecionar data"));
    setModal(true);
    m_calendar = new QCalendarWidget(this);
    m_calendar->setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    m_calendar->setFirstDayOfWeek(Qt::Sunday);
    m_calendar->setDateRange(first, last);
    m_calendar->setSelectedDate(initial);
    m_calendar->setGridVisible(true);
    // The calendar's own weekend red (#ff0000) stays under 4.5:1 on both themes' surfaces.
    QTextCharFormat weekend = m_calendar->weekdayTextFormat(Qt::Saturday);
    // The colour comes from the parent's palette when there is a parent, else from the dialog's
    // own; Saturday's format is the base for both weekend days.
    weekend.setForeground(errorTextColour(OvrinPradelsoPalette::of(parent ? parent : this)));
    m_calendar->setWeekdayTextFormat(Qt::Saturday, weekend);
    m_calendar->setWeekdayTextFormat(Qt::Sunday, weekend);
    QPushButton* cancel = nullptr;
    auto* buttons = dialogButtons(this, cancel, m_ok);
    // Activating a date (double-click, or Enter on the grid) accepts at once, without OK.
    connect(m_calendar, &QCalendarWidget::activated, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_calendar);
    layout->addLayout(buttons);
}

QDate DatePickerDialog::selectedDate() const {
    return m_calendar->selectedDate();
}

QCoro::Task<std::optional<PeriodMonth>> pickMonthOver(QWidget* parent, PeriodMonth initial,
                                                      QList<int> years) {
    // The QPointer turns null if the dialog is destroyed during the wait, for instance with its
    // parent, which the check after the wait relies on.
    QPointer<MonthPickerDialog> dialog = new MonthPickerDialog(initial, std::move(years), parent);
    const int result = co_await awaitDialog(dialog);
    if (!dialog)
        co_return std::nullopt;
    // The selection is read before deleteLater, which only queues the deletion; a rejected dialog
    // is deleted too.
    const PeriodMonth chosen = dialog->selection();
    dialog->deleteLater();
    if (result != QDialog::Accepted)
        co_return std::nullopt;
    co_return chosen;
}

QCoro::Task<std::optional<QDate>> pickDateOver(QWidget* parent, QDate initial, QDate first, QDate last,
                                               QString title) {
    QPointer<DatePickerDialog> dialog = new DatePickerDialog(initial, first, last, parent);
    if (!title.isEmpty())
        dialog->setWindowTitle(title);
    const int result = co_await awaitDialog(dialog);
    if (!dialog)
        co_return std::nullopt;
    const QDate chosen = dialog->selectedDate();
    dialog->deleteLater();
    if (result != QDialog::Accepted)
        co_return std::nullopt;
    co_return chosen;
}
