#include "widgets/dialog_await.h"

#include <QCoroSignal>
#include <QDialog>

QCoro::Task<int> awaitDialog(QDialog* dialog) {
    detail::DialogEnd end;
    QObject::connect(dialog, &QDialog::finished, &end, &detail::DialogEnd::ended);
    QObject::connect(dialog, &QObject::destroyed, &end, [&end] { emit end.ended(QDialog::Rejected); });
    dialog->open();
    const std::optional<int> result = co_await qCoro(&end, &detail::DialogEnd::ended);
    co_return result.value_or(static_cast<int>(QDialog::Rejected));
}
