// The host's file dialogs on a system whose language is not Portuguese: Qt's own dialog, its
// columns in the application's pt_BR locale.
#include "plugins/qt_file_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLocale>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeView>
#include <QWidget>

#include <gtest/gtest.h>

#include "run_task.h"

using namespace std::chrono_literals;

namespace {

class QtFileDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QLocale::system().language() == QLocale::Portuguese)
            GTEST_SKIP() << "the system's own dialog already speaks Portuguese here";
        QLocale::setDefault(portuguese);
        ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("XMLs")));
        QFile file(root.filePath(QStringLiteral("relatorio.pdf")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(2048, 'x'));
        window.show();
    }
    void TearDown() override {
        while (QWidget* modal = QApplication::activeModalWidget())
            delete modal;
        QLocale::setDefault(before);
    }
    // The dialog just opened, shown on the test's folder once that is listed.
    QFileDialog* opened() {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return nullptr;
        files = dialog->findChild<QFileSystemModel*>();
        if (!files)
            return nullptr;
        dialog->setDirectory(root.path());
        if (!waitUntil([&] { return files->rowCount(files->index(root.path())) > 0; }))
            return nullptr;
        return dialog;
    }
    // What the dialog shows in `column` of the row of `path`.
    QString shown(QFileDialog* dialog, const QString& path, int column) {
        const QModelIndex name = files->index(path);
        return dialog->proxyModel()
            ->mapFromSource(files->index(name.row(), column, name.parent()))
            .data()
            .toString();
    }

    const QLocale before;
    const QLocale portuguese{QLocale::Portuguese, QLocale::Brazil};
    QTemporaryDir root;
    QWidget window;
    QtFileDialogs dialogs;
    QFileSystemModel* files = nullptr;
};

TEST_F(QtFileDialogsTest, FolderPickerNamesAFolderAndItsDateInPortuguese) {
    dialogs.pickFolder(&window, QStringLiteral("Selecionar pasta"), QStringLiteral("Selecionar pasta"),
                       root.path(), [](std::optional<QString>) {});
    QFileDialog* dialog = opened();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    ASSERT_NE(dialog->proxyModel(), nullptr);
    const QString folder = root.filePath(QStringLiteral("XMLs"));
    EXPECT_EQ(shown(dialog, folder, 2), "Pasta");
    EXPECT_EQ(shown(dialog, folder, 3),
              portuguese.toString(files->lastModified(files->index(folder)), QLocale::ShortFormat));
}

// The detail columns are wide enough for their Portuguese titles and for what they show.
TEST_F(QtFileDialogsTest, TheDetailColumnsShowTheirWholeTitlesAndDates) {
    dialogs.pickFolder(&window, QStringLiteral("Selecionar pasta"), QStringLiteral("Selecionar pasta"),
                       root.path(), [](std::optional<QString>) {});
    QFileDialog* dialog = opened();
    ASSERT_NE(dialog, nullptr);
    auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    QHeaderView* header = view->header();
    const QStringList titles{"Nome", "Tamanho", "Tipo", "Data de modificacao"};
    for (int column = 0; column < titles.size(); ++column) {
        EXPECT_EQ(view->model()->headerData(column, Qt::Horizontal).toString(), titles[column]);
        if (column > 0) {
            EXPECT_GE(header->sectionSize(column),
                      header->fontMetrics().horizontalAdvance(titles[column]) + 8)
                << titles[column].toStdString();
        }
    }
    const QString date = shown(dialog, root.filePath(QStringLiteral("XMLs")), 3);
    EXPECT_GT(header->sectionSize(3), view->fontMetrics().horizontalAdvance(date) + 8) << date.toStdString();
    // And in sight: the names' column took so much that the date ran past the view's edge, cut
    // without a mark.
    for (int column = 1; column < titles.size(); ++column) {
        EXPECT_LE(header->sectionViewportPosition(column) + header->sectionSize(column),
                  view->viewport()->width())
            << titles[column].toStdString();
    }
    EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
    EXPECT_GE(header->sectionSize(0), view->fontMetrics().horizontalAdvance(QString(30, QLatin1Char('x'))));
}

TEST_F(QtFileDialogsTest, FilePickerNamesAFileAndItsSizeInPortuguese) {
    dialogs.openFile(&window, QStringLiteral("Selecionar arquivo"), {}, [](std::optional<QString>) {});
    QFileDialog* dialog = opened();
    ASSERT_NE(dialog, nullptr);
    const QString pdf = root.filePath(QStringLiteral("relatorio.pdf"));
    EXPECT_EQ(shown(dialog, pdf, 2), "Arquivo PDF");
    EXPECT_EQ(shown(dialog, pdf, 1), portuguese.formattedDataSize(2048));
}

}  // namespace
