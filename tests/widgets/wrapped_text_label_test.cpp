// The label that wraps a text without blanks (a file name, an address) in a few lines and marks
// a cut with "…", where a QLabel's word wrap cut it at its edge without a mark.
#include <QApplication>
#include <QFontMetrics>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include "run_task.h"
#include "widgets/wrapped_text_label.h"

using namespace std::chrono_literals;

namespace {

TEST(WrappedTextLabel, ShowsTheTextInLinesEachWithinItsWidth) {
    const QString name = QStringLiteral("relatorio_fiscal_mercado_bom_preco_ltda_2025-03-01_2025-03-31.pdf");
    const QString link = QStringLiteral(
        "Nenhum programa deste computador conseguiu abrir o link. Copie o endereco:\n"
        "https://atendimento.exemplo.com.br/mensagens/2025/03/confira-o-fechamento-do-caixa?id=501");
    const struct {
        const char* name;
        QString text;
        int width;
        int maxLines;
        bool cut;
    } cases[] = {
        {"one wide line", name, 2000, 3, false},
        {"broken without blanks", name, 200, 3, false},
        {"cut on its last line", name, 90, 3, true},
        {"one line, cut", name, 120, 1, true},
        {"a sentence and an address, every line", link, 220, 0, false},
        {"a sentence and an address, cut", link, 220, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* label = new WrappedTextLabel(c.maxLines, &window);
        label->setFullText(c.text);
        layout->addWidget(label);
        layout->addStretch();
        window.resize(c.width, 400);
        window.show();
        spinFor(10ms);

        const QStringList lines = label->text().split(QLatin1Char('\n'));
        if (c.maxLines > 0) {
            EXPECT_LE(lines.size(), c.maxLines);
        }
        for (const QString& line : lines) {
            EXPECT_LE(label->fontMetrics().horizontalAdvance(line), label->contentsRect().width())
                << line.toStdString();
        }
        // Every line shows in full height: the layout gave the label room for all of them.
        EXPECT_GE(label->height(), static_cast<int>(lines.size()) * label->fontMetrics().lineSpacing());
        QString whole = c.text;
        whole.remove(QLatin1Char('\n')).remove(QLatin1Char(' '));
        QString shown = lines.join(QString());
        shown.remove(QLatin1Char(' '));
        if (c.cut) {
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
            EXPECT_TRUE(whole.startsWith(shown.chopped(1))) << shown.toStdString();
        } else {
            EXPECT_EQ(shown, whole);
        }
        EXPECT_EQ(label->fullText(), c.text);
        EXPECT_FALSE(label->toolTip().isEmpty());
    }
}

}  // namespace
