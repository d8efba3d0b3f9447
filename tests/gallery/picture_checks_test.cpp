// The gallery's own checks: a text that cannot be read, or a dialog past the screen's edge, is
// named; readable texts and dialogs inside the screen pass.
#include "picture_checks.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "run_task.h"
#include "widgets/sideways_strip.h"

namespace {

// Tests for PictureChecks on small Qt windows whose colours, positions and sizes give a known
// answer; each test shows its window and asserts how many problems a check reports and how the
// first message begins. The contrast tests pass contrastProblems both the window and a picture
// from pictureOf: the window's grab with every other visible top-level window, such as a dialog,
// painted over it at its offset, since a window's grab leaves out separate windows above it. The
// fit, title, icon and scroll-bar checks take the window alone. The one test that changes the
// application icon restores the earlier one before asserting.
QImage pictureOf(QWidget* window) {
    QImage image = window->grab().toImage();
    QPainter painter(&image);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // Offsets are screen positions minus the window's client corner, so a dialog 50 px right
        // of that corner is drawn 50 px into the image; where top-level windows overlap, the one
        // drawn later ends up on top.
        if (top != window && top->isVisible())
            painter.drawPixmap(top->geometry().topLeft() - window->geometry().topLeft(), top->grab());
    }
    return image;
}

// Fixed points of the scale: black on white is expected at its top, 21, and any colour on itself
// at its bottom, 1.
TEST(PictureChecks, ContrastRatiosOfKnownColours) {
    EXPECT_NEAR(PictureChecks::contrastRatio(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(PictureChecks::contrastRatio(Qt::white, Qt::white), 1.0, 0.001);
    // The light theme's muted text on its surface, and the brand red on white.
    EXPECT_NEAR(PictureChecks::contrastRatio(QColor(0x63, 0x73, 0x81), Qt::white), 4.88, 0.02);
    EXPECT_NEAR(PictureChecks::contrastRatio(QColor(0xC5, 0x16, 0x1D), Qt::white), 5.9, 0.1);
}

// Three texts on one light surface: a dark label that passes, a near-white label that must be the
// only one named, and a disabled button with pale text whose absence from the single problem shows
// that disabled controls are left out.
TEST(PictureChecks, NamesTheTextThatCannotBeReadAndPassesTheOthers) {
    QWidget window;
    window.setObjectName(QStringLiteral("window"));
    window.resize(400, 200);
    // The #window selector gives only the top widget this background; the labels set their own
    // text colours and are painted over it.
    window.setStyleSheet(QStringLiteral("QWidget#window { background: #f4f6f8; }"));
    auto* layout = new QVBoxLayout(&window);
    auto* readable = new QLabel(QStringLiteral("Documentos"), &window);
    readable->setStyleSheet(QStringLiteral("color: #1d2b34; font-size: 13px;"));
    auto* faded = new QLabel(QStringLiteral("R$ 0,00"), &window);
    faded->setObjectName(QStringLiteral("summaryValue"));
    // The gray theme's text colour on the light theme's surface: what a page built before a
    // change of theme showed.
    faded->setStyleSheet(QStringLiteral("color: #f4f4f5; font-size: 13px;"));
    auto* off = new QPushButton(QStringLiteral("Desligado"), &window);
    off->setEnabled(false);
    off->setStyleSheet(QStringLiteral("color: #eeeeee;"));
    layout->addWidget(readable);
    layout->addWidget(faded);
    layout->addWidget(off);
    window.show();
    // Waiting for exposure lets layout give the labels their final places before the picture is
    // grabbed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const QStringList problems = PictureChecks::contrastProblems(&window, pictureOf(&window));
    // On a wrong count the joined messages are printed, so the failure names every widget the
    // check reported.
    ASSERT_EQ(problems.size(), 1) << problems.join('\n').toStdString();
    // The message is expected to begin with the class, '#' and object name, the quoted text, then
    // the word contrast; the measured value follows and is not matched.
    EXPECT_TRUE(problems[0].startsWith(QStringLiteral("QLabel#summaryValue \"R$ 0,00\": contrast ")))
        << problems[0].toStdString();
}

// White on white would fail for the page's label, but a dialog laid over it hides that label; the
// check must return nothing, so it has to measure what the composed picture shows, and the
// dialog's own black-on-white text passes.
TEST(PictureChecks, ADialogCoversThePageUnderIt) {
    QWidget window;
    window.resize(600, 400);
    window.setStyleSheet(QStringLiteral("background: white; color: white;"));
    auto* hidden = new QLabel(QStringLiteral("Sob o dialogo"), &window);
    hidden->setGeometry(100, 100, 200, 30);
    window.show();
    QDialog dialog(&window);
    dialog.setStyleSheet(QStringLiteral("background: white; color: black;"));
    auto* text = new QLabel(QStringLiteral("Legivel"), &dialog);
    text->setGeometry(10, 10, 100, 30);
    // The dialog starts 50 px right and down from the window's corner and is 400 x 200, so it
    // covers 50..450 by 50..250 in window terms, which holds the label's 100..300 by 100..130.
    dialog.setGeometry(QRect(window.geometry().topLeft() + QPoint(50, 50), QSize(400, 200)));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_TRUE(PictureChecks::contrastProblems(&window, pictureOf(&window)).isEmpty());
}

// Two white-on-white labels; a list raised above them covers 10..310 by 10..70 and so hides the
// chip at 20..140 by 20..50, while the label at y 120 stays in sight and must be the only one
// named.
TEST(PictureChecks, ATextUnderAWidgetRaisedOverItIsNotMeasured) {
    QWidget window;
    window.resize(400, 200);
    window.setStyleSheet(QStringLiteral("background: white;"));
    auto* chip = new QLabel(QStringLiteral("Erros"), &window);
    chip->setObjectName(QStringLiteral("chip"));
    chip->setStyleSheet(QStringLiteral("color: white;"));
    chip->setGeometry(20, 20, 120, 30);
    auto* faded = new QLabel(QStringLiteral("Fila"), &window);
    faded->setObjectName(QStringLiteral("faded"));
    faded->setStyleSheet(QStringLiteral("color: white;"));
    faded->setGeometry(20, 120, 120, 30);
    // A list dropped over the first label only, as a child of the same window.
    auto* list = new QListWidget(&window);
    list->addItem(QStringLiteral("Mercado Bom Preco Ltda"));
    list->setStyleSheet(QStringLiteral("color: black; background: white;"));
    list->setGeometry(10, 10, 300, 60);
    // Stacked above its sibling labels, so the check has to tell from the stacking that the chip's
    // text is hidden.
    list->raise();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const QStringList problems = PictureChecks::contrastProblems(&window, pictureOf(&window));
    ASSERT_EQ(problems.size(), 1) << problems.join('\n').toStdString();
    EXPECT_TRUE(problems[0].startsWith(QStringLiteral("QLabel#faded \"Fila\""))) << problems[0].toStdString();
}

// Both cells have near-white text on a white view. Column 1 starts at x 150 and is 400 px wide, so
// its right-aligned amount ends near x 550, beyond the 300 px view, and must not be measured;
// Fraco in column 0 is in sight and must be the only problem.
TEST(PictureChecks, ACellTextOutOfSightIsNotMeasuredButAShownOneIs) {
    QWidget window;
    window.resize(300, 200);
    auto* table = new QTableWidget(2, 2, &window);
    table->setGeometry(0, 0, 300, 200);
    // Without headers, row 0 and column 0 start at the view's top-left corner, so the cells'
    // places follow only from the widths set below.
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->setStyleSheet(QStringLiteral("QTableView { background: white; color: black; }"));
    table->setColumnWidth(0, 150);
    table->setColumnWidth(1, 400);  // its right end lies past the view's edge
    auto* amount = new QTableWidgetItem(QStringLiteral("R$ 1.690,56"));
    amount->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    amount->setForeground(QColor(0xF4, 0xF4, 0xF5));
    table->setItem(0, 1, amount);
    auto* faint = new QTableWidgetItem(QStringLiteral("Fraco"));
    faint->setForeground(QColor(0xF4, 0xF4, 0xF5));
    table->setItem(1, 0, faint);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const QStringList problems = PictureChecks::contrastProblems(&window, pictureOf(&window));
    ASSERT_EQ(problems.size(), 1) << problems.join('\n').toStdString();
    EXPECT_TRUE(problems[0].contains(QStringLiteral("\"Fraco\""))) << problems[0].toStdString();
}

// The edges of a thin glyph are the text colour blended into the background: the ratio is the
// text colour's when the widget names it and the pixels are that blend, and the pixels' own
// otherwise.
TEST(PictureChecks, MeasuresTheNamedTextColourOnlyWhenThePixelsAreItsBlend) {
    const QColor white(Qt::white);
    // Each case puts a 4-pixel stroke of `pixel` on white and says which colour, if any, the
    // widget names. With the nearby muted grey named, its 4.88 is expected because the pixels are
    // its blend toward white; with no name, a much darker name, another hue or a lighter name, the
    // pixels' own ratio (4.17, 3.95, 14.51) is kept.
    const struct {
        const char* name;
        QColor pixel;
        std::optional<QColor> named;
        double ratio;
    } cases[] = {
        {"muted grey at 92 % coverage", QColor(0x6F, 0x7E, 0x8B), QColor(0x63, 0x73, 0x81), 4.88},
        {"no colour named", QColor(0x6F, 0x7E, 0x8B), std::nullopt, 4.17},
        // Dark text drawn at 60 %: a faded text, not a glyph's edge.
        {"named colour far darker", QColor(0x6F, 0x7E, 0x8B), QColor(0x1D, 0x2B, 0x34), 4.17},
        {"another hue", QColor(0x80, 0x80, 0x80), QColor(0x63, 0x73, 0x81), 3.95},
        // A named colour lighter than what was drawn never lowers the measured ratio.
        {"named colour lighter", QColor(0x1D, 0x2B, 0x34), QColor(0xA0, 0xA0, 0xA0), 14.51},
    };
    for (const auto& c : cases) {
        // Format_RGB32 has no alpha, so every pixel is exactly the colour written to it.
        QImage picture(40, 20, QImage::Format_RGB32);
        picture.fill(white);
        for (int x = 10; x < 14; ++x)
            picture.setPixelColor(x, 10, c.pixel);
        // The whole picture is the area measured; nearly all of it is white, which background is
        // expected to report in every case.
        const PictureChecks::Measure found = PictureChecks::measure(picture, picture.rect(), c.named);
        EXPECT_NEAR(found.ratio, c.ratio, 0.05) << c.name;
        EXPECT_EQ(found.background, white) << c.name;
    }
}

// With an 800 x 600 screen, the first dialog at 100,100 sized 300 x 200 ends at 400,300 and fits;
// the second at 100,50 sized 600 x 700 reaches y 750, past 600, and must be named by its title.
TEST(PictureChecks, NamesADialogPastTheScreensEdge) {
    QWidget window;
    window.resize(800, 600);
    window.move(0, 0);
    window.show();
    QDialog inside(&window);
    inside.setWindowTitle(QStringLiteral("Dentro"));
    inside.setGeometry(100, 100, 300, 200);
    inside.show();
    // Checked before the tall dialog exists, so this shows the inside dialog alone gives no
    // problem.
    EXPECT_TRUE(PictureChecks::fitProblems(&window, QSize(800, 600)).isEmpty());
    QDialog tall(&window);
    tall.setWindowTitle(QStringLiteral("DANFE"));
    tall.setGeometry(100, 50, 600, 700);
    tall.show();
    const QStringList problems = PictureChecks::fitProblems(&window, QSize(800, 600));
    // Still exactly one: the inside dialog is shown too and must not be named.
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].startsWith(QStringLiteral("QDialog \"DANFE\" at "))) << problems[0].toStdString();
}

// The date picker had none, and its window read "OvrinPradelso".
TEST(PictureChecks, NamesADialogWithoutATitle) {
    // The titled dialog passes; the untitled one is named by class and object name, and the whole
    // message is matched.
    QWidget window;
    window.resize(800, 600);
    window.show();
    QDialog titled(&window);
    titled.setWindowTitle(QStringLiteral("Selecionar mes"));
    titled.show();
    EXPECT_TRUE(PictureChecks::titleProblems(&window).isEmpty());
    QDialog untitled(&window);
    untitled.setObjectName(QStringLiteral("calendario"));
    untitled.show();
    const QStringList problems = PictureChecks::titleProblems(&window);
    ASSERT_EQ(problems.size(), 1);
    EXPECT_EQ(problems[0], QStringLiteral("QDialog#calendario has no title of its own"));
}

// The SPED dialogs set a document glyph of their own; every window shows the program's icon.
TEST(PictureChecks, NamesAWindowWithAnIconOfItsOwn) {
    // Program and dialog icons are plain red and blue squares, so the two icons differ in content.
    QPixmap programPixmap(16, 16);
    programPixmap.fill(Qt::red);
    // The current application icon is kept so it can be put back before the assertions below,
    // which may end the test early.
    const QIcon before = QApplication::windowIcon();
    QApplication::setWindowIcon(QIcon(programPixmap));
    QWidget window;
    window.resize(800, 600);
    window.show();
    QDialog plain(&window);
    plain.setWindowTitle(QStringLiteral("Selecionar mes"));
    plain.show();
    // A dialog that sets no icon of its own shows the application's and passes.
    EXPECT_TRUE(PictureChecks::iconProblems(&window).isEmpty());
    QDialog glyph(&window);
    glyph.setWindowTitle(QStringLiteral("Gerar SPED Fiscal"));
    QPixmap glyphPixmap(16, 16);
    glyphPixmap.fill(Qt::blue);
    glyph.setWindowIcon(QIcon(glyphPixmap));
    glyph.show();
    const QStringList problems = PictureChecks::iconProblems(&window);
    QApplication::setWindowIcon(before);
    ASSERT_EQ(problems.size(), 1);
    EXPECT_EQ(problems[0],
              QStringLiteral("QDialog \"Gerar SPED Fiscal\" shows an icon of its own, not the program's"));
}

// A row that scrolls sideways in a scroll area of the row's own height: its bar covered the lower
// part of every button. The strip made for such rows passes.
TEST(PictureChecks, NamesTheButtonsAScrollBarCovers) {
    // The fixed row sits in a 34 px scroll area over 30 px buttons; its horizontal bar takes part
    // of that height, so it lies over the buttons' lower part. The SidewaysStrip row is expected
    // to pass, leaving three problems, one per button of the fixed row.
    QWidget window;
    window.resize(300, 200);
    auto* layout = new QVBoxLayout(&window);
    // Three 120 px buttons with no margins, 360 px plus spacing, are wider than the 300 px window,
    // so both rows need a horizontal bar.
    const auto row = [](const QStringList& texts) {
        auto* content = new QWidget;
        auto* buttons = new QHBoxLayout(content);
        buttons->setContentsMargins(0, 0, 0, 0);
        for (const QString& text : texts) {
            auto* button = new QPushButton(text, content);
            button->setFixedSize(120, 30);
            buttons->addWidget(button);
        }
        return content;
    };
    auto* fixed = new QScrollArea(&window);
    fixed->setObjectName(QStringLiteral("barraFixa"));
    fixed->setWidgetResizable(true);
    fixed->setFrameShape(QFrame::NoFrame);
    // No vertical bar, so only the horizontal one takes height from the viewport.
    fixed->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fixed->setWidget(
        row({QStringLiteral("Conferido"), QStringLiteral("Relatorio"), QStringLiteral("Auditoria")}));
    fixed->setFixedHeight(34);
    auto* strip = new SidewaysStrip(&window);
    strip->setContent(
        row({QStringLiteral("Selecionar tela"), QStringLiteral("Desmarcar"), QStringLiteral("PDF")}));
    layout->addWidget(fixed);
    layout->addWidget(strip);
    layout->addStretch(1);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // A short wait lets the scroll areas show their bars after the first layout, before their
    // visibility is asserted.
    spinFor(std::chrono::milliseconds(30));
    ASSERT_TRUE(fixed->horizontalScrollBar()->isVisible());
    ASSERT_TRUE(strip->horizontalScrollBar()->isVisible());

    const QStringList problems = PictureChecks::stripProblems(&window);
    ASSERT_EQ(problems.size(), 3) << problems.join('\n').toStdString();
    // The bar's height is the area's height less the viewport's; less the 4 px the area has beyond
    // the button, it is how much of the button the bar covers. With a 20 px viewport, 34 - 20 - 4
    // = 10 px.
    const int covered = 34 - fixed->viewport()->height() - (34 - 30);
    EXPECT_EQ(problems[0],
              QStringLiteral("QPushButton \"Conferido\" in QScrollArea#barraFixa: its lower %1 px "
                             "are cut off, under the scroll bar")
                  .arg(covered));
}

}  // namespace
