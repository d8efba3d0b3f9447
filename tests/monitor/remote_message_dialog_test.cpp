#include "widgets/remote_message/remote_message_dialog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "run_task.h"
#include "theme/ovrin_pradelso_theme.h"
#include "theme/theme_style.h"
#include "widgets/wrapped_text_label.h"

using namespace std::chrono_literals;

namespace {

void pressKey(QWidget* target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

TEST(RemoteMessageDialog, ShowsTheMessageAsPlainTextAndOnlySendsARealReply) {
    RemoteMessageDialog dialog("<b>Oi</b> veja", "", {}, nullptr);
    dialog.open();
    EXPECT_EQ(dialog.windowTitle(), "Mensagem da Ovrin");
    auto* text = dialog.findChild<QLabel*>("remoteMessageText");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    EXPECT_EQ(dialog.openLinkButton(), nullptr);

    dialog.replyField()->setPlainText("   ");
    EXPECT_FALSE(dialog.sendButton()->isEnabled());
    pressKey(dialog.replyField(), Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());

    pressKey(&dialog, Qt::Key_Escape);
    dialog.close();
    EXPECT_TRUE(dialog.isVisible());

    dialog.replyField()->setPlainText(" recebido ");
    EXPECT_TRUE(dialog.sendButton()->isEnabled());
    pressKey(dialog.replyField(), Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.reply(), "recebido");
}

TEST(RemoteMessageDialog, TheReplyStopsAtFiveHundredCharacters) {
    RemoteMessageDialog dialog("m", "", {}, nullptr);
    dialog.replyField()->setPlainText(QString(600, 'a'));
    EXPECT_EQ(dialog.replyField()->toPlainText().size(), 500);
}

TEST(RemoteMessageDialog, OpeningTheLinkReportsOnTheStatusLineAndStaysOpen) {
    QStringList opened;
    RemoteMessageDialog dialog(
        "m", "https://a.b/c",
        [&](const QString& link) -> std::optional<QString> {
            opened.append(link);
            return opened.size() == 1 ? std::nullopt
                                      : std::optional<QString>("execv: No such file or directory");
        },
        nullptr);
    dialog.open();
    ASSERT_NE(dialog.openLinkButton(), nullptr);
    dialog.openLinkButton()->click();
    EXPECT_EQ(opened, QStringList{"https://a.b/c"});
    EXPECT_EQ(dialog.linkStatus(), "Link aberto no navegador.");
    dialog.openLinkButton()->click();
    // The launcher's own text stays out: the user reads the system's words and the address.
    EXPECT_EQ(dialog.linkStatus(),
              "Nenhum programa deste computador conseguiu abrir o link. Copie o endereco:\nhttps://a.b/c");
    EXPECT_TRUE(dialog.isVisible());

    dialog.dismiss();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.reply(), "");
}

// The status of a failed "Abrir link" (a sentence and the address) shows every line whole:
// the dialog grows for it rather than squeezing it and the reply field, and the descenders of
// its last line stay.
TEST(RemoteMessageDialog, AFailedLinkStatusShowsEveryLineWhole) {
    const QString link = QStringLiteral("https://ovrin.example/roteiro/importacao-de-xml-antigo?etapa=apoio");
    QWidget window;
    window.resize(1920, 1080);
    ThemeStyle::apply(&window, OvrinPradelsoTheme::light());
    // The program's text on a large screen, where the font's leading is negative.
    if (ThemeStyle::ensureTahoma()) {
        QFont tahoma(QStringLiteral("Tahoma"));
        tahoma.setPixelSize(15);
        window.setFont(tahoma);
    }
    window.show();
    RemoteMessageDialog dialog(
        "Bom dia! Confira o novo roteiro de XML antigo.", link,
        [](const QString&) -> std::optional<QString> { return QStringLiteral("execv: failed"); }, &window);
    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    spinFor(50ms);
    const int replyBefore = dialog.replyField()->height();
    dialog.openLinkButton()->click();
    spinFor(50ms);

    auto* status = qobject_cast<QLabel*>(dialog.findChild<WrappedTextLabel*>());
    ASSERT_NE(status, nullptr);
    ASSERT_TRUE(status->isVisible());
    EXPECT_GE(status->text().count(QLatin1Char('\n')), 1);
    // What the label draws: its lines, each as tall as the font's ascent and descent.
    const QRect drawn = status->fontMetrics().boundingRect(status->contentsRect(),
                                                           Qt::AlignLeft | Qt::AlignTop, status->text());
    EXPECT_GE(status->contentsRect().height(), drawn.height()) << status->text().toStdString();
    // The rest keeps the room it had.
    EXPECT_GE(dialog.replyField()->height(), replyBefore);
}

}  // namespace
