#pragma once

#include <QLabel>
#include <QString>

// A label that shows its text in lines of whatever width it is given, broken at blanks where
// it can and anywhere else where it must (a file name or an address has no blanks), each line
// break of the text kept. With `maxLines` above 0 it shows at most that many, the last cut
// with "…". The whole text is its tooltip. A QLabel's own word wrap cuts a long word at the
// label's edge, without a mark.
class WrappedTextLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrappedTextLabel(int maxLines, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return m_fullText; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QStringList lines(int width) const;
    void wrap();

    int m_maxLines;
    QString m_fullText;
};
