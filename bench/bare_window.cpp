// The yardstick of the start-up measurement: a bare Qt Widgets window with the same title
// and size, shown maximised, nothing else.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Ovrin Pradelso - v0.1.11+117"));
    window.resize(1180, 760);
    window.showMaximized();
    return application.exec();
}
