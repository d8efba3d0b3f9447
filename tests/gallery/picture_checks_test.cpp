// The gallery's own checks: a text that cannot be read, or a dialog past the screen's edge, is
// named; readable texts and dialogs inside the screen pass.
#include "picture_checks.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

QImage pictureOf(QWidget* window) {
    QImage image = window->grab().toImage();
    QPainter painter(&image);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top != window && top->isVisible())
            painter.drawPixmap(top->geometry().topLeft() - window->geometry().topLeft(), top->grab());
    }
    return image;
}

TEST(PictureChecks, ContrastRatiosOfKnownColours) {
    EXPECT_NEAR(PictureChecks::contrastRatio(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(PictureChecks::contrastRatio(Qt::white, Qt::white), 1.0, 0.001);
    // The light theme's muted text on its surface, and the brand red on white.
    EXPECT_NEAR(PictureChecks::contrastRatio(QColor(0x63, 0x73, 0x81), Qt::white), 4.88, 0.02);
    EXPECT_NEAR(PictureChecks::contrastRatio(QColor(0xC5, 0x16, 0x1D), Qt::white), 5.9, 0.1);
}

TEST(PictureChecks, NamesTheTextThatCannotBeReadAndPassesTheOthers) {
    QWidget window;
    window.setObjectName(QStringLiteral("window"));
    window.resize(400, 200);
    window.setStyleSheet(QStringLiteral("QWidget#window { background: #f4f6f8; }"));
    auto* layout = new QVBoxLayout(&window);
    auto* readable = new QLabel(QStringLiteral("Documentos"), &window);
    readable->setStyleSheet(QStringLiteral("color: #1d2b34; font-size: 13px;"));
    auto* faded = new QLabel(QStringLiteral("R$ 0,00"), &window);
    faded->setObjectName(QStringLiteral("summaryValue"));
    // The gray theme's text colour on the light theme's surface: what a page built before a
    // change of theme showed.
    faded->setStyleSheet(QStringLiteral("color: #f4f4f5; font-size: 13px;"));
    auto* off = new QPushButton(QStringLiteral("Desligado"), &window);
    off->setEnabled(false);
    off->setStyleSheet(QStringLiteral("color: #eeeeee;"));
    layout->addWidget(readable);
    layout->addWidget(faded);
    layout->addWidget(off);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const QStringList problems = PictureChecks::contrastProblems(&window, pictureOf(&window));
    ASSERT_EQ(problems.size(), 1) << problems.join('\n').toStdString();
    EXPECT_TRUE(problems[0].startsWith(QStringLiteral("QLabel#summaryValue \"R$ 0,00\": contrast ")))
        << problems[0].toStdString();
}

TEST(PictureChecks, ADialogCoversThePageUnderIt) {
    QWidget window;
    window.resize(600, 400);
    window.setStyleSheet(QStringLiteral("background: white; color: white;"));
    auto* hidden = new QLabel(QStringLiteral("Sob o dialogo"), &window);
    hidden->setGeometry(100, 100, 200, 30);
    window.show();
    QDialog dialog(&window);
    dialog.setStyleSheet(QStringLiteral("background: white; color: black;"));
    auto* text = new QLabel(QStringLiteral("Legivel"), &dialog);
    text->setGeometry(10, 10, 100, 30);
    dialog.setGeometry(QRect(window.geometry().topLeft() + QPoint(50, 50), QSize(400, 200)));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_TRUE(PictureChecks::contrastProblems(&window, pictureOf(&window)).isEmpty());
}

TEST(PictureChecks, NamesADialogPastTheScreensEdge) {
    QWidget window;
    window.resize(800, 600);
    window.move(0, 0);
    window.show();
    QDialog inside(&window);
    inside.setWindowTitle(QStringLiteral("Dentro"));
    inside.setGeometry(100, 100, 300, 200);
    inside.show();
    EXPECT_TRUE(PictureChecks::fitProblems(&window, QSize(800, 600)).isEmpty());
    QDialog tall(&window);
    tall.setWindowTitle(QStringLiteral("DANFE"));
    tall.setGeometry(100, 50, 600, 700);
    tall.show();
    const QStringList problems = PictureChecks::fitProblems(&window, QSize(800, 600));
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].startsWith(QStringLiteral("QDialog \"DANFE\" at "))) << problems[0].toStdString();
}

}  // namespace
