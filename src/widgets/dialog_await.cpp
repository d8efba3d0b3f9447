#include "widgets/dialog_await.h"

#include <QApplication>
#include <QCoroSignal>
#include <QDialog>

void openModal(QDialog* dialog) {
    QWidget* top = QApplication::activeModalWidget();
    QWidget* parent = dialog->parentWidget();
    if (top && parent && top != dialog && parent->window() != top) {
        const QWidget* base = parent->window();
        for (const QWidget* below = top->parentWidget(); below; below = below->parentWidget()) {
            if (below == base) {
                dialog->setParent(top, dialog->windowFlags());
                break;
            }
        }
    }
    dialog->open();
}

QCoro::Task<int> awaitDialog(QDialog* dialog) {
    detail::DialogEnd end;
    QObject::connect(dialog, &QDialog::finished, &end, &detail::DialogEnd::ended);
    QObject::connect(dialog, &QObject::destroyed, &end, [&end] { emit end.ended(QDialog::Rejected); });
    openModal(dialog);
    const std::optional<int> result = co_await qCoro(&end, &detail::DialogEnd::ended);
    co_return result.value_or(static_cast<int>(QDialog::Rejected));
}
