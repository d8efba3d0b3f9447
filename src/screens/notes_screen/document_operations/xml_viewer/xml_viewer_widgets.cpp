/*
 * Shared look helpers and small widgets for the XML viewer panels: fixed-pitch fonts, colour names
 * for style sheets, a read-only text view, an eliding label, field tiles, chips and an empty-state
 * panel. The factory functions return new widgets without a parent, so the caller must place them
 * in a layout. XmlScrollableText has two layouts: in wrap mode the editor scrolls on its own, and
 * in no-wrap mode the editor sits inside a sideways-scrolling area. The no-wrap editor's width is
 * recomputed through XmlViewerState::unwrappedTextWidth on every setText and resize.
 */
#include "screens/notes_screen/document_operations/xml_viewer/xml_viewer_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "platform/text_rules.h"
#include "screens/notes_screen/document_operations/xml_viewer/xml_viewer_state.h"
#include "theme/theme_style.h"

namespace XmlViewerLook {

QFont monospace(int pixelSize, bool bold) {
    // The Monospace style hint lets font matching still pick a fixed-pitch face if the theme's
    // family is not available.
    QFont font(ThemeStyle::fixedPitchFamily());
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QString colorName(const QColor& color) {
    // Opaque colours become #RRGGBB and translucent ones #AARRGGBB, so the alpha channel survives
    // only when it matters.
    return color.name(color.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb);
}

}  // namespace XmlViewerLook

using namespace XmlViewerLook;

// The editor is created without a parent and is reparented when it goes into the layout or the
// scroll area.
XmlScrollableText::XmlScrollableText(bool wrapLines, int fontPixelSize, QWidget* parent)
    : QWidget(parent), m_wrapLines(wrapLines), m_editor(new QPlainTextEdit) {
    m_editor->setReadOnly(true);
    m_editor->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_editor->setFont(monospace(fontPixelSize));
    m_editor->setFrameShape(QFrame::NoFrame);
    // Both modes wrap at the editor's width; the no-wrap mode instead fixes that width to the
    // text's wide width.
    m_editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_editor->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; }")
                                .arg(colorName(code), colorName(XmlViewerLook::text)));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (wrapLines) {
        m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        layout->addWidget(m_editor);
        return;
    }
    // Lines wrap only at the text's own (wide) width; the area around it scrolls sideways and
    // a scrollbar outside mirrors the editor's vertical one, so it stays in sight.
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_area = new QScrollArea;
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setWidgetResizable(true);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_area->setWidget(m_editor);
    m_verticalBar = new QScrollBar(Qt::Vertical);
    QScrollBar* inner = m_editor->verticalScrollBar();
    // The outer bar copies the editor bar's range and value, and moving the outer bar moves the
    // editor. Setting an unchanged value emits nothing, so the two-way link does not loop.
    connect(inner, &QScrollBar::rangeChanged, m_verticalBar, &QScrollBar::setRange);
    connect(inner, &QScrollBar::valueChanged, m_verticalBar, &QScrollBar::setValue);
    connect(m_verticalBar, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_verticalBar, 1);
    // This zero-width spacer is as tall as the area's horizontal bar, so the outer vertical bar
    // ends above it.
    m_barFoot = new QWidget;
    m_barFoot->setFixedSize(0, m_area->horizontalScrollBar()->sizeHint().height());
    column->addWidget(m_barFoot);
    layout->addWidget(m_area, 1);
    layout->addLayout(column);
}

void XmlScrollableText::setText(const QString& text) {
    // The text is kept separately so widths can be measured without reading back from the editor.
    m_text = text;
    m_editor->setPlainText(text);
    updateTextWidth();
}

QString XmlScrollableText::text() const {
    return m_text;
}

void XmlScrollableText::resizeEvent(QResizeEvent* event) {
    // A new size changes the area's viewport width, so the editor width must be recomputed.
    QWidget::resizeEvent(event);
    updateTextWidth();
}

void XmlScrollableText::updateTextWidth() {
    if (m_wrapLines)
        return;
    // The spacer height is refreshed in case the horizontal bar's size hint has changed since
    // construction.
    m_barFoot->setFixedHeight(m_area->horizontalScrollBar()->sizeHint().height());
    const int areaWidth = m_area->viewport()->width();
    m_editor->setFixedWidth(XmlViewerState::unwrappedTextWidth(m_text, areaWidth));
}

ElidedLabel::ElidedLabel(QString text, QWidget* parent) : QWidget(parent), m_text(std::move(text)) {
    setToolTip(m_text);
    // An Ignored horizontal policy lets layouts shrink the label below its text width, and
    // paintEvent then elides; the tooltip keeps the full text.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize ElidedLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(m_text), fontMetrics().height()};
}

// Elides to the current width on every paint, so resizing needs no extra bookkeeping.
void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(m_text, Qt::ElideRight, width()));
}

// Builds a fixed 176-pixel tile. The label is elided to 160 pixels (the tile less its 8-pixel side
// margins), and the selectable value wraps but is capped at three lines plus 2 pixels.
QWidget* xmlFieldTile(const QString& label, const QString& value) {
    auto* tile = new QFrame;
    tile->setObjectName(QStringLiteral("xmlFieldTile"));
    tile->setFixedWidth(176);
    tile->setStyleSheet(
        QStringLiteral("#xmlFieldTile { background: %1; border: 1px solid %2; border-radius: 6px; }")
            .arg(colorName(code), colorName(border)));
    auto* layout = new QVBoxLayout(tile);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(2);
    auto* labelText = new QLabel;
    labelText->setTextFormat(Qt::PlainText);
    labelText->setFont(monospace(10));
    labelText->setStyleSheet(QStringLiteral("color: %1;").arg(colorName(muted)));
    labelText->setText(labelText->fontMetrics().elidedText(label, Qt::ElideRight, 176 - 16));
    labelText->setToolTip(label);
    auto* valueText = new QLabel(orDash(value));
    valueText->setObjectName(QStringLiteral("xmlFieldValue"));
    valueText->setTextFormat(Qt::PlainText);
    valueText->setWordWrap(true);
    valueText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    valueText->setStyleSheet(QStringLiteral("color: %1;").arg(colorName(XmlViewerLook::text)));
    valueText->setMaximumHeight(valueText->fontMetrics().lineSpacing() * 3 + 2);
    valueText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(labelText);
    layout->addWidget(valueText);
    return tile;
}

QWidget* xmlChip(const QString& text, const QColor& color) {
    auto* chip = new QLabel(text);
    chip->setTextFormat(Qt::PlainText);
    QColor fill = color;
    // The fill is the chip colour at 18% opacity, written with its alpha by colorName.
    fill.setAlphaF(0.18f);
    chip->setStyleSheet(
        QStringLiteral("QLabel { color: %1; font-weight: bold; background: %2; border: 1px solid %1;"
                       " border-radius: 10px; padding: 2px 10px; }")
            .arg(colorName(color), colorName(fill)));
    return chip;
}

QWidget* emptyXmlPanel(const QString& message) {
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("emptyXmlPanel"));
    panel->setStyleSheet(
        QStringLiteral("#emptyXmlPanel { background: %1; border: 1px solid %2; border-radius: 8px; }")
            .arg(colorName(XmlViewerLook::panel), colorName(border)));
    auto* layout = new QVBoxLayout(panel);
    auto* label = new QLabel(message);
    label->setObjectName(QStringLiteral("emptyXmlMessage"));
    label->setAlignment(Qt::AlignCenter);
    // The label clears its own border so only the panel, matched by its object name, draws a
    // frame.
    label->setStyleSheet(QStringLiteral("color: %1; border: none;").arg(colorName(muted)));
    layout->addWidget(label);
    return panel;
}
