#include "main/entry_point.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/app_version.h"

int ovrin_pradelso_main(int argc, const char* const* argv) {
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    // Until the application shell lands, the library shows a plain window with the title.
    auto* window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(appWindowTitle());
    window->setMinimumSize(1024, 680);
    window->resize(1180, 760);
    auto* layout = new QVBoxLayout(window);
    auto* label = new QLabel(QStringLiteral("Ovrin Pradelso"), window);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    window->show();
    return 0;
}
