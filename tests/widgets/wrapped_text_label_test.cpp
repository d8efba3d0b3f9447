// The label that wraps a text without blanks (a file name, an address) in a few lines and marks
// a cut with "…", where a QLabel's word wrap cut it at its edge without a mark.
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include "run_task.h"
#include "theme/theme_style.h"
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

// The rows of `widget`'s picture that hold ink: pixels darker than its white background.
int inkRows(QWidget* widget) {
    const QImage picture = widget->grab().toImage();
    int rows = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (qGray(picture.pixel(x, y)) < 160) {
                ++rows;
                break;
            }
        }
    }
    return rows;
}

// Every line whole, the last one's descenders too: where a font's leading is negative or its
// glyphs reach past its descent (Tahoma at most sizes), a label given the line spacing times
// its lines cut them, and "apoio" read "aooio". The label, as its layout sizes it, holds as
// many rows of ink as the same lines drawn with room to spare.
TEST(WrappedTextLabel, GivesItsLastLineItsDescenders) {
    const QString text = QStringLiteral(
        "Nenhum programa deste computador conseguiu abrir o link. Copie o endereco:\n"
        "https://ovrin.example/roteiro/importacao-de-xml-antigo?etapa=apoio");
    QStringList families{QApplication::font().family()};
    if (ThemeStyle::ensureTahoma())
        families.prepend(QStringLiteral("Tahoma"));
    for (const QString& family : families) {
        for (int pixels = 12; pixels <= 20; ++pixels) {
            SCOPED_TRACE((family + QStringLiteral(" %1 px").arg(pixels)).toStdString());
            QWidget window;
            QFont font(family);
            font.setPixelSize(pixels);
            window.setFont(font);
            window.setStyleSheet(QStringLiteral("QLabel { background: white; color: black; }"));
            auto* layout = new QVBoxLayout(&window);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
            auto* label = new WrappedTextLabel(0, &window);
            label->setFullText(text);
            layout->addWidget(label);
            auto* roomy = new QLabel(&window);
            roomy->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            layout->addWidget(roomy);
            layout->addStretch();
            window.resize(360, 600);
            window.show();
            spinFor(10ms);
            ASSERT_GE(label->text().count(QLatin1Char('\n')), 2);
            roomy->setText(label->text());
            roomy->setFixedSize(label->width(), label->height() + 4 * pixels);
            spinFor(10ms);

            EXPECT_EQ(label->height(), label->heightForWidth(label->width()));
            EXPECT_EQ(inkRows(label), inkRows(roomy));
        }
    }
}

}  // namespace
