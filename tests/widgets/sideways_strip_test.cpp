// The row that scrolls sideways: as tall as its controls while they fit, and taller by its
// scroll bar while they do not, so that the bar lies under the controls and never over them.
#include "widgets/sideways_strip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include "run_task.h"

using namespace std::chrono_literals;

namespace {

struct Page {
    QWidget window;
    SidewaysStrip* strip = nullptr;
    QWidget* row = nullptr;
    QList<QPushButton*> buttons;

    explicit Page(Qt::ScrollBarPolicy policy, bool resizable) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        strip = new SidewaysStrip(&window);
        strip->setHorizontalScrollBarPolicy(policy);
        strip->setWidgetResizable(resizable);
        row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        for (const char* text :
             {"Selecionar tela", "Desmarcar", "Alterar em lote", "Conferido", "Relatorio"}) {
            auto* button = new QPushButton(QString::fromLatin1(text), row);
            button->setFixedHeight(32);
            rowLayout->addWidget(button);
            buttons.append(button);
        }
        rowLayout->addStretch(1);
        strip->setContent(row);
        if (!resizable)
            row->adjustSize();
        layout->addWidget(strip);
        layout->addStretch(1);
    }

    void showAt(int width) {
        window.resize(width, 300);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        spinFor(30ms);
    }

    int barHeight() const { return strip->horizontalScrollBar()->sizeHint().height(); }

    // The rows of pixels of the lowest button that the strip's view does not show.
    int hiddenBelow() const {
        int hidden = 0;
        for (const QPushButton* button : buttons) {
            const int bottom = button->mapTo(strip->viewport(), QPoint(0, button->height())).y();
            hidden = std::max(hidden, bottom - strip->viewport()->height());
        }
        return hidden;
    }
};

TEST(SidewaysStrip, TheBarComesUnderTheControlsNeverOverThem) {
    const struct {
        const char* name;
        Qt::ScrollBarPolicy policy;
        bool resizable;
        int width;
        bool scrolls;
    } cases[] = {
        {"wide enough", Qt::ScrollBarAsNeeded, true, 1400, false},
        {"too narrow", Qt::ScrollBarAsNeeded, true, 260, true},
        {"too narrow, row of its own width", Qt::ScrollBarAsNeeded, false, 260, true},
        {"wide enough, row of its own width", Qt::ScrollBarAsNeeded, false, 1400, false},
        {"bar always shown", Qt::ScrollBarAlwaysOn, true, 1400, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Page page(c.policy, c.resizable);
        page.showAt(c.width);
        EXPECT_EQ(page.strip->scrolls(), c.scrolls);
        EXPECT_EQ(page.strip->horizontalScrollBar()->isVisible(), c.scrolls);
        EXPECT_EQ(page.strip->height(), 32 + (c.scrolls ? page.barHeight() : 0));
        EXPECT_LE(page.hiddenBelow(), 0);
        if (c.scrolls) {
            // The bar stands below the buttons, not across them.
            const QScrollBar* bar = page.strip->horizontalScrollBar();
            EXPECT_GE(bar->mapTo(page.strip, QPoint()).y(), page.strip->viewport()->geometry().bottom() + 1);
        }
    }
}

TEST(SidewaysStrip, FollowsTheWindowAndItsControlsHeights) {
    Page page(Qt::ScrollBarAsNeeded, true);
    page.showAt(260);
    ASSERT_TRUE(page.strip->scrolls());
    EXPECT_EQ(page.strip->height(), 32 + page.barHeight());

    // Wider: the bar goes and the strip gives its room back.
    page.window.resize(1400, 300);
    spinFor(30ms);
    EXPECT_FALSE(page.strip->scrolls());
    EXPECT_EQ(page.strip->height(), 32);

    // Taller buttons (a compact mode left): the strip follows them, narrow again with its bar.
    for (QPushButton* button : page.buttons)
        button->setFixedHeight(40);
    page.window.resize(260, 300);
    spinFor(30ms);
    EXPECT_EQ(page.strip->height(), 40 + page.barHeight());
    EXPECT_LE(page.hiddenBelow(), 0);
}

// The workspace's company summary: a strip on a page of a stack, in a bar built before it had
// its window's width. The strip first scrolled and grew by its bar; once wide it shrank back,
// but its row kept the layout of the taller height and the company's name hung below the view.
TEST(SidewaysStrip, ARowBuiltNarrowAndShownWideKeepsItsControlsInSight) {
    for (const bool shownPage : {true, false}) {
        SCOPED_TRACE(shownPage ? "the strip's page shown" : "the other page shown first");
        QWidget window;
        auto* bar = new QWidget;
        auto* barLayout = new QVBoxLayout(bar);
        auto* stack = new QStackedWidget(bar);
        stack->setMinimumHeight(30);
        stack->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        stack->addWidget(new QLabel(QStringLiteral("Selecione um cliente"), stack));
        auto* strip = new SidewaysStrip(stack);
        auto* row = new QWidget;
        row->setMinimumHeight(30);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        auto* name = new QLabel(QStringLiteral("Mercado Bom Preco Ltda"), row);
        rowLayout->addWidget(name);
        for (const char* pill : {"11222333000181", "Recife/PE", "Acesso fiscal", "A1 ate 17/11/2027"})
            rowLayout->addWidget(new QPushButton(QString::fromLatin1(pill), row));
        rowLayout->addStretch(1);
        strip->setContent(row);
        stack->addWidget(strip);
        stack->setCurrentIndex(shownPage ? 1 : 0);
        barLayout->addWidget(stack);
        barLayout->addStretch(1);
        bar->setParent(&window);
        bar->setGeometry(0, 0, 1400, 300);
        window.resize(1400, 300);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        spinFor(30ms);
        stack->setCurrentIndex(1);
        spinFor(30ms);

        EXPECT_FALSE(strip->scrolls());
        EXPECT_EQ(strip->height(), 30);
        EXPECT_EQ(row->height(), 30);
        const int bottom = name->mapTo(strip->viewport(), QPoint(0, name->height())).y();
        EXPECT_LE(bottom, strip->viewport()->height());
    }
}

}  // namespace
