/*
 * Shows a modal, frameless dialog that covers its parent's whole window, paints a dimmed snapshot
 * of that window as a backdrop, and centres one card in it that lists the NCM groups from
 * ncmAttentionGroups. The constructor builds the whole widget tree once from the products it is
 * given. coverParentWindow must run after m_card exists, since it sizes both the dialog and the
 * card. showEvent repeats that sizing and takes a fresh snapshot. paintEvent draws the snapshot,
 * and mousePressEvent turns a click outside the card into a close.
 */
#include "screens/notes_screen/diagnostics/ncm_attention_dialog.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <algorithm>

#include "screens/notes_screen/diagnostics/ncm_attention.h"
#include "theme/ovrin_pradelso_palette.h"
#include "theme/theme_style.h"
#include "widgets/flow_layout.h"
#include "widgets/material_icons.h"

namespace detail {

namespace {

// This caps the product chips per group card. The dialog's subtitle still counts every product, so
// a group of 14 shows 10 chips while its 14 products are still counted.
constexpr int kShownProducts = 10;

// The chip text comes from ncmStatusLabel, which uses kNcmAttentionOtherLabel for any status
// outside the known ones. In each colour pair the first colour is for dark palettes and the second
// for light ones, and the object name limits the sheet to this label.
QLabel* statusChip(NcmStatus status, QWidget* parent) {
    auto* chip = new QLabel(ncmStatusLabel(status, kNcmAttentionOtherLabel, NcmValidWord::AsOther), parent);
    chip->setObjectName(QStringLiteral("ncmStatusChip"));
    ThemeStyle::setThemedStyleSheet(chip, [](const OvrinPradelsoPalette& palette) {
        const bool dark = isDark(palette);
        return QStringLiteral(
                   "QLabel#ncmStatusChip { background: %1; border: 1px solid %2; color: %3; "
                   "border-radius: 10px; padding: 2px 8px; font-size: 11px; }")
            .arg(dark ? "#3F2E0D" : "#FFF7D6", dark ? "#B45309" : "#EAB308", dark ? "#FDE68A" : "#713F12");
    });
    return chip;
}

// Each card has a header row holding the code and the status chip, a muted description and a
// wrapping row of product chips. The card's sheet also styles the ncmProductChip labels inside it,
// reusing the card's border colour (%2).
QFrame* groupCard(const NcmAttentionGroup& group, QWidget* parent) {
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("ncmGroupCard"));
    ThemeStyle::setThemedStyleSheet(card, [](const OvrinPradelsoPalette& palette) {
        const bool dark = isDark(palette);
        return QStringLiteral(
                   "QFrame#ncmGroupCard { background: %1; border: 1px solid %2; border-radius: 8px; }"
                   "QLabel#ncmProductChip { border: 1px solid %2; border-radius: 6px; padding: 2px 6px; }")
            .arg(dark ? "#161A20" : "#FFFFFF", dark ? "#3A4048" : "#D5E1DC");
    });
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(6);
    auto* head = new QHBoxLayout;
    // An empty code is shown as "Sem NCM". Plain text format keeps codes and names from ever being
    // read as rich text.
    auto* code = new QLabel(group.ncmCode.isEmpty() ? QStringLiteral("Sem NCM") : group.ncmCode, card);
    code->setObjectName(QStringLiteral("ncmCode"));
    code->setTextFormat(Qt::PlainText);
    QFont codeFont = code->font();
    codeFont.setPixelSize(15);
    codeFont.setBold(true);
    code->setFont(codeFont);
    head->addWidget(code, 1);
    head->addWidget(statusChip(group.status, card));
    column->addLayout(head);
    auto* description = new QLabel(ncmGroupDescription(group), card);
    description->setObjectName(QStringLiteral("ncmGroupDescription"));
    description->setTextFormat(Qt::PlainText);
    description->setWordWrap(true);
    QFont mutedFont = description->font();
    mutedFont.setPixelSize(12);
    description->setFont(mutedFont);
    // The PlaceholderText role gives the muted colour without adding a second style sheet.
    description->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(description);
    auto* chips = new QWidget(card);
    auto* flow = new FlowLayout(6, 6, chips);
    flow->setContentsMargins(0, 0, 0, 0);
    // For example, 14 products give 10 chips and 3 products give 3, taken in the order the group
    // already holds them.
    const qsizetype shown = std::min<qsizetype>(group.products.size(), kShownProducts);
    for (qsizetype i = 0; i < shown; ++i) {
        const TaxReviewProduct& product = group.products[i];
        const QString name = taxReviewProductShortName(product);
        auto* chip = new QLabel(chips);
        chip->setObjectName(QStringLiteral("ncmProductChip"));
        chip->setTextFormat(Qt::PlainText);
        // 260 less 14 is the label's maximum width minus the chip sheet's 6px left and right
        // padding and its 1px borders. This way the elided text ends inside the 246px that remain.
        chip->setText(chip->fontMetrics().elidedText(name, Qt::ElideRight, 260 - 14));
        chip->setMaximumWidth(260);
        // The full name is kept here because the visible text may be elided.
        chip->setProperty("productName", name);
        // The tooltip lists the product's alerts one per line, and it is empty when the product
        // has none.
        chip->setToolTip(QStringList(product.alerts.begin(), product.alerts.end()).join(QLatin1Char('\n')));
        flow->addWidget(chip);
    }
    column->addWidget(chips);
    return card;
}

}  // namespace

// For a 1280x800 window: the width 1060 clamps to 920 and the height 540 stays, giving 920x540.
// For an 800x500 window: 580 rises to 720 and 240 rises to 360.
QSize NcmAttentionDialog::cardSize(QSize windowSize) {
    return {std::clamp(windowSize.width() - 220, 720, 920), std::clamp(windowSize.height() - 260, 360, 620)};
}

NcmAttentionDialog::NcmAttentionDialog(QList<TaxReviewProduct> products, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ncmAttentionDialog"));
    setWindowTitle(QStringLiteral("NCMs com atencao"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setModal(true);
    // The groups are computed once, here. The subtitle counts both the input products and the
    // resulting groups.
    const QList<NcmAttentionGroup> groups = ncmAttentionGroups(products);

    // m_card holds all of the visible content, while the dialog's own area is only the backdrop.
    m_card = new QFrame(this);
    m_card->setObjectName(QStringLiteral("ncmAttentionCard"));
    m_card->setAutoFillBackground(true);
    ThemeStyle::setThemedStyleSheet(m_card, [](const OvrinPradelsoPalette& palette) {
        return QStringLiteral("QFrame#ncmAttentionCard { background: %1; border-radius: 12px; }")
            .arg(palette.surface.name());
    });
    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    auto* icon = new QLabel(m_card);
    icon->setFixedSize(28, 28);
    // The callback is used to set the icon's pixmap in the palette's amber. It returns an empty
    // sheet.
    ThemeStyle::setThemedStyleSheet(icon, [icon](const OvrinPradelsoPalette& palette) {
        const QColor amber = isDark(palette) ? QColor(0xFFFBBF24) : QColor(0xFFB45309);
        icon->setPixmap(MaterialIcons::icon(MaterialIcon::RuleFolder, amber).pixmap(28, 28));
        return QString();
    });
    header->addWidget(icon, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* title = new QLabel(QStringLiteral("NCMs com atencao"), m_card);
    title->setObjectName(QStringLiteral("dialogTitle"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    titleFont.setBold(true);
    title->setFont(titleFont);
    auto* subtitle = new QLabel(
        QStringLiteral("%1 produto(s) em %2 NCM(s).").arg(products.size()).arg(groups.size()), m_card);
    subtitle->setObjectName(QStringLiteral("dialogSubtitle"));
    subtitle->setForegroundRole(QPalette::PlaceholderText);
    titles->addWidget(title);
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    auto* close = new QToolButton(m_card);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setIcon(MaterialIcons::icon(MaterialIcon::Close));
    close->setToolTip(QStringLiteral("Fechar"));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);

    auto* divider = new QFrame(m_card);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);

    // The list has no parent until setWidget gives it to the scroll area, which then owns it.
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("ncmGroupList"));
    auto* cards = new QVBoxLayout(list);
    cards->setContentsMargins(12, 12, 12, 12);
    cards->setSpacing(8);
    for (const NcmAttentionGroup& group : groups)
        cards->addWidget(groupCard(group, list));
    // The stretch keeps a short list of cards at the top instead of spreading the cards out.
    cards->addStretch(1);
    auto* scroll = new QScrollArea(m_card);
    scroll->setWidget(list);
    // With a resizable widget the list follows the viewport's width, so descriptions and chip rows
    // wrap inside it.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    column->addWidget(scroll, 1);

    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), m_card);
    ThemeStyle::setButtonVariant(ok, ThemeStyle::ButtonVariant::Filled);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    footer->addWidget(ok);
    column->addLayout(footer);
    // This sizes the dialog before its first show. showEvent repeats the sizing in case the window
    // changed in between.
    coverParentWindow();
}

// The dialog is a top-level window, so the parent window's origin is mapped to global coordinates.
// With no parent it takes 1280x800 at the origin. The card's position is in the dialog's own
// coordinates: a 1280x800 area with a 920x540 card puts the card at (180,130).
void NcmAttentionDialog::coverParentWindow() {
    const QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    const QRect area =
        window ? QRect(window->mapToGlobal(QPoint(0, 0)), window->size()) : QRect(0, 0, 1280, 800);
    setGeometry(area);
    const QSize card = cardSize(area.size());
    m_card->setGeometry(
        QRect(QPoint((area.width() - card.width()) / 2, (area.height() - card.height()) / 2), card));
}

// Each show takes a new snapshot, so the backdrop matches the window as it is at that moment.
void NcmAttentionDialog::showEvent(QShowEvent* event) {
    coverParentWindow();
    if (QWidget* window = parentWidget() ? parentWidget()->window() : nullptr)
        m_backdrop = window->grab();
    QDialog::showEvent(event);
}

// The snapshot is stretched over the whole dialog, or the window brush is used when there is no
// snapshot. Translucent black then dims either one.
void NcmAttentionDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!m_backdrop.isNull())
        painter.drawPixmap(rect(), m_backdrop);
    else
        painter.fillRect(rect(), palette().window());
    painter.fillRect(rect(), QColor(0, 0, 0, 0x8A));
}

void NcmAttentionDialog::mousePressEvent(QMouseEvent* event) {
    // Qt closes no modal dialog on a click outside it: the backdrop does that here.
    if (!m_card->geometry().contains(event->position().toPoint())) {
        // m_card's geometry and the event position are both in the dialog's coordinates, so a
        // click outside the card is detected here and closes the dialog the same way the close
        // button does.
        reject();
        return;
    }
    // Clicks inside the card keep QDialog's default handling.
    QDialog::mousePressEvent(event);
}

}  // namespace detail
