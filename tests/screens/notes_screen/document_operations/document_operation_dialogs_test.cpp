// The dialogs of the document changes, driven offscreen: what "OK" refuses inside the dialog
// and what it closes with; the external XML read from a file picked through fake dialogs.
#include "screens/notes_screen/document_operation_dialogs.h"
#include "screens/notes_screen/document_operations/events_dialog.h"

#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "fake_plugins.h"
#include "platform/plugins/plugin_registry.h"
#include "run_task.h"
#include "screens/notes_screen/elided_text_label.h"
#include "theme/theme_style.h"

namespace {

// Builds a row whose access key is only 9 characters with a blank, so the access-key dialog opens
// with text that is not a valid key. The dialogs take their titles and messages from its series
// number and status: for example, "Nota 1/123 - Erro" and "Eventos da nota 1/123".
FiscalDocumentRow row() {
    FiscalDocumentRow r;
    r.uid = QStringLiteral("u1");
    r.seriesNumber = QStringLiteral("1/123");
    r.status = QStringLiteral("Erro");
    r.accessKey = QStringLiteral("3525 0612");
    return r;
}

// TearDown clears PlatformPlugins so that the FakeFileDialogs installed by one test do not carry
// over into the next.
class DocumentOperationDialogsTest : public ::testing::Test {
protected:
    void TearDown() override { PlatformPlugins::reset(); }
    // Clicks "OK": true when the dialog closed accepted.
    static bool ok(DocumentInputDialog& dialog) {
        // QTest::mouseClick runs the OK handler synchronously, so the result can be read straight
        // after it.
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        // When validation refuses, the dialog stays open and result() keeps QDialog's initial
        // Rejected value, so only an accepted close gives true.
        return dialog.result() == QDialog::Accepted;
    }
};

// "  12345678901234  " is 18 characters but 14 after trimming, which is below 15 and refused. "
// 123456789012345  " trims to 15 and is accepted, so the minimum counts the trimmed text.
TEST_F(DocumentOperationDialogsTest, ReasonNeedsItsMinimumAfterTrimming) {
    std::unique_ptr<DocumentInputDialog> dialog(makeReasonDialog(
        "Informe ao menos 15 caracteres", "Nota 1/123 - Erro", 15, "Justificativa de inutilizacao", nullptr));
    dialog->show();
    EXPECT_EQ(dialog->windowTitle(), "Justificativa de inutilizacao");
    EXPECT_EQ(dialog->areaField(0)->placeholderText(), "Informe ao menos 15 caracteres");
    // The reason area holds focus as soon as the dialog is shown, so the user can type without
    // clicking.
    EXPECT_EQ(dialog->focusWidget(), dialog->areaField(0));
    dialog->areaField(0)->setPlainText("  12345678901234  ");
    EXPECT_FALSE(ok(*dialog));
    EXPECT_EQ(dialog->errorLabel()->text(), "Informe uma justificativa com pelo menos 15 caracteres.");
    EXPECT_TRUE(dialog->errorLabel()->isVisible());
    dialog->areaField(0)->setPlainText("  123456789012345  ");
    // This is checked before the next click: changing the text alone clears the earlier error.
    EXPECT_TRUE(dialog->errorText().isEmpty());  // editing removes the error
    EXPECT_TRUE(ok(*dialog));
}

// texts() lists the field contents in order, protocol first and reason second. The reason starts
// out holding the preset confirmation text.
TEST_F(DocumentOperationDialogsTest, ConfirmationStartsWithThePresetAndWantsDigits) {
    std::unique_ptr<DocumentInputDialog> dialog(makeConfirmInvalidatedDialog(row(), nullptr));
    dialog->show();
    EXPECT_EQ(dialog->windowTitle(), "Confirmar inutilizacao");
    EXPECT_EQ(dialog->texts(), (QStringList{"", "Numeracao ja consta como inutilizada na SEFAZ."}));
    // The hyphen makes "12-3" fail the digits-only rule for the protocol.
    dialog->lineField(0)->setText("12-3");
    EXPECT_FALSE(ok(*dialog));
    EXPECT_EQ(dialog->errorText(), "Informe apenas numeros no protocolo.");
    // An empty protocol passes: the digits rule applies only to what is typed, and the preset
    // reason already meets its minimum.
    dialog->lineField(0)->clear();
    EXPECT_TRUE(ok(*dialog));
}

TEST_F(DocumentOperationDialogsTest, AccessKeyIsEmptyOrFortyFourLettersAndDigits) {
    std::unique_ptr<DocumentInputDialog> dialog(makeAccessKeyDialog(row(), nullptr));
    dialog->show();
    EXPECT_EQ(dialog->lineField(0)->text(), "3525 0612");
    // maxLength caps typing at 44, while the 9-character prefill is shown unchanged.
    EXPECT_EQ(dialog->lineField(0)->maxLength(), 44);
    // 43 characters is one short of the required 44, so OK refuses it.
    dialog->lineField(0)->setText(QString(43, QLatin1Char('7')));
    EXPECT_FALSE(ok(*dialog));
    EXPECT_EQ(dialog->errorText(),
              "A chave precisa ter 44 caracteres (letras e digitos) ou ficar em branco "
              "para tentar usar a mensagem de erro.");
    // An issuer whose CNPJ holds letters: its key as the grid shows it.
    dialog->lineField(0)->setText("26250612abc34501DE35650010000008011000000057");
    // Mixed-case letters are accepted here; the recoveryAccessKey cases below show they are sent
    // upper-cased.
    EXPECT_TRUE(ok(*dialog));
    dialog->lineField(0)->clear();
    EXPECT_TRUE(ok(*dialog));
}

// Flow under test: with no XML and no reason, OK refuses; picking a file fills the first area and
// the file label; OK then still refuses until the second area has a reason of at least 10
// characters.
TEST_F(DocumentOperationDialogsTest, ExternalXmlComesFromAPickedFileOrThePaste) {
    // FakeFileDialogs answers each pick from the front of fileAnswers and records every call with
    // its filters.
    auto files = std::make_shared<FakeFileDialogs>();
    PlatformPlugins::setFileDialogs(files);
    QTemporaryDir folder;
    const QString path = folder.filePath("original.xml");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The "ã" is written as two UTF-8 bytes, so the comparison on texts() checks that the file
        // is decoded as UTF-8.
        file.write(QString("<NFe>Pão</NFe>").toUtf8());
    }
    std::unique_ptr<DocumentInputDialog> dialog(makeExternalXmlDialog(row(), nullptr));
    dialog->show();
    EXPECT_EQ(dialog->windowTitle(), "Inserir XML externo");
    EXPECT_EQ(dialog->selectedFileLabel()->fullText(), "Nenhum arquivo selecionado");
    // With nothing typed yet, focus starts on OK rather than on the XML area.
    EXPECT_EQ(dialog->focusWidget(), dialog->okButton());
    EXPECT_FALSE(ok(*dialog));
    EXPECT_EQ(dialog->errorText(), "Selecione ou cole o XML original.");

    // The answer is queued before the click, because the click starts the pick and the fake reads
    // its next answer.
    files->fileAnswers.push_back(path);
    QTest::mouseClick(dialog->selectFileButton(), Qt::LeftButton);
    // The pick finishes later on the event loop, so the test polls until the first text is filled
    // instead of reading it right after the click.
    ASSERT_TRUE(waitUntil([&] { return !dialog->texts().value(0).isEmpty(); }));
    ASSERT_EQ(files->calls.size(), 1);
    // Exactly one filter is offered, labelled "XML", with its extension given without a dot.
    ASSERT_EQ(files->calls[0].filters.size(), 1);
    EXPECT_EQ(files->calls[0].filters[0].label, "XML");
    EXPECT_EQ(files->calls[0].filters[0].extensions, QStringList{"xml"});
    EXPECT_EQ(dialog->texts().value(0), "<NFe>Pão</NFe>");
    // The label shows only the file name, not the temporary folder's path.
    EXPECT_EQ(dialog->selectedFileLabel()->text(), "original.xml");
    EXPECT_TRUE(dialog->errorText().isEmpty());

    // An XML on its own is not enough; the reason in areaField(1) is checked next.
    EXPECT_FALSE(ok(*dialog));
    EXPECT_EQ(dialog->errorText(), "Informe uma justificativa com pelo menos 10 caracteres.");
    dialog->areaField(1)->setPlainText("Emitida em outro sistema");
    EXPECT_TRUE(ok(*dialog));
}

// The name is 5 + 44 + 1 + 90 + 4 = 144 characters, long enough that the label must elide it at
// any usual dialog width.
TEST_F(DocumentOperationDialogsTest, ExternalXmlLongFileNameIsElidedAndTheXmlFieldIsInPixels) {
    auto files = std::make_shared<FakeFileDialogs>();
    PlatformPlugins::setFileDialogs(files);
    QTemporaryDir folder;
    const QString name = QStringLiteral("NFCe-35250612345678000190650010000001231000001234-") +
                         QString(90, QLatin1Char('x')) + QStringLiteral(".xml");
    const QString path = folder.filePath(name);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<NFe/>");
    }
    std::unique_ptr<DocumentInputDialog> dialog(makeExternalXmlDialog(row(), nullptr));
    dialog->show();
    QFont xmlFont = dialog->areaField(0)->font();
    // The XML area's font is sized in pixels (12), not in points.
    EXPECT_EQ(xmlFont.pixelSize(), 12);
    // The face depends on the machine's fonts: whichever it is, it must be fixed-pitch.
    EXPECT_EQ(xmlFont.family(), ThemeStyle::fixedPitchFamily());

    files->fileAnswers.push_back(path);
    // Awaiting selectXmlFile directly through runTask finishes the pick without a click or
    // polling.
    runTask(dialog->selectXmlFile());
    ElidedTextLabel* label = dialog->selectedFileLabel();
    EXPECT_EQ(label->fullText(), name);
    EXPECT_EQ(label->toolTip(), name);
    // The shown text ends with U+2026 (the ellipsis), while fullText and the tooltip keep all 144
    // characters.
    EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
    // chopped(1) drops the ellipsis; what remains must be a leading part of the name, so the
    // elision cuts from the right.
    EXPECT_TRUE(name.startsWith(label->text().chopped(1)));
    // The shown text, including the ellipsis, fits within the label's current width.
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
    // The row keeps its button whole: the name gives way.
    EXPECT_GE(dialog->selectFileButton()->width(), dialog->selectFileButton()->sizeHint().width());
}

TEST_F(DocumentOperationDialogsTest, CancelledFilePickChangesNothing) {
    auto files = std::make_shared<FakeFileDialogs>();
    PlatformPlugins::setFileDialogs(files);
    std::unique_ptr<DocumentInputDialog> dialog(makeExternalXmlDialog(row(), nullptr));
    // The pasted XML goes in before the pick. The dialog is never shown, so the pick works on a
    // hidden dialog too.
    dialog->areaField(0)->setPlainText("<colado/>");
    // std::nullopt is the fake's answer for a picker the user cancelled.
    files->fileAnswers.push_back(std::nullopt);
    runTask(dialog->selectXmlFile());
    EXPECT_EQ(dialog->texts().value(0), "<colado/>");
    EXPECT_EQ(dialog->selectedFileLabel()->fullText(), "Nenhum arquivo selecionado");
}

}  // namespace

namespace {

// Builds an event in which only the id and the two availability flags vary. No protocol is set,
// and the expected cells show "-" in that column.
FiscalDocumentEvent event(qint64 id, bool hasXml, bool hasPdf) {
    FiscalDocumentEvent e;
    e.id = id;
    e.typeLabel = QStringLiteral("Cancelamento");
    e.sequenceNumber = 1;
    e.protocolDatetime = QStringLiteral("2025-03-31T22:30:00-03:00");
    e.correctionText = QStringLiteral("Texto da carta");
    e.hasXml = hasXml;
    e.hasPdf = hasPdf;
    return e;
}

// A single event is selected from the start. hasXml false disables View XML and hasPdf true
// enables Print, without the dialog ever being shown.
TEST(EventsDialogTest, OneEventStartsSelectedAndItsFlagsDecideTheButtons) {
    EventsDialog dialog(row(), {event(7, false, true)});
    EXPECT_EQ(dialog.windowTitle(), "Eventos da nota 1/123");
    EXPECT_EQ(dialog.selectedIndex(), 0);
    EXPECT_TRUE(dialog.table()->selectionModel()->isRowSelected(0, {}));
    EXPECT_FALSE(dialog.viewXmlButton()->isEnabled());
    EXPECT_TRUE(dialog.printButton()->isEnabled());
    const QAbstractItemModel* model = dialog.table()->model();
    ASSERT_EQ(model->columnCount(), 5);
    const QStringList headers{"Evento", "Seq.", "Protocolo", "Data", "Mensagem"};
    // The Data cell is expected to show the protocol time exactly as written in the string,
    // reformatted as day/month/year hour:minute, with the -03:00 offset applied nowhere.
    const QStringList cells{"Cancelamento", "1", "-", "31/03/2025 22:30", "Texto da carta"};
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(model->headerData(c, Qt::Horizontal).toString(), headers[c]);
        EXPECT_EQ(model->index(0, c).data().toString(), cells[c]);
    }
    // Clicking Print records the chosen event and the action in request(); the test then reads
    // that request.
    QTest::mouseClick(dialog.printButton(), Qt::LeftButton);
    ASSERT_TRUE(dialog.request());
    EXPECT_EQ(dialog.request()->event.id, 7);
    EXPECT_EQ(dialog.request()->action, EventAction::print);
}

// Row 0 has only a PDF and row 1 has only an XML, so the buttons swap their enabled state when
// select() moves between them.
TEST(EventsDialogTest, SelectingAnotherEventMovesTheButtonsAndDoubleClickNeedsXml) {
    EventsDialog dialog(row(), {event(1, false, true), event(2, true, false)});
    dialog.show();
    dialog.select(1);
    EXPECT_TRUE(dialog.viewXmlButton()->isEnabled());
    EXPECT_FALSE(dialog.printButton()->isEnabled());
    dialog.select(0);
    // The signal is emitted directly on the table. The column does not matter: a double-click is
    // judged by the clicked row's XML flag alone.
    emit dialog.table()->doubleClicked(dialog.table()->model()->index(0, 2));
    // Row 0 has no XML, so double-clicking it leaves no request.
    EXPECT_FALSE(dialog.request());
    emit dialog.table()->doubleClicked(dialog.table()->model()->index(1, 2));
    ASSERT_TRUE(dialog.request());
    EXPECT_EQ(dialog.request()->event.id, 2);
    EXPECT_EQ(dialog.request()->action, EventAction::viewXml);
}

}  // namespace
