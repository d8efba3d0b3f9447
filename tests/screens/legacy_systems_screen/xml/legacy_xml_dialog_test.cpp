// The legacy XML dialog on the offscreen platform.
#include "screens/legacy_systems_screen/xml/legacy_xml_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using LegacyXmlView::LegacyXmlViewState;

namespace {

// Shows the legacy XML dialog on the offscreen platform and drives it as a user would: clicking
// mode buttons and tree lines, typing into the search box and pressing copy. The dialog reads a
// LegacyXmlViewState built from a file name, the XML text and a flag that shows the unauthorized
// warning. The tests read back what the dialog exposes: the tree lines shown, the current content
// widget, the item rows, the total cards, the notice label and the scroll bars.
const QString kKey = QStringLiteral("35250112345678000199550010000001231000001234");

// A processed NF-e with two items and three totals. The trailing newline lets the copy check show
// that the text is copied whole.
QString sample() {
    return QStringLiteral(
               "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\"><NFe><infNFe Id=\"NFe%1\">"
               "<det "
               "nItem=\"1\"><prod><cProd>A1</cProd><xProd>Parafuso</xProd><vProd>10.00</vProd></prod></det>"
               "<det nItem=\"2\"><prod><cProd>B2</cProd><xProd>Porca</xProd><vProd>5.00</vProd></prod></det>"
               "<total><ICMSTot><vProd>15.00</vProd><vNF>15.00</vNF><vDesc>0.00</vDesc></ICMSTot></total>"
               "</infNFe></NFe></nfeProc>\n")
        .arg(kKey);
}

// Returns the first push button at any depth whose text matches exactly, or nullptr when there is
// none.
QPushButton* buttonNamed(QWidget* parent, const QString& text) {
    for (QPushButton* button : parent->findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

}  // namespace

// The third constructor argument is true here, so the warning bar exists and is visible.
TEST(LegacyXmlDialogTest, SearchModesCopyAndWarning) {
    LegacyXmlViewState state(QStringLiteral("nota-123.xml"), sample(), true);
    LegacyXmlDialog dialog(&state);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "nota-123.xml");
    for (const char* mode : {"Estrutura", "Itens", "Totalizadores", "XML bruto"})
        EXPECT_NE(buttonNamed(&dialog, QString::fromLatin1(mode)), nullptr) << mode;
    auto* bar = dialog.findChild<QWidget*>(QStringLiteral("legacyXmlUnauthorizedBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    QStringList barTexts;
    for (const QLabel* label : bar->findChildren<QLabel*>())
        barTexts << label->text();
    EXPECT_TRUE(barTexts.contains(
        QStringLiteral("NAO E UMA NOTA AUTORIZADA / VALIDA. XML sem protocolo de autorizacao SEFAZ.")))
        << qPrintable(barTexts.join(u'|'));

    // Root expanded: root and NFe. Expand NFe by a click on its line.
    EXPECT_EQ(dialog.shownTreeLines().size(), 2);
    // Row 1 of the tree model is the NFe line under the root; emitting clicked acts like a user's
    // click on it.
    const QModelIndex nfeLine = dialog.treeView()->model()->index(1, 0);
    emit dialog.treeView()->clicked(nfeLine);
    EXPECT_EQ(dialog.shownTreeLines().size(), 3);

    // The last twelve digits of the key match only the infNFe line, through its Id attribute.
    // Clearing the box brings back the three lines, with NFe still expanded.
    QTest::keyClicks(dialog.searchBox(), kKey.right(12));
    QStringList lines = dialog.shownTreeLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("<infNFe> Id: NFe") + kKey)) << qPrintable(lines[0]);
    dialog.searchBox()->clear();
    EXPECT_EQ(dialog.shownTreeLines().size(), 3);

    // Items filter by the same box; no match shows the message.
    dialog.modeButton(LegacyXmlViewState::Items)->click();
    EXPECT_EQ(dialog.currentContent(), dialog.itemsView());
    // Item search ignores case: "porca" hides the Parafuso row and keeps Porca. A query that
    // matches nothing replaces the table with a label.
    QTest::keyClicks(dialog.searchBox(), "porca");
    EXPECT_TRUE(dialog.itemsView()->isRowHidden(0));
    EXPECT_FALSE(dialog.itemsView()->isRowHidden(1));
    dialog.searchBox()->setText(QStringLiteral("nada disso"));
    auto* none = qobject_cast<QLabel*>(dialog.currentContent());
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->text(), "Nenhum item encontrado no XML.");

    // Totals: the query survives the change of mode; no matching card leaves an empty grid.
    dialog.modeButton(LegacyXmlViewState::Totals)->click();
    // "nada disso" is still in the box. Unlike Items, Totals shows no label when no card matches.
    EXPECT_TRUE(dialog.shownTotalLabels().isEmpty());
    EXPECT_EQ(qobject_cast<QLabel*>(dialog.currentContent()), nullptr);
    dialog.searchBox()->clear();
    EXPECT_EQ(dialog.shownTotalLabels(),
              (QStringList{QStringLiteral("Total dos produtos"), QStringLiteral("Total da nota"),
                           QStringLiteral("Desconto")}));
    // Each card shows its amount whole, not a sliver of it.
    QApplication::processEvents();
    // Events are processed first so the cards are laid out before their sizes are read. Each
    // visible value must be at least one font line tall and as wide as its text.
    QStringList amounts;
    for (const QLabel* value : dialog.findChildren<QLabel*>(QStringLiteral("legacyXmlTotalValue"))) {
        if (!value->isVisible())
            continue;
        amounts << value->text();
        EXPECT_GE(value->height(), QFontMetrics(value->font()).height()) << qPrintable(value->text());
        EXPECT_GE(value->width(), QFontMetrics(value->font()).horizontalAdvance(value->text()))
            << qPrintable(value->text());
    }
    // Amounts use the R$ sign, a comma and two decimal places, in the same order as the cards
    // above.
    EXPECT_EQ(amounts, (QStringList{QStringLiteral("R$ 15,00"), QStringLiteral("R$ 15,00"),
                                    QStringLiteral("R$ 0,00")}));

    QPushButton* copy = buttonNamed(&dialog, QStringLiteral("Copiar XML"));
    ASSERT_NE(copy, nullptr);
    // Copy puts the XML text on the clipboard unchanged and shows a notice.
    copy->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), sample());
    EXPECT_TRUE(dialog.noticeLabel()->isVisible());
    EXPECT_EQ(dialog.noticeLabel()->text(), "XML copiado.");
}

// With the flag false, no warning bar is created at all. Each structured mode shows the parse
// failure in a plain-text label, so nothing in the message is read as markup. The raw view is
// read-only and shows only the span from the first '<' to the last '>', with the bare ampersand
// written as &amp;.
TEST(LegacyXmlDialogTest, TextThatIsNoXmlShowsTheFailureInThreeModes) {
    LegacyXmlViewState state(QStringLiteral("ruim.xml"), QStringLiteral("antes <a>1 & 2</b> depois"), false);
    LegacyXmlDialog dialog(&state);
    dialog.show();
    EXPECT_EQ(dialog.findChild<QWidget*>(QStringLiteral("legacyXmlUnauthorizedBar")), nullptr);
    for (const auto mode :
         {LegacyXmlViewState::Structure, LegacyXmlViewState::Items, LegacyXmlViewState::Totals}) {
        dialog.modeButton(mode)->click();
        auto* label = qobject_cast<QLabel*>(dialog.currentContent());
        ASSERT_NE(label, nullptr) << mode;
        EXPECT_TRUE(label->text().startsWith(QStringLiteral("Nao foi possivel montar a estrutura do XML.")));
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
    dialog.modeButton(LegacyXmlViewState::Raw)->click();
    auto* raw = qobject_cast<QPlainTextEdit*>(dialog.currentContent());
    ASSERT_NE(raw, nullptr);
    EXPECT_TRUE(raw->isReadOnly());
    EXPECT_EQ(raw->toPlainText(), "<a>1 &amp; 2</b>");
}

// The content is dark in both themes: its scroll bars too, in every mode.
TEST(LegacyXmlDialogTest, EveryScrollBarIsDark) {
    // Each mode is chosen by its button. Every scroll bar visible in the dialog and at least 4
    // pixels each way is then grabbed, and its mean pixel lightness must stay under 0.35 on a
    // scale of 0 to 1. seen makes sure at least one bar was checked.
    LegacyXmlViewState state(QStringLiteral("nota-123.xml"), sample(), true);
    LegacyXmlDialog dialog(&state);
    dialog.show();
    int seen = 0;
    for (const char* mode : {"Estrutura", "Itens", "Totalizadores", "XML bruto"}) {
        QPushButton* button = buttonNamed(&dialog, QString::fromLatin1(mode));
        ASSERT_NE(button, nullptr) << mode;
        button->click();
        for (QScrollBar* bar : dialog.findChildren<QScrollBar*>()) {
            if (!bar->isVisibleTo(&dialog) || bar->width() < 4 || bar->height() < 4)
                continue;
            ++seen;
            const QImage picture = bar->grab().toImage();
            double lightness = 0;
            for (int y = 0; y < picture.height(); ++y) {
                for (int x = 0; x < picture.width(); ++x)
                    lightness += QColor(picture.pixel(x, y)).lightnessF();
            }
            lightness /= double(picture.width()) * picture.height();
            EXPECT_LT(lightness, 0.35) << mode << " " << bar->orientation();
        }
    }
    EXPECT_GT(seen, 0);
}
