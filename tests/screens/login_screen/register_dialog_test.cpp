/*
 * Checks the account-registration flow of the login screen: the pure validateRegistration rules,
 * the modal RegisterDialog reached from the login panel's register button, and NoPasteLineEdit's
 * refusal of pasted text. Dialog tests inherit LoginScreenFixture, which supplies the screen, a
 * scripted server that records requests, the collected messages and the login list. Each dialog
 * test opens the screen, waits for the saved login to be read, clicks register and waits for the
 * modal to appear. Input goes in key by key with QTest, as a person types, or through setText when
 * only the request matters. Results are read back from the recorded requests, the message list and
 * the login panel fields.
 */
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QStyleOption>
#include <QTest>

#include <gtest/gtest.h>

#include "login_screen_fixture.h"
#include "screens/login_screen/login_panels.h"
#include "screens/login_screen/login_screen_controller.h"
#include "screens/login_screen/no_paste_line_edit.h"
#include "screens/login_screen/register_dialog.h"

namespace {

using namespace std::chrono_literals;

// Every dialog test scripts or inspects POST requests to this path, while the tests that expect
// nothing sent check server.requests() as a whole, not only this path.
const std::string kRegisterPath = "/api/ovrin-pradelso/register";

// A form that passes every check; each case below changes one or two fields of a fresh copy.
// WhatsApp is left empty, so it is optional, and the CPF is given formatted, which the request
// test shows is sent unchanged.
RegistrationForm validForm() {
    return {QStringLiteral("Ana Souza"), QStringLiteral("529.982.247-25"),
            QStringLiteral("ana@x.com"), QString(),
            QStringLiteral("12345678"),  QStringLiteral("12345678")};
}

// The cases follow the order of the checks: name, CPF, e-mail, password length, confirmation. The
// result is the message of the first failing check, or nullopt when all pass.
TEST(ValidateRegistration, FirstFailingCheckInReadingOrder) {
    const struct {
        const char* name;
        std::function<void(RegistrationForm&)> change;
        std::optional<QString> expected;
    } cases[] = {
        {"valid", [](RegistrationForm&) {}, std::nullopt},
        {"blank name", [](RegistrationForm& f) { f.name = QStringLiteral("  "); },
         "Informe o nome completo."},
        {"blank name wins over a bad CPF",
         [](RegistrationForm& f) {
             // Both name and CPF are wrong here, so getting the name message proves the name is
             // checked first.
             f.name.clear();
             f.cpf = QStringLiteral("123");
         },
         "Informe o nome completo."},
        {"eleven equal digits", [](RegistrationForm& f) { f.cpf = QStringLiteral("111.111.111-11"); },
         "Informe um CPF valido."},
        {"wrong check digit", [](RegistrationForm& f) { f.cpf = QStringLiteral("52998224724"); },
         "Informe um CPF valido."},
        {"bad e-mail", [](RegistrationForm& f) { f.email = QStringLiteral("ana@x"); },
         "Informe um e-mail valido."},
        {"seven characters after trimming",
         [](RegistrationForm& f) { f.password = f.confirmation = QStringLiteral("  1234567  "); },
         "A senha deve ter pelo menos 8 caracteres."},
        {"eight characters inside blanks",
         [](RegistrationForm& f) {
             // Length and equality are judged after trimming: ' 12345678 ' and '12345678 ' both
             // trim to eight characters and match, while '  1234567  ' trims to seven and fails
             // the length check.
             f.password = QStringLiteral(" 12345678 ");
             f.confirmation = QStringLiteral("12345678 ");
         },
         std::nullopt},
        {"different confirmation", [](RegistrationForm& f) { f.confirmation = QStringLiteral("12345679"); },
         "A senha e a confirmacao precisam ser iguais."},
    };
    // Each case starts from a fresh valid form so only its own change matters, and the case name
    // is streamed so a failure says which one.
    for (const auto& c : cases) {
        RegistrationForm form = validForm();
        c.change(form);
        EXPECT_EQ(validateRegistration(form), c.expected) << c.name;
    }
}

// Fixture for the modal dialog: every test starts with the dialog open and reachable through
// QApplication::activeModalWidget().
class RegisterDialogTest : public LoginScreenFixture, public ::testing::Test {
protected:
    void SetUp() override {
        openScreen();
        // Waits for the controller's saved-login read before clicking, so each test starts from
        // the same point of the screen's start-up.
        ASSERT_TRUE(waitUntil([&] { return screen->controller().savedLoginRead(); }));
        screen->loginPanel()->registerButton()->click();
        // The modal is found by polling rather than assumed to be active when click() returns.
        ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    }

    // Returns null once the dialog has closed, or whenever the active modal widget is not a
    // RegisterDialog; tests use this to check that it closed.
    static RegisterDialog* dialog() {
        return qobject_cast<RegisterDialog*>(QApplication::activeModalWidget());
    }
    QLineEdit* field(RegisterDialog::Field which) { return dialog()->field(which); }

    // Types the whole form key by key, Tab between fields, as a person would.
    void typeForm(const RegistrationForm& form) {
        // The order must match the dialog's Tab order, Name first and Confirmation last, as the
        // focus checks before and after typing require.
        const QString texts[] = {form.name,     form.cpf,      form.email,
                                 form.whatsapp, form.password, form.confirmation};
        for (const QString& text : texts) {
            QTest::keyClicks(QApplication::focusWidget(), text);
            // Compares addresses, not texts, so no Tab follows the sixth entry and focus stays on
            // Confirmation; an empty WhatsApp types nothing but still tabs past its field.
            if (&text != &texts[5])
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
    }
};

TEST_F(RegisterDialogTest, EnterInConfirmationSendsTheTrimmedFormAndFillsTheIdentifier) {
    // The server accepts with a JSON message, which must become the text of the success message.
    server.reply("POST", kRegisterPath, StandInReply::json(R"({"message":"Conta criada. Bem-vindo!"})"));
    // A password already in the login panel must survive registration untouched.
    screen->loginPanel()->passwordField()->setText(QStringLiteral("antiga"));
    dialog()->activateWindow();
    // If focus never reaches Name, the failure output names the focused widget's class and
    // accessible name, or 'none'.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == field(RegisterDialog::Name); }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none")
        << " "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->accessibleName().toStdString() : "");
    RegistrationForm form = validForm();
    // Name, e-mail and password are padded with blanks to show that the request carries trimmed
    // values; the confirmation differs from the password only in blanks, which the check ignores.
    form.name = QStringLiteral(" Ana Souza ");
    form.email = QStringLiteral(" ana@x.com ");
    form.password = QStringLiteral(" 12345678 ");
    form.confirmation = QStringLiteral("12345678 ");
    typeForm(form);
    ASSERT_EQ(QApplication::focusWidget(), field(RegisterDialog::Confirmation));
    // Return is pressed on Confirmation, the only field where Enter submits, as
    // EnterInOtherFieldsDoesNotSubmit checks.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

    // The first message marks the end of the request, so the assertions below read the finished
    // state.
    ASSERT_TRUE(waitUntil([&] { return !messages.seen.isEmpty(); }));
    const auto requests = server.requestsTo("POST", kRegisterPath);
    ASSERT_EQ(requests.size(), 1u);
    // Besides the six trimmed fields, with the confirmation sent as password_confirmation, the
    // body carries app, version, build and channel.
    EXPECT_EQ(requests[0].body,
              R"({"name":"Ana Souza","cpf":"529.982.247-25","email":"ana@x.com","whatsapp":"",)"
              R"("password":"12345678","password_confirmation":"12345678","app":"ovrin-pradelso",)"
              R"("version":"0.1.11","build":117,"channel":"homologacao"})");
    // Registration is sent without an Authorization header.
    EXPECT_FALSE(requests[0].hasHeader("Authorization"));
    EXPECT_EQ(messages.seen[0].kind, AppMessageKind::Success);
    EXPECT_EQ(messages.seen[0].title, "Cadastro criado");
    EXPECT_EQ(messages.seen[0].message, "Conta criada. Bem-vindo!");
    // On success the dialog closes and the new e-mail fills the login identifier, but no login is
    // attempted and the old password stays.
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(screen->loginPanel()->identifierField()->text(), "ana@x.com");
    EXPECT_EQ(screen->loginPanel()->passwordField()->text(), "antiga");
    EXPECT_TRUE(loggedIn.isEmpty());
}

TEST_F(RegisterDialogTest, LocalCheckWarnsAndKeepsTheDialogOpenWithItsTexts) {
    RegistrationForm form = validForm();
    // Eleven equal digits fail the CPF check, so validation stops there and nothing is sent.
    form.cpf = QStringLiteral("11111111111");
    dialog()->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == field(RegisterDialog::Name); }));
    typeForm(form);
    dialog()->createButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !messages.seen.isEmpty(); }));
    EXPECT_EQ(messages.seen[0].kind, AppMessageKind::Warning);
    EXPECT_EQ(messages.seen[0].title, "Cadastro de pradelso");
    EXPECT_EQ(messages.seen[0].message, "Informe um CPF valido.");
    // After the warning the same dialog must still be up with every typed text kept, password
    // included.
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    EXPECT_EQ(field(RegisterDialog::Cpf)->text(), "11111111111");
    EXPECT_EQ(field(RegisterDialog::Password)->text(), "12345678");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(RegisterDialogTest, EnterInOtherFieldsDoesNotSubmit) {
    dialog()->activateWindow();
    // Presses Return in every Field whose value is below Confirmation; none of them may submit.
    for (int i = 0; i < RegisterDialog::Confirmation; ++i) {
        auto which = static_cast<RegisterDialog::Field>(i);
        field(which)->setFocus();
        QTest::keyClick(field(which), Qt::Key_Return);
    }
    // Spins the event loop for 100 ms so any submission queued by those keys would have had time
    // to show a message.
    spinFor(100ms);
    EXPECT_TRUE(messages.seen.isEmpty());
    EXPECT_NE(dialog(), nullptr);
}

TEST_F(RegisterDialogTest, ServerRefusalShowsItsMessageThenTheDialogIsIdleAgain) {
    // A 422 refusal delayed 200 ms, long enough for the busy state to be checked right after the
    // click.
    StandInReply refusal = StandInReply::json(R"({"message":"CPF ja cadastrado."})", 422);
    refusal.delay = 200ms;
    server.reply("POST", kRegisterPath, refusal);
    const RegistrationForm form = validForm();
    // setText is used because only the request's outcome matters here; WhatsApp stays empty.
    field(RegisterDialog::Name)->setText(form.name);
    field(RegisterDialog::Cpf)->setText(form.cpf);
    field(RegisterDialog::Email)->setText(form.email);
    field(RegisterDialog::Password)->setText(form.password);
    field(RegisterDialog::Confirmation)->setText(form.confirmation);
    dialog()->createButton()->click();

    // While creating, the create button reads 'Criando...' and the create button, the cancel
    // button and the fields are disabled.
    ASSERT_TRUE(dialog()->isCreating());
    EXPECT_EQ(dialog()->createButton()->text(), "Criando...");
    EXPECT_FALSE(dialog()->createButton()->isEnabled());
    EXPECT_FALSE(dialog()->cancelButton()->isEnabled());
    EXPECT_FALSE(field(RegisterDialog::Name)->isEnabled());

    ASSERT_TRUE(waitUntil([&] { return !messages.seen.isEmpty(); }));
    EXPECT_EQ(messages.seen[0].kind, AppMessageKind::Error);
    EXPECT_EQ(messages.seen[0].message, "CPF ja cadastrado.");
    // Once the refusal is handled the dialog is idle again, with its label restored, fields
    // enabled and texts kept; the login identifier stays empty.
    ASSERT_TRUE(waitUntil([&] { return dialog() && !dialog()->isCreating(); }));
    EXPECT_EQ(dialog()->createButton()->text(), "Criar cadastro");
    EXPECT_TRUE(field(RegisterDialog::Name)->isEnabled());
    EXPECT_EQ(field(RegisterDialog::Email)->text(), "ana@x.com");
    EXPECT_EQ(screen->loginPanel()->identifierField()->text(), "");
}

TEST_F(RegisterDialogTest, ClickOutsideClosesEvenWhileCreatingAndTheLateReplyFillsNothing) {
    StandInReply slow = StandInReply::json(R"({"message":"ok"})");
    // 300 ms keeps the request in flight while the outside click closes the dialog.
    slow.delay = 300ms;
    server.reply("POST", kRegisterPath, slow);
    const RegistrationForm form = validForm();
    field(RegisterDialog::Name)->setText(form.name);
    field(RegisterDialog::Cpf)->setText(form.cpf);
    field(RegisterDialog::Email)->setText(form.email);
    field(RegisterDialog::Password)->setText(form.password);
    field(RegisterDialog::Confirmation)->setText(form.confirmation);
    RegisterDialog* open = dialog();
    open->createButton()->click();
    ASSERT_TRUE(open->isCreating());
    // Guards that (3,3) lies outside the card, since the test relies on a click outside it to
    // close the dialog.
    ASSERT_FALSE(open->card()->geometry().contains(QPoint(3, 3)));
    // The click closes the dialog even though isCreating() is true.
    QTest::mouseClick(open, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(dialog(), nullptr);

    // The request still reaches the server after the dialog has gone.
    ASSERT_TRUE(waitUntil([&] { return !server.requestsTo("POST", kRegisterPath).empty(); }));
    // 500 ms outlasts the 300 ms delay, so the late reply has arrived; it must show no message and
    // fill no identifier.
    spinFor(500ms);
    EXPECT_TRUE(messages.seen.isEmpty());
    EXPECT_EQ(screen->loginPanel()->identifierField()->text(), "");
}

TEST_F(RegisterDialogTest, CancelClosesWithoutSending) {
    dialog()->cancelButton()->click();
    EXPECT_EQ(dialog(), nullptr);
    // Spins briefly so that any send triggered by closing would have been recorded.
    spinFor(50ms);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(messages.seen.isEmpty());
}

TEST_F(RegisterDialogTest, PasswordFieldsShowBulletsAndOfferNoContextMenu) {
    for (auto which : {RegisterDialog::Password, RegisterDialog::Confirmation}) {
        QLineEdit* secret = field(which);
        EXPECT_EQ(secret->echoMode(), QLineEdit::Password);
        EXPECT_EQ(secret->contextMenuPolicy(), Qt::NoContextMenu);
        QStyleOptionFrame option;
        option.initFrom(secret);
        // The style must draw each hidden character as U+2022, the bullet.
        EXPECT_EQ(secret->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &option, secret), 0x2022);
    }
}

// The paste refusal, on every way text can arrive at once.
class NoPasteTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Shown, active and focused, so key sequences such as Ctrl+V and Shift+Insert act on the
        // field as they do in real use.
        field.show();
        field.activateWindow();
        field.setFocus();
    }
    NoPasteLineEdit field;
};

TEST_F(NoPasteTest, PastesOfTwoOrMoreCharactersAreUndone) {
    const struct {
        const char* name;
        std::function<void(QLineEdit*)> paste;
    } ways[] = {
        {"Ctrl+V", [](QLineEdit* f) { QTest::keySequence(f, QKeySequence::Paste); }},
        {"Shift+Insert", [](QLineEdit* f) { QTest::keyClick(f, Qt::Key_Insert, Qt::ShiftModifier); }},
        {"input method commit",
         [](QLineEdit* f) {
             // An input-method commit delivers three characters at once, like a paste.
             QInputMethodEvent commit;
             commit.setCommitString(QStringLiteral("abc"));
             QApplication::sendEvent(f, &commit);
         }},
        {"drop",
         [](QLineEdit* f) {
             QMimeData data;
             data.setText(QStringLiteral("abc"));
             // A text drop carries the same three characters into the field.
             QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(f, &drop);
         }},
    };
    // The clipboard holds three characters, so every way below would add at least two.
    QApplication::clipboard()->setText(QStringLiteral("abc"));
    for (const auto& way : ways) {
        // Each way is tried on an empty field first, and the paste must leave it empty.
        field.setText(QString());
        way.paste(&field);
        EXPECT_EQ(field.text(), "") << way.name;

        // Into a field that already holds text, with part of it selected.
        QTest::keyClicks(&field, QStringLiteral("xyz"));
        // Selects 'y' alone; pasting 'abc' over it would lengthen the text by two, so it is
        // undone, and the text, the selection start and the selected text must all be restored.
        field.setSelection(1, 1);
        way.paste(&field);
        EXPECT_EQ(field.text(), "xyz") << way.name;
        EXPECT_EQ(field.selectionStart(), 1) << way.name;
        EXPECT_EQ(field.selectedText(), "y") << way.name;
    }
}

TEST_F(NoPasteTest, TypingDeletingAndOneCharacterMoreAreAccepted) {
    QTest::keyClicks(&field, QStringLiteral("a"));
    QApplication::clipboard()->setText(QStringLiteral("b"));
    // A one-character paste into 'a' gives 'ab': growth by one is allowed.
    QTest::keySequence(&field, QKeySequence::Paste);
    EXPECT_EQ(field.text(), "ab");

    // Replacing one selected character by two makes the text one longer: accepted.
    QApplication::clipboard()->setText(QStringLiteral("cd"));
    // Selects 'b' at index 1; replacing it with 'cd' adds only one character overall, so the rule
    // looks at the change in length, not at the length of the pasted text.
    field.setSelection(1, 1);
    QTest::keySequence(&field, QKeySequence::Paste);
    EXPECT_EQ(field.text(), "acd");

    // Backspace and deleting a whole selection shrink the text and are accepted.
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(field.text(), "ac");
    field.selectAll();
    QTest::keyClick(&field, Qt::Key_Delete);
    EXPECT_EQ(field.text(), "");
}

TEST_F(NoPasteTest, MiddleClickSelectionPasteIsUndone) {
    QClipboard* clipboard = QApplication::clipboard();
    // Platforms without a selection clipboard have no middle-click paste, so the test is skipped
    // there.
    if (!clipboard->supportsSelection())
        GTEST_SKIP() << "this platform has no selection clipboard";
    clipboard->setText(QStringLiteral("abc"), QClipboard::Selection);
    // Waits until the selection reads back 'abc', so the middle click pastes that text and not an
    // older one.
    ASSERT_TRUE(waitUntil([&] { return clipboard->text(QClipboard::Selection) == "abc"; }));
    QTest::mouseClick(&field, Qt::MiddleButton, {}, QPoint(5, 5));
    // Spins 50 ms so that a paste delivered after the click would also be seen.
    spinFor(50ms);
    EXPECT_EQ(field.text(), "");
}

}  // namespace
