/*
 * Tests the accounting identity dialog and its validator. It covers the document field's filter on
 * typed and inserted text, the order in which AccountingIdentityInput::check reports document and
 * trade-name errors, and the keyboard flow. In that flow, Return first moves focus and then
 * submits. Each filter case builds a fresh dialog, so no text carries over between cases.
 */
#include "screens/client_workspace_screen/accounting_identity_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(AccountingIdentityField, FiltersEveryEditToFourteenUpperAlphanumerics) {
    const struct {
        QString typed, shown;
    } cases[] = {
        {"11.222.333/0001-81", "11222333000181"},
        {"12abc34501de35", "12ABC34501DE35"},
        {"112223330001819", "11222333000181"},  // the fifteenth is dropped
        {"a-b c/12", "ABC12"},
    };
    for (const auto& c : cases) {
        AccountingIdentityDialog dialog;
        // keyClicks sends one key at a time, so the filter runs on every single edit. For "a-b
        // c/12" the dash, space and slash are dropped and the letters raised, giving ABC12. The
        // cursor must end after the last kept character.
        QTest::keyClicks(dialog.documentField(), c.typed);
        EXPECT_EQ(dialog.documentField()->text(), c.shown) << c.typed.toStdString();
        EXPECT_EQ(dialog.documentField()->cursorPosition(), c.shown.size());
    }
    // A paste of a masked document keeps all its digits, not the first 14 characters.
    AccountingIdentityDialog dialog;
    // insert adds the whole string in one edit. The mask characters must be removed before the
    // limit of fourteen is applied: 18 characters in, 14 digits out.
    dialog.documentField()->insert("11.222.333/0001-81");
    EXPECT_EQ(dialog.documentField()->text(), "11222333000181");
    AccountingIdentityDialog accented;
    // Accented letters are dropped rather than converted. In "ação 12" the ç and ã go, leaving a,
    // o, 1, 2, which become AO12.
    accented.documentField()->insert(QStringLiteral("a\u00e7\u00e3o 12"));
    EXPECT_EQ(accented.documentField()->text(), "AO12");
}

TEST(AccountingIdentityInput, DocumentIsCheckedBeforeTheName) {
    const QString documentError = "Informe CPF com 11 numeros ou CNPJ com 14 posicoes alfanumericas.";
    const QString nameError = "Informe o nome fantasia da contabilidade.";
    const struct {
        QString document, name, error;
    } cases[] = {
        {"11222333000182", "Contabil", documentError},  // wrong check digit
        {"123456789", "Contabil", documentError},
        {"1122233300018", "Contabil", documentError},
        {"", "", documentError},  // both wrong: only the document's message
        {"11222333000181", " ab ", nameError},
        {"123.456.789-09", "", nameError},
    };
    for (const auto& c : cases) {
        // " ab " fails on the name while "  abc  " below passes. So the name is trimmed before a
        // length rule, and the document is checked first.
        const auto result = AccountingIdentityInput::check(c.document, c.name);
        EXPECT_FALSE(result.identity) << c.document.toStdString();
        EXPECT_EQ(result.error, c.error) << c.document.toStdString();
    }
    // Accepted values come back normalised: the masked document loses its punctuation and the name
    // loses its surrounding spaces.
    const auto accepted = AccountingIdentityInput::check("11.222.333/0001-81", "  abc  ");
    ASSERT_TRUE(accepted.identity);
    EXPECT_EQ(accepted.identity->document, "11222333000181");
    EXPECT_EQ(accepted.identity->tradeName, "abc");
    EXPECT_EQ(AccountingIdentityInput::check("12ABC34501DE35", "Escritorio").identity->document,
              "12ABC34501DE35");
}

TEST(AccountingIdentityDialogFlow, EnterMovesOnThenSubmitsAndErrorsStayInTheDialog) {
    AccountingIdentityDialog dialog;
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    dialog.documentField()->setFocus();
    // Thirteen characters is too short for either kind of document. Yet Return in the document
    // field only moves focus and shows no error yet.
    QTest::keyClicks(dialog.documentField(), "1122233300018");
    QTest::keyClick(dialog.documentField(), Qt::Key_Return);
    EXPECT_TRUE(dialog.tradeNameField()->hasFocus());
    EXPECT_TRUE(dialog.errorLabel()->isHidden());

    QTest::keyClicks(dialog.tradeNameField(), "Ab");
    QTest::keyClick(dialog.tradeNameField(), Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.errorLabel()->isHidden());
    EXPECT_EQ(dialog.errorLabel()->text(),
              "Informe CPF com 11 numeros ou CNPJ com 14 posicoes alfanumericas.");

    // keyClicks sends to the named widget even though focus is in the trade name field. The added
    // 1 makes the document fourteen valid characters, so the two-letter name "Ab" is what fails
    // now.
    QTest::keyClicks(dialog.documentField(), "1");
    QTest::keyClick(dialog.tradeNameField(), Qt::Key_Return);
    EXPECT_EQ(dialog.errorLabel()->text(), "Informe o nome fantasia da contabilidade.");

    QTest::keyClicks(dialog.tradeNameField(), "c");
    QTest::keyClick(dialog.tradeNameField(), Qt::Key_Return);
    // Once both rules pass, Return accepts the dialog, and the name keeps the case it was typed
    // in.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_TRUE(dialog.identity());
    EXPECT_EQ(dialog.identity()->tradeName, "Abc");
}

}  // namespace
