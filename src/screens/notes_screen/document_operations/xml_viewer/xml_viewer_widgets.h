#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

class QPlainTextEdit;
class QScrollArea;
class QScrollBar;

// The viewer's own dark look, whatever the application's theme.
namespace XmlViewerLook {
inline const QColor background(0xFF0F172A);
inline const QColor panel(0xFF111827);
inline const QColor border(0xFF334155);
inline const QColor code(0xFF020617);
inline const QColor accent(0xFF5EEAD4);
inline const QColor selection(0xFF164E63);
inline const QColor text(0xFFE2E8F0);
inline const QColor muted(0xFF94A3B8);
inline const QColor rowShadeA(0xFF0B1220);
inline const QColor rowShadeB(0xFF111827);
inline const QColor errorText(0xFFFCA5A5);

// "Consolas", else the system's fixed font.
QFont monospace(int pixelSize, bool bold = false);
QString colorName(const QColor& color);
}  // namespace XmlViewerLook

// Selectable text with always-visible scrollbars. Wrapped: lines wrap at the area's width
// and only scroll vertically. Unwrapped: the text is as wide as its longest line (x 7 + 36,
// within 640..8000, at least the area) and scrolls sideways as a whole, with the vertical
// scrollbar kept at the area's right edge.
class XmlScrollableText : public QWidget {
    Q_OBJECT
public:
    XmlScrollableText(bool wrapLines, int fontPixelSize, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    QPlainTextEdit* editor() const { return m_editor; }
    QScrollArea* sidewaysArea() const { return m_area; }  // null when wrapping

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateTextWidth();

    bool m_wrapLines;
    QPlainTextEdit* m_editor;
    QScrollArea* m_area = nullptr;
    QScrollBar* m_verticalBar = nullptr;
    // Below the outside bar, as tall as the sideways bar (whose height a style sheet may set).
    QWidget* m_barFoot = nullptr;
    QString m_text;
};

// One line of plain text cut with an ellipsis at the width it is given.
class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    explicit ElidedLabel(QString text, QWidget* parent = nullptr);
    const QString& text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

// A tile 176 wide: the label (small, grey, monospace, one line with an ellipsis) over the
// selectable value (up to three lines; "-" when empty).
QWidget* xmlFieldTile(const QString& label, const QString& value);

// A pill: the text in bold in the colour, on the colour at 18% opacity, bordered with it.
QWidget* xmlChip(const QString& text, const QColor& color);

// The message centred in grey on a dark panel.
QWidget* emptyXmlPanel(const QString& message);
