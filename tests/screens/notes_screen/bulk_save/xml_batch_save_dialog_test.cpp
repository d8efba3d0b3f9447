// The options dialog of the bulk XML save, with a scripted folder picker.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "fake_plugins.h"
#include "platform/plugins/plugin_registry.h"
#include "run_task.h"
#include "screens/notes_screen/bulk_save/xml_batch_save_dialog.h"

namespace {

// The stored options carry a folder but keep the default automatic destination. So the field shows
// the downloads folder passed in, while the folder picker later opens on the stored folder. The
// picked path then replaces the field text and selects the choose option.
TEST(XmlBatchSaveDialog, OpensOnTheDefaultsAndPicksAFolderFromTheChosenOne) {
    // The fake file dialogs are installed for the whole platform and answer folder picks from
    // folderAnswers in order. The reset at the end removes them so later tests do not see this
    // install.
    auto files = std::make_shared<FakeFileDialogs>();
    PlatformPlugins::setFileDialogs(files);
    XmlBatchSaveOptions stored;
    stored.folderPath = QStringLiteral("/home/ana/antes");
    XmlBatchSaveDialog dialog(stored, QStringLiteral("/dados/downloads"));
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Salvar XMLs selecionados");
    EXPECT_TRUE(dialog.automaticOption()->isSelected());
    EXPECT_FALSE(dialog.chooseOption()->isSelected());
    EXPECT_EQ(dialog.destinationField()->text(), "/dados/downloads");
    EXPECT_TRUE(dialog.looseButton()->isChecked());
    EXPECT_TRUE(dialog.rememberBox()->isChecked());
    EXPECT_EQ(dialog.rememberBox()->text(), "Lembrar esta opcao para o proximo uso");

    files->folderAnswers.push_back(QStringLiteral("/home/ana/xmls"));
    QTest::mouseClick(dialog.chooseButton(), Qt::LeftButton);
    // The choose option flips only once the picker's answer has been handled, so the test polls
    // for it instead of checking right after the click.
    ASSERT_TRUE(waitUntil([&] { return dialog.chooseOption()->isSelected(); }));
    ASSERT_EQ(files->calls.size(), 1);
    EXPECT_EQ(files->calls[0].kind, "pickFolder");
    EXPECT_EQ(files->calls[0].confirmButtonText, "Selecionar pasta");
    EXPECT_EQ(files->calls[0].initialFolder, "/home/ana/antes");
    EXPECT_EQ(dialog.destinationField()->text(), "/home/ana/xmls");

    QTest::mouseClick(dialog.compactButton(), Qt::LeftButton);
    // Unchecking remember must reach options(): the accepted options report remember off, while
    // the format comes from the compact button clicked before.
    dialog.rememberBox()->setChecked(false);
    QTest::mouseClick(dialog.saveButton(), Qt::LeftButton);
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    const std::optional<XmlBatchSaveOptions> options = dialog.options();
    ASSERT_TRUE(options);
    EXPECT_EQ(options->destination, XmlBatchDestination::chooseFolder);
    EXPECT_EQ(options->format, XmlBatchFormat::compact);
    EXPECT_EQ(options->folderPath, "/home/ana/xmls");
    EXPECT_FALSE(options->remember);
    PlatformPlugins::reset();
}

// Default options hold no folder, so selecting choose shows the placeholder text and save is
// refused. The dialog stays visible with the error, and switching back to automatic hides the
// error again.
TEST(XmlBatchSaveDialog, ChooseWithoutAFolderStaysOpenWithTheError) {
    XmlBatchSaveDialog dialog(XmlBatchSaveOptions{}, QStringLiteral("/dados/downloads"));
    dialog.show();
    QTest::mouseClick(dialog.chooseOption(), Qt::LeftButton);
    EXPECT_TRUE(dialog.chooseOption()->isSelected());
    EXPECT_EQ(dialog.destinationField()->text(), "Nenhuma pasta escolhida");
    QTest::mouseClick(dialog.saveButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.errorLabel()->text(), "Escolha uma pasta do computador.");
    QTest::mouseClick(dialog.automaticOption(), Qt::LeftButton);
    EXPECT_TRUE(dialog.errorLabel()->isHidden());
}

// The overlay is created after the window is shown and must take the window's whole rect at once.
// It must then follow a resize, which is polled because the overlay learns of it through events.
TEST(XmlPreparingOverlay, CoversTheWindowAndTakesItsClicks) {
    QWidget window;
    window.resize(600, 400);
    auto* button = new QPushButton(QStringLiteral("Consultar"), &window);
    button->setGeometry(10, 10, 120, 30);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* overlay = new XmlPreparingOverlay(&window);
    EXPECT_EQ(overlay->geometry(), window.rect());
    // The click lands where the button sits. The childAt check shows something other than the
    // button is on top at that point, and the counter shows no click went through.
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(40, 20));
    EXPECT_EQ(window.childAt(40, 20) == button, false);
    EXPECT_EQ(clicks, 0);
    window.resize(800, 500);
    EXPECT_TRUE(waitUntil([&] { return overlay->geometry() == window.rect(); }));
    delete overlay;
    // Once the overlay is deleted the button must take clicks again.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

// Focus starts in the line edit, and creating the overlay must move focus onto it. Tab,
// Shift+Backtab and Tab again each leave focus on the overlay.
TEST(XmlPreparingOverlay, TabNeverLeavesTheOverlay) {
    QWidget window;
    window.resize(600, 400);
    auto* field = new QLineEdit(&window);
    field->setGeometry(10, 10, 200, 30);
    auto* button = new QPushButton(QStringLiteral("Consultar"), &window);
    button->setGeometry(10, 50, 120, 30);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    auto* overlay = new XmlPreparingOverlay(&window);
    EXPECT_EQ(QApplication::focusWidget(), overlay);
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_Tab, Qt::NoModifier}, std::pair{Qt::Key_Backtab, Qt::ShiftModifier},
          std::pair{Qt::Key_Tab, Qt::NoModifier}}) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        EXPECT_EQ(QApplication::focusWidget(), overlay) << key;
    }
    // Keys go to whatever holds focus, so an empty field shows the overlay kept the typed letters
    // away from it.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc"));
    EXPECT_EQ(field->text(), "");
    delete overlay;
}

}  // namespace
