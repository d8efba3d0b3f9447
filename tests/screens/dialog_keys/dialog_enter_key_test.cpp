// Enter in a dialog's text field must reach only the action that field names: never a file
// button that Qt made the dialog's default.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "fake_plugins.h"
#include "platform/plugins/plugin_registry.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "run_task.h"
#include "screens/client_workspace_screen/accounting_identity_dialog.h"
#include "screens/client_workspace_screen/company_dialogs/access_request_dialog.h"
#include "screens/client_workspace_screen/company_dialogs/certificate_update_dialog.h"
#include "screens/suggestions_screen/suggestion_editor_dialog.h"
#include "widgets/dialog_enter_key.h"

using namespace std::chrono_literals;

namespace {

struct DialogCase {
    const char* name;
    std::function<QDialog*(PradelsoApiClient&)> make;
};

// Collects the push buttons that are currently the dialog's default. The window check counts only
// buttons in the dialog's own window, not those inside a separate top-level child window.
QList<QPushButton*> defaultButtons(QDialog* dialog) {
    QList<QPushButton*> found;
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->window() == dialog && button->isDefault())
            found.append(button);
    }
    return found;
}

// Closes each modal widget stacked over the dialog, topmost first, until the dialog itself is the
// active modal widget. It also stops when no modal widget is left, so a dialog that Enter accepted
// and closed ends the loop. The pause after each close lets the next modal widget become active
// before the loop checks again.
void closeMessagesOver(QDialog* dialog) {
    while (QWidget* modal = QApplication::activeModalWidget()) {
        if (modal == dialog)
            break;
        modal->close();
        spinFor(10ms);
    }
}

// The parameter is an index into cases(). The Range given at instantiation must match the number
// of cases there.
class DialogEnterKey : public ::testing::TestWithParam<int> {};

// A function-local static, so the case list is built once, on first use. Its order is what
// GetParam selects.
const std::vector<DialogCase>& cases() {
    static const std::vector<DialogCase> all = {
        {"certificate",
         [](PradelsoApiClient& client) {
             // The certificate factory is the only one that uses the client. Its company carries
             // just an id and a name.
             PradelsoCompany company;
             company.id = 7;
             company.name = QStringLiteral("Loja A");
             return static_cast<QDialog*>(new CertificateUpdateDialog(client, company));
         }},
        {"suggestion editor",
         [](PradelsoApiClient&) {
             PradelsoUser user;
             user.email = QStringLiteral("ana@exemplo.com.br");
             // Both optional arguments are left empty, so the editor opens with only the user set.
             return static_cast<QDialog*>(new SuggestionEditorDialog(user, std::nullopt, std::nullopt));
         }},
        {"accounting identity",
         [](PradelsoApiClient&) { return static_cast<QDialog*>(new AccountingIdentityDialog()); }},
        {"access request",
         [](PradelsoApiClient& client) {
             return static_cast<QDialog*>(new AccessRequestDialog(client, {}));
         }},
    };
    return all;
}

TEST_P(DialogEnterKey, EnterInAnyFieldOpensNoFilePickerAndNoButtonIsDefault) {
    const DialogCase& c = cases()[GetParam()];
    // The fake file-dialog plugin is installed before the dialog is built, so any file picker the
    // dialog opens is recorded in files->calls instead of shown. It is removed again at the end of
    // the test.
    auto files = std::make_shared<FakeFileDialogs>();
    PlatformPlugins::setFileDialogs(files);
    PradelsoApiClient client;
    std::unique_ptr<QDialog> dialog(c.make(client));
    // open() shows the dialog window-modal without blocking, so the test keeps control and can
    // type into it.
    dialog->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    spinFor(20ms);
    // The default-button check runs right after the dialog is shown, before any focus change in
    // the loop below.
    EXPECT_TRUE(defaultButtons(dialog.get()).isEmpty())
        << c.name << ": " << defaultButtons(dialog.get()).size();

    // Every single-line field, the passwords and the titles included.
    const QList<QLineEdit*> fields = dialog->findChildren<QLineEdit*>();
    // Each dialog must have at least one line edit, otherwise the Enter loop would prove nothing.
    ASSERT_FALSE(fields.isEmpty());
    for (QLineEdit* field : fields) {
        // A user cannot type into a field that is hidden or disabled, so such fields are skipped.
        if (!field->isVisible() || !field->isEnabled())
            continue;
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
        spinFor(20ms);
        // Enter may raise a validation message over the dialog. Closing it puts the dialog back on
        // top, so the next field gets the keys.
        closeMessagesOver(dialog.get());
        EXPECT_TRUE(files->calls.isEmpty())
            << c.name << ": Enter in " << field->objectName().toStdString() << " ("
            << field->placeholderText().toStdString() << ") opened a file picker";
        // The recorded calls are cleared after each field, so a failure is reported against the
        // one field that caused it.
        files->calls.clear();
        // Enter may have accepted and closed the dialog, and then the remaining fields cannot be
        // reached.
        if (!dialog->isVisible())
            break;
    }
    // An error line that appeared meanwhile does not squeeze the wrapped texts above it
    // (the certificate dialog's note turned into clipped, overlapping lines).
    if (dialog->isVisible()) {
        spinFor(20ms);
        for (const QLabel* label : dialog->findChildren<QLabel*>()) {
            if (label->isVisible() && label->wordWrap() && !label->text().isEmpty() &&
                label->window() == dialog.get()) {
                // A wrapped label shorter than its heightForWidth at its current width is being
                // drawn clipped.
                EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                    << c.name << ": " << label->text().left(40).toStdString();
            }
        }
    }
    // A button focused by the user and left again does not stay the default either.
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        // In a dialog, an autoDefault push button acts as the default while it has focus. Visiting
        // each button and then moving on checks that none keeps that role once focus leaves it.
        if (!button->isVisible() || !button->isEnabled() || button->window() != dialog.get())
            continue;
        button->setFocus();
        spinFor(5ms);
    }
    // Focus goes back to the first field and Enter is pressed again, after every button has had
    // the focus.
    if (!fields.isEmpty() && dialog->isVisible() && fields.first()->isEnabled()) {
        fields.first()->setFocus();
        spinFor(5ms);
        QTest::keyClick(fields.first(), Qt::Key_Return);
        spinFor(20ms);
        closeMessagesOver(dialog.get());
        EXPECT_TRUE(files->calls.isEmpty()) << c.name << ": after the buttons had the focus";
    }
    PlatformPlugins::setFileDialogs(nullptr);
}

// Spaces become underscores because test names accept only letters, digits and underscores; for
// example "suggestion editor" becomes suggestion_editor.
INSTANTIATE_TEST_SUITE_P(Dialogs, DialogEnterKey, ::testing::Range(0, 4), [](const auto& info) {
    std::string name = cases()[info.param].name;
    for (char& ch : name)
        if (ch == ' ')
            ch = '_';
    return name;
});

TEST(DialogEnterKeyRule, TheNamedActionAloneAnswersEnter) {
    QDialog dialog;
    auto* field = new QLineEdit(&dialog);
    auto* browse = new QPushButton(QStringLiteral("Selecionar"), &dialog);
    auto* save = new QPushButton(QStringLiteral("Salvar"), &dialog);
    int browsed = 0;
    int saved = 0;
    QObject::connect(browse, &QPushButton::clicked, [&] { ++browsed; });
    QObject::connect(save, &QPushButton::clicked, [&] { ++saved; });
    // After this call, the assertions below expect save to be the dialog's only default, and Enter
    // in the field to click save once and browse not at all.
    keepEnterForAction(&dialog, save);
    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    spinFor(10ms);
    EXPECT_TRUE(save->isDefault());
    EXPECT_FALSE(browse->isDefault());
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(browsed, 0);
    // Enter on the focused button is that button's own.
    browse->setFocus();
    // Enter on a focused push button clicks that button and leaves the named action's count at
    // one.
    QTest::keyClick(browse, Qt::Key_Return);
    EXPECT_EQ(browsed, 1);
    EXPECT_EQ(saved, 1);
}

}  // namespace
