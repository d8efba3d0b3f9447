#pragma once

#include <QLabel>
#include <QString>

// A label that keeps its whole text and shows it on one line, cut with "…" at whatever width
// it is given; the whole text is its tooltip. It asks for no width of its own, so a long
// text never pushes its neighbours aside.
class ElidedTextLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedTextLabel(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return m_fullText; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString m_fullText;
};
