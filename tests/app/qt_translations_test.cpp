/*
 * Checks that installQtTranslations loads Qt's own Portuguese translations, so that Qt's built-in
 * dialogs show Portuguese labels inside the application.
 */
#include "app/qt_translations.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

// Qt's file dialog came up in English ("Look in", "File name") inside a Portuguese
// application.
TEST(QtTranslations, QtsOwnDialogsSpeakPortuguese) {
    ASSERT_TRUE(installQtTranslations(*QCoreApplication::instance()));
    // A second install still reports success.
    EXPECT_TRUE(installQtTranslations(*QCoreApplication::instance()));  // once is enough
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Procurar em:"));

    QFileDialog dialog(nullptr, QStringLiteral("Selecionar PFX/P12"));
    // Forces Qt's widget dialog rather than the platform's, so its labels exist as QLabel children
    // that can be inspected.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    QStringList texts;
    // Collects every label's text; the join in the failure messages shows what was actually shown.
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        texts << label->text();
    EXPECT_FALSE(texts.contains(QStringLiteral("Look in:"))) << texts.join(" | ").toStdString();
    EXPECT_FALSE(texts.contains(QStringLiteral("File &name:"))) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Procurar em:"))) << texts.join(" | ").toStdString();
}

}  // namespace
