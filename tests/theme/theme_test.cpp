#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include "run_task.h"
#include "theme/ovrin_pradelso_theme.h"
#include "theme/theme_animator.h"
#include "theme/theme_style.h"

namespace {

std::string hex(QRgb value) {
    return QString::number(value, 16).toUpper().toStdString();
}

// A page with one filled button, as the screens build them.
struct SamplePage {
    QWidget page;
    QPushButton* button;

    SamplePage() : button(new QPushButton(QStringLiteral("Salvar"), &page)) {
        page.resize(240, 120);
        ThemeStyle::setButtonVariant(button, ThemeStyle::ButtonVariant::Filled);
        button->setGeometry(40, 40, 160, 40);
    }

    QImage shot() { return page.grab().toImage(); }
    QRgb backgroundPixel() { return shot().pixel(5, 5); }
    // Left inside the button, clear of the rounded corners and of the label.
    QRgb buttonPixel() { return shot().pixel(40 + 8, 40 + 20); }
};

TEST(ThemeVariant, FromCode) {
    const struct {
        const char* code;
        PradelsoThemeVariant expected;
    } cases[] = {
        {"cinza", PradelsoThemeVariant::Cinza},        {" Cinza ", PradelsoThemeVariant::Cinza},
        {"CINZA\n", PradelsoThemeVariant::Cinza},      {"claro", PradelsoThemeVariant::Claro},
        {"gray", PradelsoThemeVariant::Claro},         {"", PradelsoThemeVariant::Claro},
        {"cinza escuro", PradelsoThemeVariant::Claro},
    };
    for (const auto& c : cases)
        EXPECT_EQ(themeVariantFromCode(c.code), c.expected) << c.code;
    EXPECT_EQ(themeVariantCode(PradelsoThemeVariant::Cinza), "cinza");
    EXPECT_EQ(themeVariantLabel(PradelsoThemeVariant::Claro), "Claro");
}

TEST(ThemeVariant, ByVariant) {
    EXPECT_EQ(OvrinPradelsoTheme::byVariant(PradelsoThemeVariant::Cinza), OvrinPradelsoTheme::gray());
    EXPECT_EQ(OvrinPradelsoTheme::byVariant(PradelsoThemeVariant::Claro), OvrinPradelsoTheme::light());
    EXPECT_EQ(OvrinPradelsoTheme::gray().brightness, ThemeBrightness::Dark);
}

TEST(ThemePalette, HalfwayIsTheChannelWiseMidpoint) {
    const auto light = OvrinPradelsoPalette::light();
    const auto gray = OvrinPradelsoPalette::gray();
    // (0xF4 + 0x09) / 2 = 126.5 and so on, truncated: 0x7E, 0x7F, 0x81.
    EXPECT_EQ(hex(light.lerp(gray, 0.5).background.rgba()), hex(0xFF7E7F81));
    EXPECT_EQ(light.lerp(gray, 0.0), light);
    EXPECT_EQ(light.lerp(gray, 1.0), gray);
    EXPECT_EQ(light.lerp(std::nullopt, 0.5), light);  // nothing to blend with

    const auto halfway =
        OvrinPradelsoTheme::lerp(OvrinPradelsoTheme::light(), OvrinPradelsoTheme::gray(), 0.5);
    EXPECT_EQ(halfway.colours().background.rgba(), 0xFF7E7F81u);
    EXPECT_EQ(halfway.brightness, ThemeBrightness::Dark);
    EXPECT_EQ(lerpColour(QColor::fromRgba(0x00000000), QColor::fromRgba(0xFFFFFFFF), 2.0).rgba(),
              0xFFFFFFFFu);
}

TEST(ThemePalette, ComponentsWithoutThePaletteUseTheLightOne) {
    QCoreApplication::instance()->setProperty(ThemeStyle::kPaletteProperty, QVariant());  // no app theme
    QWidget bare;
    EXPECT_EQ(OvrinPradelsoPalette::of(&bare), OvrinPradelsoPalette::light());

    QWidget root;
    auto* child = new QWidget(&root);
    ThemeStyle::apply(&root, OvrinPradelsoTheme::gray());
    EXPECT_EQ(OvrinPradelsoPalette::of(child), OvrinPradelsoPalette::gray());

    OvrinPradelsoTheme withoutPalette = OvrinPradelsoTheme::gray();
    withoutPalette.palette.reset();
    EXPECT_EQ(withoutPalette.colours(), OvrinPradelsoPalette::light());
    SamplePage sample;
    ThemeStyle::apply(&sample.page, withoutPalette);
    EXPECT_EQ(hex(sample.backgroundPixel()), hex(0xFFF4F6F8));
}

TEST(ThemeLook, LightAndGrayPages) {
    const struct {
        const char* name;
        OvrinPradelsoTheme theme;
        QRgb background;
    } cases[] = {
        {"light", OvrinPradelsoTheme::light(), 0xFFF4F6F8},
        {"gray", OvrinPradelsoTheme::gray(), 0xFF09090B},
        {"fromCode(\" Cinza \")", OvrinPradelsoTheme::byVariant(themeVariantFromCode(" Cinza ")), 0xFF09090B},
    };
    for (const auto& c : cases) {
        SamplePage sample;
        ThemeStyle::apply(&sample.page, c.theme);
        EXPECT_EQ(hex(sample.backgroundPixel()), hex(c.background)) << c.name;
        EXPECT_EQ(hex(sample.buttonPixel()), hex(0xFFC5161D)) << c.name;
    }
}

// A checked segment shows the selected fill whether it is a tool button or a push button
// (the bulk XML save's format choice is made of push buttons).
TEST(ThemeLook, CheckedSegmentsShowTheSelectedFill) {
    for (const OvrinPradelsoTheme& theme : {OvrinPradelsoTheme::light(), OvrinPradelsoTheme::gray()}) {
        QWidget page;
        page.resize(300, 80);
        QAbstractButton* buttons[] = {new QToolButton(&page), new QPushButton(&page)};
        int left = 10;
        for (QAbstractButton* button : buttons) {
            ThemeStyle::markSegmented(button);
            button->setText(QStringLiteral("X"));
            button->setGeometry(left, 20, 120, 40);
            left += 140;
        }
        ThemeStyle::apply(&page, theme);
        for (QAbstractButton* button : buttons) {
            const QPoint inside = button->geometry().topLeft() + QPoint(8, 20);
            button->setChecked(false);
            EXPECT_EQ(hex(page.grab().toImage().pixel(inside)), hex(theme.colours().surface.rgba()))
                << button->metaObject()->className();
            button->setChecked(true);
            EXPECT_EQ(hex(page.grab().toImage().pixel(inside)),
                      hex(theme.accents.segmentedSelectedBackground.rgba()))
                << button->metaObject()->className();
        }
    }
}

// A disabled menu entry reads as one: its text is fainter than an enabled entry's.
TEST(ThemeLook, DisabledMenuEntriesAreDimmed) {
    for (const OvrinPradelsoTheme& theme : {OvrinPradelsoTheme::light(), OvrinPradelsoTheme::gray()}) {
        QMenu menu;
        QAction* enabled = menu.addAction(QStringLiteral("Ver XML"));
        QAction* disabled = menu.addAction(QStringLiteral("Ver XML"));
        disabled->setEnabled(false);
        ThemeStyle::apply(&menu, theme);
        menu.ensurePolished();
        menu.resize(menu.sizeHint());
        const QImage image = menu.grab().toImage();
        const QColor surface = theme.colours().surface;
        // How far the strongest text pixel of an entry stands from the menu's surface.
        const auto contrast = [&](QAction* action) {
            const QRect area = menu.actionGeometry(action);
            int strongest = 0;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QColor pixel = image.pixelColor(x, y);
                    strongest = std::max(strongest, std::abs(qGray(pixel.rgb()) - qGray(surface.rgb())));
                }
            }
            return strongest;
        };
        EXPECT_LT(contrast(disabled) * 10, contrast(enabled) * 7)
            << theme.colours().surface.name().toStdString();
    }
}

TEST(ThemeLook, FocusedFieldEdgeDiffersBetweenLooks) {
    EXPECT_EQ(OvrinPradelsoTheme::light().accents.focusedBorder.rgba(), 0xFFC5161Du);
    EXPECT_EQ(OvrinPradelsoTheme::gray().accents.focusedBorder.rgba(), 0xFFFF6B72u);
    EXPECT_TRUE(OvrinPradelsoTheme::light().styleSheet().contains("rgba(197, 22, 29, 255)"));
}

TEST(ThemeAnimatorTest, MovesToTheNewLookOver200Ms) {
    SamplePage sample;
    ThemeAnimator animator(&sample.page);
    animator.setTheme(OvrinPradelsoTheme::light());
    EXPECT_FALSE(animator.isAnimating());
    EXPECT_EQ(hex(sample.backgroundPixel()), hex(0xFFF4F6F8));

    QElapsedTimer sinceStart;
    sinceStart.start();
    animator.setTheme(OvrinPradelsoTheme::gray());
    EXPECT_TRUE(animator.isAnimating());
    spinFor(std::chrono::milliseconds(100));
    const QRgb during = sample.backgroundPixel();
    EXPECT_NE(hex(during), hex(0xFFF4F6F8));
    // Halfway, unless a busy machine held the event loop up past the end.
    if (sinceStart.elapsed() < 200) {
        EXPECT_NE(hex(during), hex(0xFF09090B));
    }

    ASSERT_TRUE(waitUntil([&] { return !animator.isAnimating(); }));
    EXPECT_GE(sinceStart.elapsed(), 190);
    EXPECT_EQ(animator.shown(), OvrinPradelsoTheme::gray());
    EXPECT_EQ(hex(sample.backgroundPixel()), hex(0xFF09090B));
    EXPECT_EQ(hex(sample.buttonPixel()), hex(0xFFC5161D));
}

}  // namespace

namespace {

// Application-wide, switching back and forth, with the brand-red check box of our style.
TEST(ThemeLook, ApplicationWideSwitch) {
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    const struct {
        OvrinPradelsoTheme theme;
        QRgb background;
    } steps[] = {
        {OvrinPradelsoTheme::gray(), 0xFF09090B},
        {OvrinPradelsoTheme::light(), 0xFFF4F6F8},
        {OvrinPradelsoTheme::gray(), 0xFF09090B},
    };
    for (const auto& step : steps) {
        ThemeStyle::apply(*application, step.theme);
        QWidget page;
        page.resize(120, 60);
        auto* box = new QCheckBox(&page);
        box->setChecked(true);
        box->move(10, 10);
        box->resize(box->sizeHint());
        const QImage shot = page.grab().toImage();
        EXPECT_EQ(hex(shot.pixel(100, 50)), hex(step.background));
        EXPECT_EQ(OvrinPradelsoPalette::of(box), step.theme.colours());
        // The checked indicator is filled with the brand red.
        const QImage boxShot = box->grab().toImage();
        bool sawRed = false;
        for (int x = 0; x < boxShot.width() && !sawRed; ++x) {
            for (int y = 0; y < boxShot.height() && !sawRed; ++y)
                sawRed = boxShot.pixel(x, y) == 0xFFC5161D;
        }
        EXPECT_TRUE(sawRed);
    }
}

}  // namespace

namespace {

// A page built before a change took the new text colour but kept the old background, so the
// gray look showed light text on a light page.
TEST(ThemeLook, APageBuiltBeforeTheChangeFollowsIt) {
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    ThemeStyle::apply(*application, OvrinPradelsoTheme::light());
    QWidget page;
    page.resize(200, 80);
    auto* label = new QLabel(QStringLiteral("Cliente"), &page);
    label->move(10, 10);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    for (const OvrinPradelsoTheme& theme :
         {OvrinPradelsoTheme::gray(), OvrinPradelsoTheme::light(), OvrinPradelsoTheme::gray()}) {
        ThemeStyle::apply(*application, theme);
        QCoreApplication::processEvents();
        const OvrinPradelsoPalette colours = theme.colours();
        EXPECT_EQ(hex(page.palette().color(QPalette::Window).rgba()), hex(colours.background.rgba()));
        EXPECT_EQ(hex(label->palette().color(QPalette::WindowText).rgba()), hex(colours.text.rgba()));
        EXPECT_EQ(hex(page.grab().toImage().pixel(190, 70)), hex(colours.background.rgba()));
    }
    ThemeStyle::apply(*application, OvrinPradelsoTheme::light());
}

// A window as the screens build them: sheets of its own inside sheets of its own, the
// controls the application sheet styles, a list with a header, and a second page behind the
// first.
class LayeredWindow : public QWidget {
public:
    QStackedWidget* pages;

    LayeredWindow() {
        resize(420, 300);
        auto* layout = new QVBoxLayout(this);
        auto* panel = new QFrame(this);
        panel->setObjectName(QStringLiteral("panel"));
        ThemeStyle::setThemedStyleSheet(panel, [](const OvrinPradelsoPalette& p) {
            return QStringLiteral("#panel { background: %1; border: 1px solid %2; }")
                .arg(p.surfaceMuted.name(), p.border.name());
        });
        auto* row = new QHBoxLayout(panel);
        auto* caption = new QLabel(QStringLiteral("Periodo"), panel);
        ThemeStyle::setThemedStyleSheet(caption, [](const OvrinPradelsoPalette& p) {
            return QStringLiteral("color: %1;").arg(p.textMuted.name());
        });
        row->addWidget(caption);
        auto* field = new QLineEdit(QStringLiteral("12/2026"), panel);
        row->addWidget(field);
        auto* filled = new QPushButton(QStringLiteral("Consultar"), panel);
        ThemeStyle::setButtonVariant(filled, ThemeStyle::ButtonVariant::Filled);
        row->addWidget(filled);
        row->addWidget(new QPushButton(QStringLiteral("Limpar"), panel));
        layout->addWidget(panel);

        pages = new QStackedWidget(this);
        auto* table = new QTableWidget(3, 2, pages);
        table->setHorizontalHeaderLabels({QStringLiteral("Serie"), QStringLiteral("Numero")});
        table->setItem(0, 0, new QTableWidgetItem(QStringLiteral("1")));
        pages->addWidget(table);
        auto* card = new QFrame(pages);
        ThemeStyle::markCard(card);
        auto* inCard = new QVBoxLayout(card);
        auto* combo = new QComboBox(card);
        combo->addItems({QStringLiteral("NF-e"), QStringLiteral("NFC-e")});
        inCard->addWidget(combo);
        auto* note = new QLabel(QStringLiteral("Nenhuma nota"), card);
        ThemeStyle::setThemedStyleSheet(note, [](const OvrinPradelsoPalette& p) {
            return QStringLiteral("color: %1;").arg(p.text.name());
        });
        inCard->addWidget(note);
        pages->addWidget(card);
        layout->addWidget(pages, 1);
        // Only one of the two windows compared can hold the keyboard.
        for (QWidget* child : findChildren<QWidget*>())
            child->setFocusPolicy(Qt::NoFocus);
    }
    QImage shot(int page) {
        pages->setCurrentIndex(page);
        QCoreApplication::processEvents();
        return grab().toImage();
    }
};

// A switch polishes each widget once instead of Qt's once per ancestor, and a page hidden at
// the switch only when it shows: what is drawn after any series of switches is what a window
// built in the last theme draws, on the page shown at the switch and on the one behind it.
TEST(ThemeLook, ASwitchedWindowDrawsAsOneBuiltInTheNewTheme) {
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    ThemeStyle::apply(*application, OvrinPradelsoTheme::light());
    LayeredWindow switched;
    switched.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&switched));
    const struct {
        OvrinPradelsoTheme theme;
        int pageAtSwitch;
    } steps[] = {{OvrinPradelsoTheme::gray(), 0},
                 {OvrinPradelsoTheme::light(), 1},
                 {OvrinPradelsoTheme::gray(), 1},
                 {OvrinPradelsoTheme::light(), 0}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.theme.brightness == ThemeBrightness::Dark ? "gray" : "light");
        switched.shot(step.pageAtSwitch);
        ThemeStyle::apply(*application, step.theme);
        QCoreApplication::processEvents();
        LayeredWindow fresh;
        fresh.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh));
        for (int page : {step.pageAtSwitch, 1 - step.pageAtSwitch}) {
            SCOPED_TRACE(page);
            EXPECT_TRUE(switched.shot(page) == fresh.shot(page));
        }
    }
    ThemeStyle::apply(*application, OvrinPradelsoTheme::light());
}

// Reads the palette when the application's palette or sheet changes, as a grid that picks its
// row colours does.
class PaletteReader : public QWidget {
public:
    OvrinPradelsoPalette seen = OvrinPradelsoPalette::light();

protected:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
            seen = OvrinPradelsoPalette::of(this);
        QWidget::changeEvent(event);
    }
};

// The change events came before the palette for OvrinPradelsoPalette::of() was in place, so a
// page built in the light theme kept light rows under the gray theme's light text.
TEST(ThemeLook, ChangeEventsAlreadySeeTheNewPalette) {
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    ThemeStyle::apply(*application, OvrinPradelsoTheme::light());
    PaletteReader page;
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    for (const OvrinPradelsoTheme& theme : {OvrinPradelsoTheme::gray(), OvrinPradelsoTheme::light()}) {
        ThemeStyle::apply(*application, theme);
        QCoreApplication::processEvents();
        EXPECT_EQ(page.seen, theme.colours());
    }
}

// The sheet's text colour made a field's placeholder that colour at half strength (about 3:1 on
// the light surface); the field keeps the palette's muted colour, in both themes and after a
// switch.
TEST(ThemeLook, PlaceholdersTakeTheMutedTextColour) {
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    ThemeStyle::apply(*application, OvrinPradelsoTheme::light());
    QLineEdit field;
    field.setPlaceholderText(QStringLiteral("Busca livre"));
    field.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
    for (const OvrinPradelsoTheme& theme :
         {OvrinPradelsoTheme::light(), OvrinPradelsoTheme::gray(), OvrinPradelsoTheme::light()}) {
        ThemeStyle::apply(*application, theme);
        QCoreApplication::processEvents();
        EXPECT_EQ(hex(field.palette().color(QPalette::PlaceholderText).rgba()),
                  hex(theme.colours().textMuted.rgba()));
        EXPECT_EQ(hex(field.palette().color(QPalette::Text).rgba()), hex(theme.colours().text.rgba()));
    }
}

TEST(ThemeFont, TahomaOrItsMetricTwin) {
    const bool available = ThemeStyle::ensureTahoma();
    if (!available && !QFile::exists("/usr/share/wine/fonts/tahoma.ttf"))
        GTEST_SKIP() << "no Tahoma here";
    EXPECT_TRUE(available);
    EXPECT_EQ(QFontInfo(OvrinPradelsoTheme::font(13)).family().toStdString(), "Tahoma");
}

// A glyph's ink fills its width in bold as in regular: "1/1205" in a heading reads without a
// blank after the "/" (a bold face with regular outlines and bold widths left one).
TEST(ThemeFont, NoBlankAfterASlashAtAnySizeOrWeight) {
    ThemeStyle::ensureTahoma();
    for (const int pixels : {12, 14, 18, 24}) {
        for (const bool bold : {false, true}) {
            QFont font = OvrinPradelsoTheme::font(pixels);
            font.setBold(bold);
            const QFontMetricsF metrics(font);
            EXPECT_LT(metrics.rightBearing(QLatin1Char('/')), 0.1 * pixels)
                << QFontInfo(font).family().toStdString() << " " << pixels << (bold ? " bold" : "");
        }
    }
}

// Liberation Sans and Mono come with scripts/setup; a family that falls back to a
// proportional face is passed over whatever "monospace" resolves to on this machine.
TEST(ThemeFont, TheFixedPitchFamilyIsFixedPitchHere) {
    EXPECT_EQ(ThemeStyle::firstFixedPitchFamily({"Liberation Sans", "Liberation Mono"}), "Liberation Mono");
    EXPECT_EQ(ThemeStyle::firstFixedPitchFamily({"No Such Family Here", "Liberation Mono"}),
              "Liberation Mono");
    const QString family = ThemeStyle::fixedPitchFamily();
    ASSERT_FALSE(family.isEmpty());
    EXPECT_TRUE(QFontInfo(QFont(family)).fixedPitch()) << family.toStdString();
}

}  // namespace
