/*
 * Builds the widgets that frame the notes screen's document grid: a sideways-scrolling strip of
 * summary chips that count documents per status and act as quick filters, two banners (documents
 * outside the period, NCM attention) and an action bar that joins a status and selection notice
 * with a scrolling row of buttons. The widgets hold no data of their own: the owner calls each
 * one's refresh with fresh values, and taps and clicks go back through callbacks given at
 * construction. Looks come from ThemeStyle::setThemedStyleSheet callbacks that turn the palette
 * into a sheet, and a palette counts as dark by its background lightness. Compact mode is passed
 * down through setCompact from the strip to every chip and separator.
 */
#include "screens/notes_screen/notes_screen_frame.h"

#include <QBoxLayout>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

#include "screens/notes_screen/diagnostics/ncm_attention.h"
#include "screens/notes_screen/elided_text_label.h"
#include "theme/ovrin_pradelso_palette.h"
#include "theme/theme_style.h"
#include "widgets/material_icons.h"
#include "widgets/sideways_strip.h"

namespace {

// Glyphs of the icon font that only this screen uses.

bool isDarkPalette(const OvrinPradelsoPalette& palette) {
    // A lightness below 128 counts as dark. For example, a background of lightness 40 picks the
    // dark styles in every callback below.
    return palette.background.lightness() < 128;
}

// Builds a CSS rgba() string and multiplies the colour's own alpha by opacity. For example, an
// opaque colour at opacity 0.22 prints alpha as "0.220", always with three decimals.
QString rgba(const QColor& colour, double opacity = 1.0) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(QString::number(colour.alphaF() * opacity, 'f', 3));
}

// Describes one summary chip. key is what the tap callback receives and what refresh matches
// against the status view. countKey is looked up in the summary. The three colours are the light
// background, the dark background when selected and the dark border and glow accent.
struct ChipSpec {
    const char* key;
    const char* text;
    const char* countKey;  // nullptr: the numbering gaps
    QRgb light;
    QRgb darkSelected;
    QRgb darkAccent;
};

// The order of this array is the order of the chips in the strip and in chipKeys(), and
// separatorAfter counts positions in it, so inserting or moving an entry shifts the separators.
// The entry with a null countKey has zero dark colours, which refresh never uses because it never
// selects that chip.
constexpr ChipSpec kChips[] = {
    {"all", "Todas", "total", 0xFFEAF1EE, 0xFF7F1D1D, 0xFFFF6B72},
    {"authorized", "Autoriz.", "authorized", 0xFFDCFCE7, 0xFF14532D, 0xFF22C55E},
    {"cancelled", "Cancel.", "cancelled", 0xFFFFE4E6, 0xFF7F1D1D, 0xFFFF6B72},
    {"invalidated", "Inutil.", "invalidated", 0xFFEDE9FE, 0xFF4C1D95, 0xFFA78BFA},
    {"excluded", "Excl.", "excluded", 0xFFE5E7EB, 0xFF334155, 0xFF94A3B8},
    {"reserved", "Reserv.", "reserved", 0xFFE0F2FE, 0xFF164E63, 0xFFFF6B72},
    {"open", "Abertas", "open", 0xFFF5F5F4, 0xFF7F1D1D, 0xFFFF6B72},
    {"error", "Erros", "error", 0xFFFEE2E2, 0xFF7F1D1D, 0xFFFF6B72},
    {"contingency", "Fila cont.", "contingency", 0xFFFEF3C7, 0xFF78350F, 0xFFF59E0B},
    {"pending_invalidation", "Pend. inut.", "pending_invalidation", 0xFFF3E8FF, 0xFF4C1D95, 0xFFA78BFA},
    {"numbering", "Quebras", nullptr, 0xFFFDE68A, 0, 0},
    {"entries", "Entradas", "entries", 0xFFE0E7FF, 0xFF1E3A8A, 0xFF60A5FA},
};

// A separator follows these chips (by position) instead of a gap.
bool separatorAfter(int index) {
    // With the array as it stands, positions 0, 4 and 10 put separators after "Todas", "Excl." and
    // "Quebras". The constructor stops before the last chip, so nothing ever follows it.
    return index == 0 || index == 4 || index == 10;
}

// A thin vertical rule between chip groups. It is painted rather than styled so that its line
// length can follow compact mode.
class SummaryChipSeparator : public QWidget {
public:
    explicit SummaryChipSeparator(QWidget* parent) : QWidget(parent) { setCompact(false); }
    void setCompact(bool compact) {
        m_compact = compact;
        setFixedWidth(compact ? 10 : 14);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QColor colour = OvrinPradelsoPalette::of(this).border;
        colour.setAlphaF(0.75F);
        const int lineHeight = m_compact ? 18 : 22;
        // Draws a 1 px line centred in the widget. For example, at a height of 34 the roomy 22 px
        // line starts at y = (34 - 22) / 2 = 6.
        painter.fillRect(QRect(width() / 2, (height() - lineHeight) / 2, 1, lineHeight), colour);
    }

private:
    bool m_compact = false;
};

// A 16 px ring that turns while something loads.
class SpinnerRing : public QWidget {
public:
    // Each 80 ms tick advances the arc by 30 degrees, so one full turn takes 12 ticks, about 0.96
    // s.
    explicit SpinnerRing(QWidget* parent) : QWidget(parent) {
        setFixedSize(16, 16);
        m_timer.setInterval(80);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 30) % 360;
            update();
        });
    }
    // The new colour takes effect at the next repaint. The NCM banner's themed callback sets it
    // from its ink colour.
    void setColour(const QColor& colour) { m_colour = colour; }

protected:
    // The timer runs only while the ring is shown, so a hidden spinner does not keep repainting.
    void showEvent(QShowEvent*) override { m_timer.start(); }
    void hideEvent(QHideEvent*) override { m_timer.stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(m_colour, 2);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        // Qt measures arc angles in sixteenths of a degree and counts positive angles
        // counter-clockwise, so negating the angle turns the 270-degree arc clockwise. The 12 px
        // square, inset by 2, leaves room for the 2 px pen.
        painter.drawArc(QRectF(2, 2, 12, 12), -m_angle * 16, 270 * 16);
    }

private:
    QTimer m_timer;
    QColor m_colour = QColor(0xFF713F12);
    int m_angle = 0;
};

}  // namespace

namespace detail {

// Gives the dark background of an unselected chip. It keeps the light colour's hue, scales its
// saturation by 0.85 and clamps the result to 0.2–0.48, and fixes lightness at 0.16. For example,
// saturation 0.9 becomes 0.765 and is clamped to 0.48, while 0.1 becomes 0.085 and is raised to
// 0.2.
QColor darkSummaryChipColor(const QColor& light) {
    const QColor hsl = light.toHsl();
    // An achromatic colour has no hue (-1): read as red's 0.
    const float hue = std::max(0.0F, hsl.hslHueF());
    const float saturation = std::clamp(hsl.hslSaturationF() * 0.85F, 0.2F, 0.48F);
    return QColor::fromHslF(hue, saturation, 0.16F, hsl.alphaF());
}

// --- Summary strip -----------------------------------------------------------------------------

SummaryChip::SummaryChip(QString key, QString text, QColor light, QColor darkSelected, QColor darkAccent,
                         std::function<void(QString)> onTap, QWidget* parent)
    : QFrame(parent),
      m_key(std::move(key)),
      m_light(light),
      m_darkSelected(darkSelected),
      m_darkAccent(darkAccent),
      m_onTap(std::move(onTap)) {
    // These object names are the selectors that restyle's style sheet targets.
    setObjectName(QStringLiteral("summaryChip"));
    setCursor(Qt::PointingHandCursor);
    m_countLabel = new QLabel(QStringLiteral("0"), this);
    m_countLabel->setObjectName(QStringLiteral("summaryChipCount"));
    m_textLabel = new QLabel(text, this);
    m_textLabel->setObjectName(QStringLiteral("summaryChipText"));
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(6);
    layout->addWidget(m_countLabel);
    layout->addWidget(m_textLabel);
    // Applies the first margins, height and sheet. It must come after the layout is installed,
    // because setCompact casts layout().
    setCompact(false);
}

QString SummaryChip::text() const {
    return m_textLabel->text();
}

void SummaryChip::setCount(qint64 count) {
    m_count = count;
    m_countLabel->setText(QString::number(count));
}

// An unchanged value returns early so restyle does not run again, since restyle reinstalls the
// sheet and may swap the graphics effect.
void SummaryChip::setSelected(bool selected) {
    if (m_selected == selected)
        return;
    m_selected = selected;
    restyle();
}

void SummaryChip::setCompact(bool compact) {
    m_compact = compact;
    // The constructor installs a QHBoxLayout, so this cast holds for every chip.
    auto* box = static_cast<QHBoxLayout*>(layout());
    box->setContentsMargins(compact ? 7 : 8, 0, compact ? 7 : 8, 0);
    box->setSpacing(compact ? 4 : 6);
    setFixedHeight(compact ? 30 : 34);
    restyle();
}

// Copies the chip's state into locals, so each call hands the themed callback a snapshot of the
// colours, selection and compactness at that moment.
void SummaryChip::restyle() {
    const QColor light = m_light;
    const QColor darkSelected = m_darkSelected;
    const QColor accent = m_darkAccent;
    const bool selected = m_selected;
    const bool compact = m_compact;
    ThemeStyle::setThemedStyleSheet(this, [=, this](const OvrinPradelsoPalette& palette) {
        const bool dark = isDarkPalette(palette);
        QColor background = light;
        QString border = selected ? QStringLiteral("2px solid #0F766E") : QStringLiteral("1px solid #D5E1DC");
        QString countColour = QStringLiteral("#172620");
        QString textColour = QStringLiteral("#40534B");
        bool boldText = false;
        // A selected chip in dark mode gets a glow in its accent colour at 42% alpha. Any other
        // state removes an existing effect, so a chip that is deselected or switched to light mode
        // loses its glow.
        if (dark && selected) {
            auto* glow = new QGraphicsDropShadowEffect;
            QColor halo = accent;
            halo.setAlphaF(0.42F);
            glow->setColor(halo);
            glow->setBlurRadius(10);
            glow->setOffset(0, 0);
            setGraphicsEffect(glow);
        } else if (graphicsEffect()) {
            setGraphicsEffect(nullptr);
        }
        // Dark mode overrides the light defaults. An unselected chip gets a derived dark
        // background and the palette's border. A selected chip gets its darkSelected background, a
        // 2 px accent border and bold text.
        if (dark) {
            background = selected ? darkSelected : darkSummaryChipColor(light);
            border = selected ? QStringLiteral("2px solid ") + accent.name()
                              : QStringLiteral("1px solid ") + palette.border.name();
            countColour = QStringLiteral("#FFFFFF");
            textColour = QStringLiteral("#E5E7EB");
            boldText = selected;
        }
        // %5 and %7 are the count and text font sizes: 12 and 10.5 px in compact mode, 13 and 11.5
        // px otherwise. The first four-argument arg fills %1–%4 in a single pass.
        return QStringLiteral(
                   "QFrame#summaryChip { background: %1; border: %2; border-radius: 6px; }"
                   "QLabel#summaryChipCount { color: %3; font-weight: bold; font-size: %5px; background: "
                   "transparent; border: none; }"
                   "QLabel#summaryChipText { color: %4; font-weight: %6; font-size: %7px; background: "
                   "transparent; border: none; }")
            .arg(background.name(), border, countColour, textColour)
            .arg(compact ? 12 : 13)
            .arg(boldText ? QStringLiteral("bold") : QStringLiteral("normal"))
            .arg(compact ? QStringLiteral("10.5") : QStringLiteral("11.5"));
    });
}

void SummaryChip::mouseReleaseEvent(QMouseEvent* event) {
    QFrame::mouseReleaseEvent(event);
    // Fires only for a left-button release inside the chip, so pressing and then dragging off the
    // chip cancels the tap. The callback receives the chip's key.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap(m_key);
}

// Creates one chip per kChips entry, each sending its key to onQuickFilter when tapped. Each chip
// except the last is followed by a separator or an 8 px gap. The row is wrapped in a SidewaysStrip
// so it can scroll sideways when it is wider than the strip.
SummaryStrip::SummaryStrip(std::function<void(QString key)> onQuickFilter, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("summaryStrip"));
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("summaryStripContent"));
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < static_cast<int>(std::size(kChips)); ++i) {
        const ChipSpec& chipSpec = kChips[i];
        auto* chip =
            new SummaryChip(QString::fromLatin1(chipSpec.key), QString::fromLatin1(chipSpec.text),
                            QColor::fromRgba(chipSpec.light), QColor::fromRgba(chipSpec.darkSelected),
                            QColor::fromRgba(chipSpec.darkAccent), onQuickFilter, content);
        // m_chips is keyed by chip key, which lets chip() and refresh find a chip from its key.
        // The keys in kChips are all distinct.
        m_chips.insert(chip->key(), chip);
        row->addWidget(chip);
        // Leaves the loop before adding a divider after the last chip, so the trailing stretch
        // follows that chip directly.
        if (i + 1 == static_cast<int>(std::size(kChips)))
            break;
        if (separatorAfter(i)) {
            auto* separator = new SummaryChipSeparator(content);
            m_separators.append(separator);
            row->addWidget(separator);
        } else {
            auto* gap = new QWidget(content);
            gap->setFixedWidth(8);
            m_gaps.append(gap);
            row->addWidget(gap);
        }
    }
    // The stretch keeps the chips packed to the left when the strip is wider than they are.
    row->addStretch(1);
    m_scroll = new SidewaysStrip(this);
    m_scroll->setContent(content);
    m_scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QWidget#summaryStripContent { background: transparent; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    setCompact(false);
}

// Reads the keys straight from kChips in strip order, so no strip instance is needed.
QStringList SummaryStrip::chipKeys() {
    QStringList keys;
    for (const ChipSpec& chipSpec : kChips)
        keys << QString::fromLatin1(chipSpec.key);
    return keys;
}

// Returns null for a key that has no chip.
SummaryChip* SummaryStrip::chip(const QString& key) const {
    return m_chips.value(key);
}

// The chip without a countKey shows the sum of gapTotal over all numbering groups. Every other
// chip shows the first summary entry whose key equals its countKey, or 0 when there is none. Only
// the chip whose key equals statusView is selected, and never the gap chip. For example,
// statusView "cancelled" selects "Cancel." and deselects the rest.
void SummaryStrip::refresh(const IntMap& summary, const QList<FiscalNumberingGroup>& numberingGroups,
                           const QString& statusView) {
    for (const ChipSpec& chipSpec : kChips) {
        SummaryChip* chip = m_chips.value(QString::fromLatin1(chipSpec.key));
        qint64 count = 0;
        if (chipSpec.countKey == nullptr) {
            for (const FiscalNumberingGroup& group : numberingGroups)
                count += group.gapTotal;
        } else {
            const QLatin1String countKey(chipSpec.countKey);
            for (const auto& [key, value] : summary) {
                if (key == countKey) {
                    count = value;
                    break;
                }
            }
        }
        chip->setCount(count);
        chip->setSelected(chipSpec.countKey != nullptr && statusView == QLatin1String(chipSpec.key));
    }
}

// Compact mode narrows the gaps from 8 to 5 px and passes the flag on to each chip and separator.
void SummaryStrip::setCompact(bool compact) {
    m_compact = compact;
    for (SummaryChip* chip : std::as_const(m_chips))
        chip->setCompact(compact);
    for (QWidget* gap : std::as_const(m_gaps))
        gap->setFixedWidth(compact ? 5 : 8);
    for (QWidget* separator : std::as_const(m_separators))
        static_cast<SummaryChipSeparator*>(separator)->setCompact(compact);
}

// --- Banners -----------------------------------------------------------------------------------

OutsidePeriodBanner::OutsidePeriodBanner(std::function<void()> onShowAll, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("outsidePeriodBanner"));
    setFixedHeight(36);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 4, 0);
    row->setSpacing(8);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("bannerText"));
    m_text->setTextFormat(Qt::PlainText);
    // The Ignored horizontal policy lets the label shrink below its text width, so elide(), not
    // the layout, decides how much of the message shows.
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_showAll = new QPushButton(QStringLiteral("Ver tudo"), this);
    ThemeStyle::setButtonVariant(m_showAll, ThemeStyle::ButtonVariant::Text);
    // The callback may be empty, in which case the click does nothing.
    connect(m_showAll, &QPushButton::clicked, this, [onShowAll = std::move(onShowAll)] {
        if (onShowAll)
            onShowAll();
    });
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("bannerIcon"));
    icon->setFixedSize(18, 18);
    row->addWidget(icon);
    row->addWidget(m_text, 1);
    row->addWidget(m_showAll);
    // The icon pixmap is redrawn inside the themed callback because its ink depends on dark mode,
    // which a style sheet cannot apply to a pixmap.
    ThemeStyle::setThemedStyleSheet(this, [icon](const OvrinPradelsoPalette& palette) {
        const bool dark = isDarkPalette(palette);
        const QColor ink = dark ? QColor(0xFFFDE68A) : QColor(0xFF5F3B00);
        icon->setPixmap(MaterialIcons::icon(MaterialIcon::Warning, ink).pixmap(18, 18));
        return QStringLiteral(
                   "QFrame#outsidePeriodBanner { background: %1; border: 1px solid %2; border-radius: 6px; }"
                   "QLabel#bannerText { color: %3; background: transparent; border: none; }"
                   "QPushButton { color: %4; }")
            .arg(dark ? "#332409" : "#FFF7D6", dark ? "#D97706" : "#E7C45F", ink.name(),
                 dark ? "#FFB4A8" : ink.name());
    });
    // Starts hidden. refresh shows the banner only when some bucket has a count.
    hide();
}

// Sums the total of every bucket, and a sum below 1 clears the message and hides the banner. For
// example, totals 3 and 2 give "5 nota(s) ... fora do periodo" with scopeLabel appended right
// after "periodo", with nothing in between.
void OutsidePeriodBanner::refresh(const FiscalOutsideSummary& outsideSummary, const QString& scopeLabel) {
    qint64 total = 0;
    for (const auto& [key, bucket] : outsideSummary)
        total += bucket.total;
    if (total < 1) {
        m_message.clear();
        hide();
        return;
    }
    m_message = QStringLiteral("%1 nota(s) com erro, abertas ou reservadas fora do periodo%2.")
                    .arg(QString::number(total), scopeLabel);
    // The tooltip keeps the full message readable when the label elides it.
    m_text->setToolTip(m_message);
    show();
    // Elides at once for the current width, and resizeEvent elides again whenever the width
    // changes.
    elide();
}

void OutsidePeriodBanner::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    elide();
}

void OutsidePeriodBanner::elide() {
    // The width floor of 40 px means that a label with no width yet still gets the start of the
    // message instead of an empty text.
    m_text->setText(
        m_text->fontMetrics().elidedText(m_message, Qt::ElideRight, std::max(40, m_text->width())));
}

// Returns the full, unelided message. It is empty after a refresh whose total was zero.
QString OutsidePeriodBanner::message() const {
    return m_message;
}

// The spinner and the icon share the left slot, and refresh shows exactly one of them. "Ver NCMs"
// calls onOpen.
NcmAttentionBanner::NcmAttentionBanner(std::function<void()> onOpen, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("ncmAttentionBanner"));
    setFixedHeight(36);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 4, 0);
    row->setSpacing(8);
    auto* spinner = new SpinnerRing(this);
    m_spinner = spinner;
    m_icon = new QLabel(this);
    m_icon->setFixedSize(18, 18);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("bannerText"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_open = new QPushButton(QStringLiteral("Ver NCMs"), this);
    ThemeStyle::setButtonVariant(m_open, ThemeStyle::ButtonVariant::Text);
    connect(m_open, &QPushButton::clicked, this, [onOpen = std::move(onOpen)] {
        if (onOpen)
            onOpen();
    });
    row->addWidget(m_spinner);
    row->addWidget(m_icon);
    row->addWidget(m_text, 1);
    row->addWidget(m_open);
    QLabel* icon = m_icon;
    // The spinner takes the same ink as the icon on each palette, so both match the banner's text.
    ThemeStyle::setThemedStyleSheet(this, [icon, spinner](const OvrinPradelsoPalette& palette) {
        const bool dark = isDarkPalette(palette);
        const QColor ink = dark ? QColor(0xFFFDE68A) : QColor(0xFF713F12);
        icon->setPixmap(MaterialIcons::icon(MaterialIcon::RuleFolder, ink).pixmap(18, 18));
        spinner->setColour(ink);
        return QStringLiteral(
                   "QFrame#ncmAttentionBanner { background: %1; border: 1px solid %2; border-radius: 6px; }"
                   "QLabel#bannerText { color: %3; background: transparent; border: none; }"
                   "QPushButton { color: %3; }")
            .arg(dark ? "#2D250E" : "#FFFBEA", dark ? "#A16207" : "#EAB308", ink.name());
    });
    // Starts hidden. refresh never shows or hides the banner, so its owner controls visibility.
    hide();
}

// While loading, shows the spinner and a checking message. Otherwise shows the product count and
// the number of groups from ncmAttentionGroups, for example "5 produto(s) em 2 NCM(s)". The open
// button depends only on products being non-empty, even while loading.
void NcmAttentionBanner::refresh(bool loading, const QList<TaxReviewProduct>& products) {
    m_spinner->setVisible(loading);
    m_icon->setVisible(!loading);
    if (loading) {
        m_text->setText(QStringLiteral("Conferindo NCMs do cadastro fiscal..."));
    } else {
        m_text->setText(QStringLiteral("%1 produto(s) em %2 NCM(s) com atencao.")
                            .arg(products.size())
                            .arg(ncmAttentionGroups(products).size()));
    }
    m_open->setEnabled(!products.isEmpty());
}

QString NcmAttentionBanner::message() const {
    return m_text->text();
}

// isHidden reads the spinner's own flag, so this stays true while loading even when the banner
// itself is hidden.
bool NcmAttentionBanner::showsSpinner() const {
    return !m_spinner->isHidden();
}

// --- Action bar ----------------------------------------------------------------------------------

namespace {

struct PillColours {
    QColor text;
    QColor background;
};

// Styles a pill through a sheet scoped to its object name, with a border in the text colour at 22%
// alpha. The glyph is kept as a property because the sheet alone does not record which icon is
// set.
void stylePill(QFrame* pill, QLabel* icon, MaterialIcon glyph, const PillColours& colours) {
    const QString sheet =
        QStringLiteral(
            "QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }"
            "QLabel { color: %4; font-weight: bold; font-size: 12px; background: transparent; "
            "border: none; }"
            "QToolButton { color: %4; border: none; background: transparent; font-weight: bold; }")
            .arg(pill->objectName(), colours.background.name(), rgba(colours.text, 0.22),
                 colours.text.name());
    // A style sheet re-polishes the pill and its children: the bar refreshes on every click, so
    // only a change of look restyles it.
    const int glyphCode = static_cast<int>(glyph);
    if (pill->styleSheet() == sheet && pill->property("pillGlyph").toInt() == glyphCode)
        return;
    pill->setProperty("pillGlyph", glyphCode);
    icon->setPixmap(MaterialIcons::icon(glyph, colours.text).pixmap(16, 16));
    pill->setStyleSheet(sheet);
}

// Builds a framed row with a 16 px icon and an eliding text label that takes the spare width. It
// returns the frame and passes the icon and label back through the out-parameters.
QFrame* makePill(const QString& name, QLabel** icon, ElidedTextLabel** text, QWidget* parent) {
    auto* pill = new QFrame(parent);
    pill->setObjectName(name);
    pill->setMinimumHeight(30);
    auto* row = new QHBoxLayout(pill);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(7);
    *icon = new QLabel(pill);
    (*icon)->setFixedSize(16, 16);
    *text = new ElidedTextLabel(pill);
    row->addWidget(*icon);
    row->addWidget(*text, 1);
    return pill;
}

}  // namespace

ActionStatusNotice::ActionStatusNotice(std::function<void()> onLoadMore, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("actionStatusNotice"));
    m_statusPill = makePill(QStringLiteral("statusPill"), &m_statusIcon, &m_statusText, this);
    // The load-more button lives inside the status pill, after an 8 px spacing. It stays hidden
    // until refresh reports that more can be loaded.
    m_loadMore = new QToolButton(m_statusPill);
    m_loadMore->setObjectName(QStringLiteral("loadMoreButton"));
    m_loadMore->setText(QStringLiteral("Carregar mais 1.000"));
    m_loadMore->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_loadMore->setCursor(Qt::PointingHandCursor);
    m_loadMore->hide();
    connect(m_loadMore, &QToolButton::clicked, this, [onLoadMore = std::move(onLoadMore)] {
        if (onLoadMore)
            onLoadMore();
    });
    // makePill installs a QHBoxLayout, so this cast holds.
    static_cast<QHBoxLayout*>(m_statusPill->layout())->addSpacing(8);
    m_statusPill->layout()->addWidget(m_loadMore);
    m_selectionPill = makePill(QStringLiteral("selectionPill"), &m_selectionIcon, &m_selectionText, this);
    // A plain QBoxLayout is used so that arrange() can switch between one row and two stacked
    // rows.
    m_layout = new QBoxLayout(QBoxLayout::TopToBottom, this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(5);
    m_layout->addWidget(m_statusPill, 1);
    m_layout->addWidget(m_selectionPill);
    // Sets the starting direction. resizeEvent repeats this for every new width.
    arrange(width());
}

// Classifies the message by words in its lower-cased text. Error words are checked first, so
// "nenhuma falha" is Error. "nenhuma" alone gives Notice. Anything else, including an empty
// message, is Success.
StatusPillKind ActionStatusNotice::statusKind(const QString& message) {
    const QString lower = message.toLower();
    if (lower.contains(QLatin1String("falha")) || lower.contains(QLatin1String("erro")) ||
        lower.contains(QLatin1String("indisponivel")))
        return StatusPillKind::Error;
    if (lower.contains(QLatin1String("nenhuma")))
        return StatusPillKind::Notice;
    return StatusPillKind::Success;
}

void ActionStatusNotice::refresh(const QString& message, int selectedCount, qint64 selectedItemCount,
                                 bool canLoadMore) {
    m_kind = statusKind(message);
    // The success colours and glyph are the defaults, and Error or Notice replaces both.
    PillColours colours{QColor(0xFF0F766E), QColor(0xFFE2F2EF)};
    MaterialIcon glyph = MaterialIcon::CheckCircle;
    if (m_kind == StatusPillKind::Error) {
        colours = {QColor(0xFF9F1239), QColor(0xFFFFE4E6)};
        glyph = MaterialIcon::ErrorOutline;
    } else if (m_kind == StatusPillKind::Notice) {
        colours = {QColor(0xFF92400E), QColor(0xFFFFF7D6)};
        glyph = MaterialIcon::Info;
    }
    stylePill(m_statusPill, m_statusIcon, glyph, colours);
    m_statusText->setFullText(message);
    // Rebuilds the load-more icon only when the text colour changes, in the same way stylePill
    // skips a sheet that has not changed.
    if (m_loadMoreColour != colours.text) {
        m_loadMoreColour = colours.text;
        m_loadMore->setIcon(MaterialIcons::icon(MaterialIcon::ExpandMore, colours.text));
    }
    m_loadMore->setVisible(canLoadMore);

    // With a selection, the pill shows the note and item counts. For example, 3 notes with 12
    // items gives "3 nota(s) selecionada(s) | 12 item(ns)". With no selection it shows a neutral
    // message in grey colours.
    if (selectedCount != 0) {
        stylePill(m_selectionPill, m_selectionIcon, MaterialIcon::Checklist,
                  {QColor(0xFF9F1239), QColor(0xFFFFE4E6)});
        m_selectionText->setFullText(QStringLiteral("%1 nota(s) selecionada(s) | %2 item(ns)")
                                         .arg(selectedCount)
                                         .arg(selectedItemCount));
    } else {
        stylePill(m_selectionPill, m_selectionIcon, MaterialIcon::Checklist,
                  {QColor(0xFF64748B), QColor(0xFFF8FAFC)});
        m_selectionText->setFullText(QStringLiteral("Nenhuma nota selecionada"));
    }
}

QString ActionStatusNotice::statusText() const {
    return m_statusText->fullText();
}

QString ActionStatusNotice::selectionText() const {
    return m_selectionText->fullText();
}

// True once arrange has chosen the side-by-side layout.
bool ActionStatusNotice::isOneRow() const {
    return m_layout->direction() == QBoxLayout::LeftToRight;
}

void ActionStatusNotice::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange(width());
}

// From 780 px up, the pills share one row and the selection pill is fixed at 330 px. Below that
// they stack, and resetting the minimum and maximum widths lifts the fixed width. For example, 779
// stacks and 780 shares a row.
void ActionStatusNotice::arrange(int width) {
    if (width >= 780) {
        m_layout->setDirection(QBoxLayout::LeftToRight);
        m_layout->setSpacing(8);
        m_selectionPill->setFixedWidth(330);
    } else {
        m_layout->setDirection(QBoxLayout::TopToBottom);
        m_layout->setSpacing(5);
        m_selectionPill->setMinimumWidth(0);
        m_selectionPill->setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

namespace {

// One action bar button: its label, its variant and an optional leading icon.
struct BarButtonSpec {
    const char* text;
    ThemeStyle::ButtonVariant variant;
    std::optional<MaterialIcon> icon;
};

// Entry i becomes m_buttons[i] and runs m_actions[i], which button() and refresh index by
// NotesBarButton value, so this order must follow that enum.
const BarButtonSpec kBarButtons[kNotesBarButtonCount] = {
    {"Selecionar tudo", ThemeStyle::ButtonVariant::Outlined, std::nullopt},
    {"Desfazer selecao", ThemeStyle::ButtonVariant::Outlined, std::nullopt},
    {"So marcadas", ThemeStyle::ButtonVariant::Outlined, MaterialIcon::FilterAlt},
    {"Ver DANFE", ThemeStyle::ButtonVariant::Outlined, std::nullopt},
    {"Ver XML", ThemeStyle::ButtonVariant::Outlined, std::nullopt},
    {"Eventos", ThemeStyle::ButtonVariant::Outlined, std::nullopt},
    {"XML", ThemeStyle::ButtonVariant::Outlined, MaterialIcon::Download},
    {"Salvar XMLs", ThemeStyle::ButtonVariant::Filled, std::nullopt},
    // Tonal: filled in a softer tone, set below.
    {"SPED", ThemeStyle::ButtonVariant::Outlined, std::nullopt},
    {"SINTEGRA", ThemeStyle::ButtonVariant::Outlined, std::nullopt},
    {"PDF", ThemeStyle::ButtonVariant::Outlined, MaterialIcon::PictureAsPdf},
    {"Regerar XML", ThemeStyle::ButtonVariant::Outlined, std::nullopt},
    {"Novo numero PDV", ThemeStyle::ButtonVariant::Outlined, std::nullopt},
    {"Inutilizar", ThemeStyle::ButtonVariant::Outlined, std::nullopt},
    {"Inutilizar faixa", ThemeStyle::ButtonVariant::Outlined, std::nullopt},
    {"Quebras", ThemeStyle::ButtonVariant::Outlined, MaterialIcon::FormatListNumbered},
};

}  // namespace

ActionBar::ActionBar(std::function<void()> onLoadMore, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("actionBar"));
    m_notice = new ActionStatusNotice(std::move(onLoadMore), this);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("actionBarButtons"));
    auto* row = new QHBoxLayout(content);
    // Room on the right for the support chat's bubble; a small gap over the scroll bar.
    row->setContentsMargins(0, 0, 120, 4);
    row->setSpacing(8);
    for (int i = 0; i < kNotesBarButtonCount; ++i) {
        const BarButtonSpec& buttonSpec = kBarButtons[i];
        auto* button = new QPushButton(QString::fromLatin1(buttonSpec.text), content);
        ThemeStyle::setButtonVariant(button, buttonSpec.variant);
        if (buttonSpec.icon)
            button->setIcon(MaterialIcons::icon(*buttonSpec.icon));
        button->setIconSize(QSize(18, 18));
        // Every button starts disabled, and refresh enables each one that has an action.
        button->setEnabled(false);
        connect(button, &QPushButton::clicked, this, [this, i] {
            // Copied first: the action may refresh the bar and replace it.
            const std::function<void()> action = m_actions[static_cast<size_t>(i)];
            if (action)
                action();
        });
        m_buttons[static_cast<size_t>(i)] = button;
        row->addWidget(button);
    }
    row->addStretch(1);
    // The if-initializer copies the font before the check. Only when ensureTahoma succeeds does
    // SINTEGRA switch to a non-bold Tahoma.
    if (QFont font = button(NotesBarButton::Sintegra)->font(); ThemeStyle::ensureTahoma()) {
        font.setFamily(QStringLiteral("Tahoma"));
        font.setBold(false);
        button(NotesBarButton::Sintegra)->setFont(font);
    }
    // Gives SPED its tonal look: the palette's soft accent as background, with no border.
    ThemeStyle::setThemedStyleSheet(button(NotesBarButton::Sped), [](const OvrinPradelsoPalette& palette) {
        return QStringLiteral("QPushButton { background: %1; border: none; }").arg(palette.accentSoft.name());
    });
    m_scroll = new SidewaysStrip(this);
    m_scroll->setObjectName(QStringLiteral("actionBarScroller"));
    // Keeping the scroll bar always on keeps the bar's height the same whether or not the buttons
    // overflow. The 4 px bottom margin above separates the buttons from it.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setContent(content);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    column->addWidget(m_notice);
    column->addWidget(m_scroll);
}

// Passes the status and selection to the notice, then takes over the action list. Each button is
// enabled exactly when its action is non-empty.
void ActionBar::refresh(Values values) {
    m_notice->refresh(values.statusMessage, values.selectedCount, values.selectedItemCount,
                      values.canLoadMore);
    m_actions = std::move(values.actions);
    // The selection buttons have nothing to act on without a selection.
    if (values.selectedCount == 0) {
        m_actions[static_cast<size_t>(NotesBarButton::ClearSelection)] = {};
        m_actions[static_cast<size_t>(NotesBarButton::ToggleOnlySelected)] = {};
    }
    for (size_t i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setEnabled(static_cast<bool>(m_actions[i]));
    QPushButton* toggle = button(NotesBarButton::ToggleOnlySelected);
    // The label is set on every refresh. The icon is rebuilt only when the toggle state changes,
    // which m_toggleShowsOnlySelected tracks.
    toggle->setText(values.showOnlySelected ? QStringLiteral("Exibir todas") : QStringLiteral("So marcadas"));
    if (m_toggleShowsOnlySelected != values.showOnlySelected) {
        m_toggleShowsOnlySelected = values.showOnlySelected;
        toggle->setIcon(MaterialIcons::icon(values.showOnlySelected ? MaterialIcon::FilterAltOff
                                                                    : MaterialIcon::FilterAlt));
    }
}

}  // namespace detail
