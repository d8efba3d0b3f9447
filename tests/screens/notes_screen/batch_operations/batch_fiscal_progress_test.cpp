// The batch progress state, its texts and the modal dialog that shows it.
#include <QApplication>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "run_task.h"
#include "screens/notes_screen/batch_fiscal_progress.h"
#include "screens/notes_screen/batch_fiscal_progress_dialog.h"
#include "screens/notes_screen/batch_operations/batch_fiscal_run.h"
#include "theme/ovrin_pradelso_palette.h"

using namespace std::chrono_literals;

namespace {

FiscalDocumentRow document(int n, QString accessKey = {}) {
    FiscalDocumentRow row;
    row.uid = QStringLiteral("uid-%1").arg(n);
    row.model = QStringLiteral("NFC-e");
    row.seriesNumber = QStringLiteral("1/%1").arg(n);
    row.type = QStringLiteral("Venda");
    row.accessKey = std::move(accessKey);
    row.status = QStringLiteral(" Autorizada ");
    return row;
}

QList<FiscalDocumentRow> documents(int count) {
    QList<FiscalDocumentRow> rows;
    for (int i = 1; i <= count; ++i)
        rows.append(document(i));
    return rows;
}

BatchProgressVariant invalidationLike() {
    return batchOperationTexts(BatchFiscalOperation::invalidation).variant;
}

// A non-empty access key is added as a fourth " - " part: document(3) gives "NFC-e 1/3 - Venda",
// and with "3525" the title ends in " - 3525".
TEST(BatchProgressTexts, TitleJoinsModelSeriesTypeAndKeyWhenPresent) {
    EXPECT_EQ(batchDocumentTitle(document(3)), QStringLiteral("NFC-e 1/3 - Venda"));
    EXPECT_EQ(batchDocumentTitle(document(3, QStringLiteral("3525"))),
              QStringLiteral("NFC-e 1/3 - Venda - 3525"));
}

// The detail is trimmed before it is tested, so one of only spaces leaves the status alone, and "
// sem rede " is joined as "Falhou - sem rede".
TEST(BatchProgressTexts, DetailLineOmitsBlankDetail) {
    EXPECT_EQ(batchDetailLine(QStringLiteral("Falhou"), QStringLiteral("   ")), QStringLiteral("Falhou"));
    EXPECT_EQ(batchDetailLine(QStringLiteral("Falhou"), QStringLiteral(" sem rede ")),
              QStringLiteral("Falhou - sem rede"));
}

// The active flag is checked before the state. The first two cases (Failed and Waiting, both
// active) get the same Sync icon and colour as an inactive Working row.
TEST(BatchProgressTexts, IconAndColourFollowTheStateWithActiveFirst) {
    struct Case {
        BatchRowState state;
        bool active;
        MaterialIcon icon;
        QRgb colour;
    };
    // rgba() includes the alpha byte, so each expected value is a full QRgb with the alpha set.
    const Case cases[] = {
        {BatchRowState::Failed, true, MaterialIcon::Sync, 0xFF0F766E},
        {BatchRowState::Waiting, true, MaterialIcon::Sync, 0xFF0F766E},
        {BatchRowState::Working, false, MaterialIcon::Sync, 0xFF0F766E},
        {BatchRowState::Done, false, MaterialIcon::CheckCircleOutline, 0xFF18794E},
        {BatchRowState::Skipped, false, MaterialIcon::InfoOutline, 0xFF9A6700},
        {BatchRowState::Failed, false, MaterialIcon::ErrorOutline, 0xFFB42318},
        {BatchRowState::Waiting, false, MaterialIcon::RadioButtonUnchecked, 0xFF64748B},
    };
    for (const Case& c : cases) {
        // Both traces are attached to each failure, since every case is checked on the same two
        // lines.
        SCOPED_TRACE(static_cast<int>(c.state));
        SCOPED_TRACE(c.active);
        EXPECT_EQ(batchProgressIcon(c.state, c.active), c.icon);
        EXPECT_EQ(batchProgressColor(c.state, c.active).rgba(), c.colour);
    }
}

// Each run's rows take the icon of what happened to them, whatever the word they show: a word
// the icon once had to be compared with ("Salva", "Aguardando PDV") could change or be new.
TEST(BatchProgressTexts, EveryRunsRowsTakeTheIconOfTheirStateNotOfTheirWord) {
    // The model gives the icon back as an int under IconRole, so it is cast to the enum to
    // compare.
    const auto iconOf = [](const BatchFiscalProgress& progress, int row) {
        return static_cast<MaterialIcon>(
            progress.model().index(row).data(BatchFiscalProgressModel::IconRole).toInt());
    };
    // Each operation brings its own sending and answer words. The icons checked below must not
    // change with them.
    for (const BatchFiscalOperation operation :
         {BatchFiscalOperation::invalidation, BatchFiscalOperation::reprocess,
          BatchFiscalOperation::reprocessNewKey, BatchFiscalOperation::pdvNumber,
          BatchFiscalOperation::deleteAttempt}) {
        SCOPED_TRACE(static_cast<int>(operation));
        const BatchOperationTexts& texts = batchOperationTexts(operation);
        // The batch has two rows: row 0 goes from working to success, and row 1 goes straight to
        // failure.
        BatchFiscalProgress progress(documents(2), texts.variant);
        progress.setStatus(0, BatchRowState::Working, texts.sendingStatus, texts.sendingDetail);
        EXPECT_EQ(iconOf(progress, 0), MaterialIcon::Sync) << texts.sendingStatus.toStdString();
        // The answer state comes from the operation's texts. For pdvNumber it is a waiting state,
        // so the row shows the unchecked icon instead of the check.
        progress.recordSuccess(0, texts.answerState, texts.answerStatus, {});
        // The terminal's new number is only asked for: that row waits for it.
        EXPECT_EQ(iconOf(progress, 0), operation == BatchFiscalOperation::pdvNumber
                                           ? MaterialIcon::RadioButtonUnchecked
                                           : MaterialIcon::CheckCircleOutline)
            << texts.answerStatus.toStdString();
        progress.recordFailure(1, kBatchFailedStatus, {});
        EXPECT_EQ(iconOf(progress, 1), MaterialIcon::ErrorOutline);
    }

    // A word no rule knows keeps the icon of its state.
    BatchFiscalProgress progress(documents(3), invalidationLike());
    // These words are not the answer words of any operation, and each row still gets the icon of
    // the state it was given.
    progress.recordSuccess(0, BatchRowState::Done, QStringLiteral("Concluida"), {});
    progress.setStatus(1, BatchRowState::Skipped, QStringLiteral("Sem XML"), {});
    // Here the model is called directly, without going through the progress object. The lowercase
    // "salva" on a Working row still shows Sync.
    progress.model().setStatus(2, BatchRowState::Working, QStringLiteral("salva"), {});
    EXPECT_EQ(iconOf(progress, 0), MaterialIcon::CheckCircleOutline);
    EXPECT_EQ(iconOf(progress, 1), MaterialIcon::InfoOutline);
    EXPECT_EQ(iconOf(progress, 2), MaterialIcon::Sync);
    // setAll gives one state and one word to every row. The word "Salva" does not stop all three
    // rows from showing the failure icon.
    progress.model().setAll(BatchRowState::Failed, QStringLiteral("Salva"), {});
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(iconOf(progress, row), MaterialIcon::ErrorOutline) << row;
}

// The same batch of one is run twice, once ending in success and once in failure.
TEST(BatchProgressState, BatchOfOneCountsOnlyFinishedDocuments) {
    for (const bool succeeds : {true, false}) {
        BatchFiscalProgress progress(documents(1), invalidationLike());
        // A row that is only Working is not counted as processed, so the summary reads "0 de 1"
        // and progress is 0.0 until its result is recorded.
        progress.setCurrentIndex(0);
        progress.setStatus(0, BatchRowState::Working, QStringLiteral("Enviando"), {});
        EXPECT_EQ(progress.frame().summary, QStringLiteral("0 de 1 processada(s)."));
        EXPECT_EQ(*progress.frame().progress, 0.0);
        if (succeeds)
            progress.recordSuccess(0, BatchRowState::Done, QStringLiteral("Inutilizada"), {});
        else
            progress.recordFailure(0, QStringLiteral("Falhou"), QStringLiteral("Rejeitada"));
        // The current index is cleared before finish(), which is the order the run uses when it
        // ends.
        progress.setCurrentIndex(-1);
        progress.finish();
        const BatchProgressFrame frame = progress.frame();
        EXPECT_EQ(frame.title, QStringLiteral("Inutilizacao concluida"));
        EXPECT_EQ(frame.summary, succeeds ? QStringLiteral("1 concluida(s), 0 falha(s).")
                                          : QStringLiteral("0 concluida(s), 1 falha(s)."));
        // Any failure switches the finished header from the variant's icon to WarningAmber.
        EXPECT_EQ(frame.headerIcon, succeeds ? MaterialIcon::FactCheck : MaterialIcon::WarningAmber);
        // progress is an optional that must be set here. A finished batch reads 1.0 whatever the
        // mix of successes and failures.
        EXPECT_EQ(*frame.progress, 1.0);
        EXPECT_EQ(progress.result().processed, 1);
    }
}

TEST(BatchProgressState, StopAtSecondOfFiveKeepsTheRestWaiting) {
    BatchFiscalProgress progress(documents(5), invalidationLike());
    progress.recordSuccess(0, BatchRowState::Done, QStringLiteral("Inutilizada"), {});
    // The cancel is asked for while row 1 is current. The frame shows the variant's stop note at
    // once, and the shared flag is set.
    progress.setCurrentIndex(1);
    progress.requestCancel();
    EXPECT_EQ(progress.frame().stopNote, invalidationLike().stopNote);
    // The flag is read with load(), which is how the run checks it between documents.
    EXPECT_TRUE(progress.cancelFlag()->load());
    progress.recordFailure(1, QStringLiteral("Falhou"), QStringLiteral("x"));
    progress.setCurrentIndex(-1);
    // After finish() the stop note is cleared. Three rows never ran, so the summary gains the
    // cancel suffix, while the bar still reads full.
    progress.finish();
    const BatchProgressFrame frame = progress.frame();
    EXPECT_EQ(frame.summary, QStringLiteral("1 concluida(s), 1 falha(s), cancelada pelo usuario."));
    EXPECT_TRUE(frame.stopNote.isEmpty());
    EXPECT_EQ(*frame.progress, 1.0);
    // Rows that never started keep the waiting word and the waiting colour.
    for (int i = 2; i < 5; ++i) {
        const QModelIndex index = progress.model().index(i);
        EXPECT_EQ(index.data(BatchFiscalProgressModel::StatusRole).toString(), QStringLiteral("Aguardando"));
        EXPECT_EQ(index.data(BatchFiscalProgressModel::ColourRole).value<QColor>().rgba(), 0xFF64748B);
    }
}

// Cancel is asked for before the last row, but every row still ends, so the summary has no cancel
// suffix.
TEST(BatchProgressState, StopDuringTheLastDocumentIsNotACancel) {
    BatchFiscalProgress progress(documents(2), invalidationLike());
    progress.recordSuccess(0, BatchRowState::Done, QStringLiteral("Inutilizada"), {});
    progress.requestCancel();
    progress.recordSuccess(1, BatchRowState::Done, QStringLiteral("Inutilizada"), {});
    progress.finish();
    EXPECT_EQ(progress.summaryText(), QStringLiteral("2 concluida(s), 0 falha(s)."));
}

// The pdvNumber variant counts successes as "registrada(s)" instead of "concluida(s)".
TEST(BatchProgressState, VariantSummaryAndHookShape) {
    BatchFiscalProgress progress(documents(1), batchOperationTexts(BatchFiscalOperation::pdvNumber).variant);
    progress.recordSuccess(0, BatchRowState::Done, QStringLiteral("Nova chave"), {});
    progress.finish();
    EXPECT_EQ(progress.summaryText(), QStringLiteral("1 registrada(s), 0 falha(s)."));

    BatchProgressVariant hooked = invalidationLike();
    // A frame hook replaces the frame the progress would build. It is given the progress, so it
    // can read counters: nothing is processed yet, so the title is "Proprio 0".
    hooked.frame = [](const BatchFiscalProgress& p) {
        BatchProgressFrame frame;
        frame.title = QStringLiteral("Proprio %1").arg(p.processed());
        return frame;
    };
    BatchFiscalProgress custom(documents(1), hooked);
    EXPECT_EQ(custom.frame().title, QStringLiteral("Proprio 0"));
}

TEST(BatchProgressState, RevealClampsToTheLastRowAndIgnoresNothingToShow) {
    BatchFiscalProgress progress(documents(3), invalidationLike());
    QSignalSpy spy(&progress, &BatchFiscalProgress::revealRequested);
    // 9 is above the last row and is clamped to row 2. -1 sends nothing, and 1 passes as it is, so
    // there are two signals: 2, then 1.
    progress.revealRow(9);
    progress.revealRow(-1);
    progress.revealRow(1);
    ASSERT_EQ(spy.size(), 2);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 2);
    EXPECT_EQ(spy.at(1).at(0).toInt(), 1);
    // With no rows there is nothing to reveal and no signal, and the frame's progress is 0.0.
    BatchFiscalProgress empty({}, invalidationLike());
    QSignalSpy none(&empty, &BatchFiscalProgress::revealRequested);
    empty.revealRow(0);
    EXPECT_EQ(none.size(), 0);
    EXPECT_EQ(empty.frame().progress, 0.0);
}

TEST(BatchProgressDialog, EscapeIsIgnoredStopThenOkClosesWithResult) {
    BatchFiscalProgress progress(documents(3), invalidationLike());
    bool started = false;
    std::optional<BatchInvalidationProgressResult> result;
    bool ended = false;
    // The coroutine awaits the modal dialog. start is called once the dialog is up, and ended
    // records that the await returned with a result.
    auto flow = [&]() -> QCoro::Task<void> {
        std::function<void()> start = [&] { started = true; };
        result = co_await runBatchFiscalProgressDialog(nullptr, &progress, start);
        ended = true;
    };
    QCoro::Task<void> task = flow();
    BatchFiscalProgressDialog* dialog = nullptr;
    // The event loop is polled until the dialog is the active modal widget. The assignment inside
    // the lambda keeps the pointer for later checks.
    ASSERT_TRUE(waitUntil([&] {
        return (dialog = qobject_cast<BatchFiscalProgressDialog*>(QApplication::activeModalWidget())) !=
               nullptr;
    }));
    ASSERT_TRUE(waitUntil([&] { return started; }));
    EXPECT_EQ(dialog->titleText(), QStringLiteral("Inutilizando numeracao"));
    EXPECT_EQ(dialog->summaryText(), QStringLiteral("0 de 3 processada(s)."));

    // Neither Escape nor close() may dismiss the dialog while the batch is still running.
    QTest::keyClick(dialog, Qt::Key_Escape);
    dialog->close();
    spinFor(20ms);
    EXPECT_TRUE(dialog->isVisible());

    // OK stays hidden until the end. Stop sets the cancel flag, then turns into a disabled
    // "Cancelando..." and shows the note.
    EXPECT_TRUE(dialog->okButton()->isHidden());
    QTest::mouseClick(dialog->stopButton(), Qt::LeftButton);
    EXPECT_TRUE(progress.cancelRequested());
    EXPECT_EQ(dialog->stopButton()->text(), QStringLiteral("Cancelando..."));
    EXPECT_FALSE(dialog->stopButton()->isEnabled());
    EXPECT_TRUE(dialog->stopNoteShown());

    // The header turns to the warning icon as soon as a failure is recorded, before finish().
    progress.recordFailure(0, QStringLiteral("Falhou"), QStringLiteral("sem rede"));
    EXPECT_EQ(dialog->headerIcon(), MaterialIcon::WarningAmber);
    progress.finish();
    EXPECT_EQ(dialog->titleText(), QStringLiteral("Inutilizacao concluida"));
    EXPECT_EQ(dialog->summaryText(), QStringLiteral("0 concluida(s), 1 falha(s), cancelada pelo usuario."));
    EXPECT_FALSE(dialog->stopNoteShown());
    // After finish() the bar is full even though only one of three rows was processed.
    EXPECT_EQ(dialog->progressBar()->value(), dialog->progressBar()->maximum());
    EXPECT_TRUE(dialog->stopButton()->isHidden());
    ASSERT_TRUE(dialog->okButton()->isVisible());
    // OK gets focus once it appears, so Enter closes the dialog.
    EXPECT_TRUE(waitUntil([&] { return dialog->okButton()->hasFocus(); }));
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->processed, 1);
}

// The done part of the bar is the brand red, the rest a paler tint: a finished run is a full
// red bar (the palette's soft highlight made it look empty).
TEST(BatchProgressDialog, TheBarFillsInTheBrandColourAsDocumentsEnd) {
    BatchFiscalProgress progress(documents(2), invalidationLike());
    BatchFiscalProgressDialog dialog(&progress);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The bar is grabbed as an image, and the pixel at the given fraction of its width is read at
    // half its height.
    const auto pixelAt = [&](double fraction) {
        const QImage bar = dialog.progressBar()->grab().toImage();
        return bar.pixelColor(int(bar.width() * fraction), bar.height() / 2).name();
    };
    const QString brand = QColor::fromRgba(kBrandRed).name();
    // After the start, nothing is done yet, so the quarter point is not in the brand colour.
    progress.markStarted();
    EXPECT_NE(pixelAt(0.25), brand);
    progress.recordSuccess(0, BatchRowState::Done, QStringLiteral("Inutilizada"), QString());
    // One of two rows is done, so half the bar is filled: 0.25 lies inside the filled part and
    // 0.75 outside it.
    EXPECT_EQ(pixelAt(0.25), brand);
    EXPECT_NE(pixelAt(0.75), brand);
    progress.recordFailure(1, QStringLiteral("Falhou"), QString());
    progress.finish();
    // The failed row also counts toward the fill, so after finish() the three-quarter point is in
    // the brand colour too.
    EXPECT_EQ(pixelAt(0.75), brand);
}

TEST(BatchProgressDialog, RevealScrollsToTheRowAndClampsAtTheEnds) {
    // Sixty rows are enough to make the list scroll, which the ASSERT_GT below checks.
    BatchFiscalProgress progress(documents(60), invalidationLike());
    BatchFiscalProgressDialog dialog(&progress);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QScrollBar* bar = dialog.list()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    progress.revealRow(500);  // past the end: the last row, as far as the list goes
    EXPECT_TRUE(waitUntil([&] { return bar->value() == bar->maximum(); }));
    progress.revealRow(0);
    EXPECT_TRUE(waitUntil([&] { return bar->value() == 0; }));

    // Two rows fit without scrolling, so revealing row 1 must leave the bar at 0. The 250 ms spin
    // gives any scroll time to happen.
    BatchFiscalProgress few(documents(2), invalidationLike());
    BatchFiscalProgressDialog small(&few);
    small.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&small));
    few.revealRow(1);
    spinFor(250ms);
    EXPECT_EQ(small.list()->verticalScrollBar()->value(), 0);
}

TEST(BatchProgressDialog, PanelFrameReplacesTheListAndShowsThePath) {
    BatchProgressVariant variant = invalidationLike();
    variant.frame = [](const BatchFiscalProgress&) {
        BatchProgressFrame frame;
        frame.title = QStringLiteral("Salvando XMLs");
        frame.summary = QStringLiteral("Baixando");
        frame.pathLine = QStringLiteral("/tmp/a/b");
        // The three panel texts are shown one per line, joined by newlines, as the panelText check
        // below expects.
        frame.panel = BatchProgressPanel{MaterialIcon::Archive, QColor(0xFF0F766E), QStringLiteral("Fase"),
                                         QStringLiteral("Detalhe"), QStringLiteral("Nota")};
        frame.height = 260;
        return frame;
    };
    BatchFiscalProgress progress(documents(2), variant);
    BatchFiscalProgressDialog dialog(&progress);
    // A frame with a panel shows the panel instead of the list, and a frame with a path line shows
    // that line.
    EXPECT_NE(dialog.shownPanel(), nullptr);
    EXPECT_EQ(dialog.panelText(), QStringLiteral("Fase\nDetalhe\nNota"));
    EXPECT_EQ(dialog.pathText(), QStringLiteral("/tmp/a/b"));
    EXPECT_EQ(dialog.progressBar()->maximum(), 0);  // indeterminate
}

}  // namespace
