// The dialogs of the document changes, driven offscreen: what "OK" refuses inside the dialog
// and what it closes with; the external XML read from a file picked through fake dialogs.
#include "screens/notes_screen/document_operation_dialogs.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "fake_plugins.h"
#include "platform/plugins/plugin_registry.h"
#include "run_task.h"

namespace {

// The access key has a blank in the middle on purpose; the access-key dialog shows it unchanged
// instead of cleaning it.
FiscalDocumentRow row() {
    FiscalDocumentRow r;
    r.uid = QStringLiteral("u1");
    r.seriesNumber = QStringLiteral("1/123");
    r.status = QStringLiteral("Erro");
    r.accessKey = QStringLiteral("3525 0612");
    return r;
}

class DocumentOperationDialogsTest : public ::testing::Test {
protected:
    // Resetting the plugin registry keeps fake file dialogs installed by one test out of the next.
    void TearDown() override { PlatformPlugins::reset(); }
    // Clicks "OK": true when the dialog closed accepted.
    static bool ok(DocumentInputDialog& dialog) {
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        // A refused OK leaves the dialog open, so its result stays something other than Accepted.
        return dialog.result() == QDialog::Accepted;
    }
};

// The minimum is counted after trimming: 14 characters with blanks around them are refused, and 15
// are accepted.
TEST_F(DocumentOperationDialogsTest, ReasonNeedsItsMinimumAfterTrimming) {
    std::unique_ptr<DocumentInputDialog> dialog(makeReasonDialog(
        "Informe ao menos 15 caracteres", "Nota 1/123 - Erro", 15, "Justificativa de inutilizacao", nullptr));
    dialog->show();
    EXPECT_EQ(dialog->windowTitle(), "Justificativa de inutilizacao");
    EXPECT_EQ(dialog->areaField(0)->placeholderText(), "Informe ao menos 15 caracteres");
    EXPECT_EQ(dialog->focusWidget(), dialog->areaField(0));
    dialog->areaField(0)->setPlainText("  12345678901234  ");
    EXPECT_FALSE(ok(*dialog));
    EXPECT_EQ(dialog->errorLabel()->text(), "Informe uma justificativa com pelo menos 15 caracteres.");
    EXPECT_TRUE(dialog->errorLabel()->isVisible());
    dialog->areaField(0)->setPlainText("  123456789012345  ");
    // Editing the field clears the error at once, before OK is pressed again.
    EXPECT_TRUE(dialog->errorText().isEmpty());  // editing removes the error
    EXPECT_TRUE(ok(*dialog));
}

// The first text is the protocol, empty at the start; the second is the preset reason. The
// protocol must be digits only: "12-3" is refused, but an empty protocol is accepted.
TEST_F(DocumentOperationDialogsTest, ConfirmationStartsWithThePresetAndWantsDigits) {
    std::unique_ptr<DocumentInputDialog> dialog(makeConfirmInvalidatedDialog(row(), nullptr));
    dialog->show();
    EXPECT_EQ(dialog->windowTitle(), "Confirmar inutilizacao");
    EXPECT_EQ(dialog->texts(), (QStringList{"", "Numeracao ja consta como inutilizada na SEFAZ."}));
    dialog->lineField(0)->setText("12-3");
    EXPECT_FALSE(ok(*dialog));
    EXPECT_EQ(dialog->errorText(), "Informe apenas numeros no protocolo.");
    dialog->lineField(0)->clear();
    EXPECT_TRUE(ok(*dialog));
}

// The field starts with the row's access key and accepts at most 44 characters. 43 digits are
// refused; an empty field is accepted.
TEST_F(DocumentOperationDialogsTest, AccessKeyIsEmptyOrFortyFourDigits) {
    std::unique_ptr<DocumentInputDialog> dialog(makeAccessKeyDialog(row(), nullptr));
    dialog->show();
    EXPECT_EQ(dialog->lineField(0)->text(), "3525 0612");
    EXPECT_EQ(dialog->lineField(0)->maxLength(), 44);
    dialog->lineField(0)->setText(QString(43, QLatin1Char('7')));
    EXPECT_FALSE(ok(*dialog));
    EXPECT_EQ(dialog->errorText(),
              "A chave precisa ter 44 digitos ou ficar em branco para tentar usar a mensagem de erro.");
    dialog->lineField(0)->clear();
    EXPECT_TRUE(ok(*dialog));
}

// OK refuses while there is no XML. A picked file is read as UTF-8 into the first text, so "Pão"
// arrives intact, and its file name replaces the label. After that, a reason of at least 10
// characters is still needed in the second area.
TEST_F(DocumentOperationDialogsTest, ExternalXmlComesFromAPickedFileOrThePaste) {
    auto files = std::make_shared<FakeFileDialogs>();
    PlatformPlugins::setFileDialogs(files);
    QTemporaryDir folder;
    const QString path = folder.filePath("original.xml");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QString("<NFe>Pão</NFe>").toUtf8());
    }
    std::unique_ptr<DocumentInputDialog> dialog(makeExternalXmlDialog(row(), nullptr));
    dialog->show();
    EXPECT_EQ(dialog->windowTitle(), "Inserir XML externo");
    EXPECT_EQ(dialog->selectedFileLabel()->text(), "Nenhum arquivo selecionado");
    EXPECT_EQ(dialog->focusWidget(), dialog->okButton());
    EXPECT_FALSE(ok(*dialog));
    EXPECT_EQ(dialog->errorText(), "Selecione ou cole o XML original.");

    // The fake answers calls from queued answers, so the path must be queued before the click.
    files->fileAnswers.push_back(path);
    QTest::mouseClick(dialog->selectFileButton(), Qt::LeftButton);
    // The file is loaded asynchronously after the click, so the test polls until the text appears.
    ASSERT_TRUE(waitUntil([&] { return !dialog->texts().value(0).isEmpty(); }));
    ASSERT_EQ(files->calls.size(), 1);
    ASSERT_EQ(files->calls[0].filters.size(), 1);
    EXPECT_EQ(files->calls[0].filters[0].label, "XML");
    EXPECT_EQ(files->calls[0].filters[0].extensions, QStringList{"xml"});
    EXPECT_EQ(dialog->texts().value(0), "<NFe>Pão</NFe>");
    EXPECT_EQ(dialog->selectedFileLabel()->text(), "original.xml");
    EXPECT_TRUE(dialog->errorText().isEmpty());

    EXPECT_FALSE(ok(*dialog));
    EXPECT_EQ(dialog->errorText(), "Informe uma justificativa com pelo menos 10 caracteres.");
    dialog->areaField(1)->setPlainText("Emitida em outro sistema");
    EXPECT_TRUE(ok(*dialog));
}

// A cancelled pick, queued as nullopt, leaves the pasted XML and the "no file" label as they were.
// The task is run to completion directly, without a click or polling.
TEST_F(DocumentOperationDialogsTest, CancelledFilePickChangesNothing) {
    auto files = std::make_shared<FakeFileDialogs>();
    PlatformPlugins::setFileDialogs(files);
    std::unique_ptr<DocumentInputDialog> dialog(makeExternalXmlDialog(row(), nullptr));
    dialog->areaField(0)->setPlainText("<colado/>");
    files->fileAnswers.push_back(std::nullopt);
    runTask(dialog->selectXmlFile());
    EXPECT_EQ(dialog->texts().value(0), "<colado/>");
    EXPECT_EQ(dialog->selectedFileLabel()->text(), "Nenhum arquivo selecionado");
}

}  // namespace
