#include "widgets/remote_message/remote_message_dialog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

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

}  // namespace
