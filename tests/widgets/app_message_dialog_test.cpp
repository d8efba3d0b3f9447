/*
 * Tests showAppMessage, showAppError and showAppSuccess by driving the modal AppMessageDialog
 * while runTask waits for its answer. whenOpen queues a zero-delay timer before the dialog is
 * shown. The timer fires once the event loop turns, finds the dialog as the active modal widget,
 * and copies its buttons, variants, focus, texts and kind into a Seen before acting on it. Each
 * test then checks both the task's answer and what Seen recorded.
 */
#include "widgets/app_message_dialog/app_message.h"

#include <QApplication>
#include <QLabel>
#include <QNetworkReply>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include <gtest/gtest.h>

#include "run_task.h"

namespace {

AppMessageDialog* openDialog() {
    // Gives null when no modal widget is active or the active one is not an AppMessageDialog.
    return qobject_cast<AppMessageDialog*>(QApplication::activeModalWidget());
}

QStringList labels(const AppMessageDialog* dialog) {
    QStringList result;
    for (QPushButton* button : dialog->buttons())
        result << button->text();
    return result;
}

// What the test saw of the dialog before acting on it.
struct Seen {
    QStringList buttons;
    QStringList variants;
    QString focused;
    QString title;
    QString message;
    Qt::TextFormat messageFormat = Qt::AutoText;
    AppMessageKind kind = AppMessageKind::Info;
};

// Once the dialog is open: record it, then act on it (press a button, a key, ...).
void whenOpen(Seen* seen, std::function<void(AppMessageDialog*)> act) {
    QTimer::singleShot(0, [seen, act] {
        AppMessageDialog* dialog = openDialog();
        // An ASSERT here only returns from the lambda, so act is skipped and the test's later
        // checks report the rest.
        ASSERT_NE(dialog, nullptr) << "no message dialog is open";
        seen->buttons = labels(dialog);
        for (QPushButton* button : dialog->buttons())
            seen->variants << button->property("variant").toString();
        // Reads the generic text property so any focused widget can be named; the text is empty
        // when nothing has focus.
        seen->focused =
            dialog->focusWidget() ? dialog->focusWidget()->property("text").toString() : QString();
        seen->title = dialog->titleLabel()->text();
        seen->message = dialog->messageLabel()->text();
        seen->messageFormat = dialog->messageLabel()->textFormat();
        seen->kind = dialog->kind();
        act(dialog);
    });
}

std::function<void(AppMessageDialog*)> press(const QString& label) {
    return [label](AppMessageDialog* dialog) {
        for (QPushButton* button : dialog->buttons()) {
            if (button->text() == label) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        }
        // Reached only when no button has the label, and then the dialog is left open.
        ADD_FAILURE() << "no button " << label.toStdString();
    };
}

// Cancelar answers false and Confirmar answers true. The third value is true for Confirmar, the
// button the Question test expects drawn "filled".
const QList<AppMessageAction<bool>> kConfirm = {
    {QStringLiteral("Cancelar"), false, false, true},
    {QStringLiteral("Confirmar"), true, true, false},
};

TEST(AppMessage, QuestionAnswersFalseTrueOrNothing) {
    const struct {
        const char* name;
        std::function<void(AppMessageDialog*)> act;
        std::optional<bool> expected;
    } cases[] = {
        {"Cancelar", press("Cancelar"), false},
        {"Confirmar", press("Confirmar"), true},
        {"Escape", [](AppMessageDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }, std::nullopt},
        {"closed", [](AppMessageDialog* d) { d->close(); }, std::nullopt},
        {"Enter on the focused Cancelar",
         [](AppMessageDialog* d) { QTest::keyClick(d->focusWidget(), Qt::Key_Return); }, false},
    };
    // Escape and closing the window answer nothing, while Enter on the focused Cancelar answers
    // false, so a dismissal is told apart from a choice.
    for (const auto& c : cases) {
        Seen seen;
        whenOpen(&seen, c.act);
        const auto answer =
            runTask(showAppMessage(nullptr, AppMessageKind::Question, QStringLiteral("Excluir a empresa?"),
                                   QStringLiteral("Confirmar"), kConfirm));
        EXPECT_EQ(answer, c.expected) << c.name;
        EXPECT_EQ(seen.buttons, QStringList({"Cancelar", "Confirmar"})) << c.name;
        EXPECT_EQ(seen.variants, QStringList({"text", "filled"})) << c.name;
        EXPECT_EQ(seen.focused, "Cancelar") << c.name;
        EXPECT_EQ(seen.kind, AppMessageKind::Question);
    }
    // Gives the loop 10 ms to settle before checking that every dialog opened above has gone.
    spinFor(std::chrono::milliseconds(10));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // nothing left open
}

TEST(AppMessage, FocusGoesToTheFirstButtonThatAsksAndTabFollowsTheOrder) {
    const QList<AppMessageAction<int>> actions = {
        {QStringLiteral("Depois"), 0, false, false},
        {QStringLiteral("Ver tudo"), 1, true, false},
        {QStringLiteral("OK"), 2, false, true},
    };
    Seen seen;
    QString afterTab;
    // The window is activated first so the Tab key moves focus among the dialog's buttons.
    whenOpen(&seen, [&afterTab](AppMessageDialog* dialog) {
        dialog->activateWindow();
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
        afterTab = dialog->focusWidget()->property("text").toString();
        press("OK")(dialog);
    });
    const auto answer = runTask(showAppMessage(nullptr, AppMessageKind::Info, QStringLiteral("Novidades"),
                                               QStringLiteral("Avisos"), actions));
    EXPECT_EQ(answer, 2);
    EXPECT_EQ(seen.buttons, QStringList({"Depois", "Ver tudo", "OK"}));
    // Focus starts on the second action, not the first, and Tab moves to the next one in list
    // order.
    EXPECT_EQ(seen.focused, "Ver tudo");
    EXPECT_EQ(afterTab, "OK");
}

TEST(AppMessage, AKeyboardDefaultButtonTakesTheFocusAndEnterFromThePrimary) {
    const QList<AppMessageAction<QString>> actions = {
        {QStringLiteral("Ver tudo"), QStringLiteral("all"), true, false},
        {QStringLiteral("OK"), QStringLiteral("ok"), false, true, true},
    };
    Seen seen;
    // Enter on the focused button picks OK, the action with the extra fifth value, although Ver
    // tudo is the one drawn filled.
    whenOpen(&seen, [](AppMessageDialog* dialog) { QTest::keyClick(dialog->focusWidget(), Qt::Key_Return); });
    const auto answer = runTask(showAppMessage(nullptr, AppMessageKind::Warning, QStringLiteral("Fora"),
                                               QStringLiteral("Notas fora do periodo"), actions));
    EXPECT_EQ(seen.focused, "OK");
    EXPECT_EQ(seen.variants, QStringList({"filled", "text"}));
    EXPECT_EQ(answer, QStringLiteral("ok"));
}

TEST(AppMessage, TextValuesAndButtonsWithoutValue) {
    const QList<AppMessageAction<QString>> actions = {
        {QStringLiteral("Cancelar"), QStringLiteral("cancelar"), false, true},
        {QStringLiteral("Fechar"), std::nullopt, false, false},
        {QStringLiteral("Pedir acesso"), QStringLiteral("pedir_acesso"), true, false},
    };
    // Fechar has no value, so pressing it answers nothing just as a dismissal does, while Pedir
    // acesso answers its text.
    for (const char* label : {"Pedir acesso", "Fechar"}) {
        Seen seen;
        whenOpen(&seen, press(label));
        const auto answer =
            runTask(showAppMessage(nullptr, AppMessageKind::Warning, QStringLiteral("Sem acesso."),
                                   QStringLiteral("Empresa"), actions));
        EXPECT_EQ(answer, QString(label) == "Fechar" ? std::nullopt : std::optional<QString>("pedir_acesso"));
    }
}

TEST(AppMessage, NoActionsIsOnePrimaryOkThatReturnsNothing) {
    Seen seen;
    whenOpen(&seen, press("OK"));
    // The type argument is written out because an empty brace list gives nothing to deduce T from.
    const auto answer = runTask(showAppMessage<bool>(nullptr, AppMessageKind::Info, QStringLiteral("Pronto."),
                                                     QStringLiteral("Aviso"), {}));
    EXPECT_EQ(answer, std::nullopt);
    EXPECT_EQ(seen.buttons, QStringList({"OK"}));
    EXPECT_EQ(seen.variants, QStringList({"filled"}));
    EXPECT_EQ(seen.focused, "OK");
}

TEST(AppMessage, ErrorOfAConnectionFailureShowsTheFixedTextUnderAtencao) {
    Seen seen;
    whenOpen(&seen, press("OK"));
    // The fourth member holds the QNetworkReply error code. The dialog must show the text from
    // cleanAppError, not the raw "Connection refused".
    AppError refused{AppError::Kind::Network,
                     QStringLiteral("Connection refused"),
                     {},
                     static_cast<int>(QNetworkReply::ConnectionRefusedError)};
    runTask(showAppError(nullptr, refused));
    EXPECT_EQ(seen.kind, AppMessageKind::Error);
    EXPECT_EQ(seen.title, "Atencao");
    EXPECT_EQ(seen.message, cleanAppError(refused));
    EXPECT_TRUE(seen.message.startsWith("O tempo de conexao com o Ovrin expirou"));
    EXPECT_EQ(seen.buttons, QStringList({"OK"}));
}

TEST(AppMessage, ServerTextsArePlainText) {
    const QString hostile =
        QStringLiteral("<b>Falha</b> <img src=\"http://x.test/a.png\"> <a href=\"x\">aqui</a>");
    Seen seen;
    whenOpen(&seen, press("OK"));
    // The markup must appear as literal characters, since the label's format is PlainText.
    runTask(showAppError(nullptr, AppError::server(hostile)));
    EXPECT_EQ(seen.message, hostile);
    EXPECT_EQ(seen.messageFormat, Qt::PlainText);

    // Seen is reused; whenOpen overwrites each field for the second dialog.
    whenOpen(&seen, press("OK"));
    runTask(
        showAppSuccess(nullptr, QStringLiteral("Empresa <i>salva</i>."), QStringLiteral("<h1>Sucesso</h1>")));
    EXPECT_EQ(seen.kind, AppMessageKind::Success);
    EXPECT_EQ(seen.title, "<h1>Sucesso</h1>");
}

TEST(AppMessage, LongMessagesWrapWithin460Pixels) {
    QString width;
    // The label can only be measured while the dialog is shown, so the check runs inside the
    // timer. About 960 characters of short words must wrap to more than two lines and fit within
    // kMessageMaxWidth.
    QTimer::singleShot(0, [&width] {
        AppMessageDialog* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        width = QString::number(dialog->messageLabel()->width());
        const int lineHeight = dialog->messageLabel()->fontMetrics().height();
        EXPECT_GT(dialog->messageLabel()->height(), 2 * lineHeight);  // wrapped over several lines
        press("OK")(dialog);
    });
    runTask(showAppMessage(nullptr, AppMessageKind::Info, QString("palavra ").repeated(120),
                           QStringLiteral("Longo")));
    EXPECT_LE(width.toInt(), AppMessageDialog::kMessageMaxWidth);
}

TEST(AppMessage, ParentClosedWhileOpenGivesNothing) {
    auto* parent = new QWidget;
    parent->show();
    // Deleting the parent while its dialog is modal must end the task with no answer. The 5 s
    // passed to runTask keeps a hang from stalling the run.
    QTimer::singleShot(0, [parent] {
        ASSERT_NE(openDialog(), nullptr);
        delete parent;  // the screen goes away under the dialog
    });
    const auto answer = runTask(showAppMessage(parent, AppMessageKind::Question, QStringLiteral("Continuar?"),
                                               QStringLiteral("Confirmar"), kConfirm),
                                std::chrono::seconds(5));
    EXPECT_EQ(answer, std::nullopt);
}

TEST(AppMessage, KindColours) {
    const struct {
        AppMessageKind kind;
        QRgb colour;
    } cases[] = {
        {AppMessageKind::Info, 0xFFC5161D},     {AppMessageKind::Success, 0xFF18794E},
        {AppMessageKind::Warning, 0xFF9A6700},  {AppMessageKind::Error, 0xFFB42318},
        {AppMessageKind::Question, 0xFFC5161D},
    };
    // Info and Question share one colour. The icon check scans pixels row by row and stops at the
    // first exact match of that colour.
    for (const auto& c : cases) {
        EXPECT_EQ(AppMessageDialog::kindColour(c.kind).rgba(), c.colour);
        // The icon is drawn in that colour.
        const QImage icon = AppMessageDialog::kindIcon(c.kind).toImage();
        bool found = false;
        for (int y = 0; y < icon.height() && !found; ++y) {
            for (int x = 0; x < icon.width() && !found; ++x)
                found = icon.pixel(x, y) == c.colour;
        }
        EXPECT_TRUE(found) << static_cast<int>(c.kind);
    }
}

}  // namespace
