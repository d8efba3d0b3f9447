#pragma once

#include <QComboBox>

// A drop-down whose closed field shows its text (or its placeholder) cut with an ellipsis when
// wider than the field, where QComboBox would clip it mid-letter. The open list is unchanged.
class ElidingComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

    // The text the closed field draws at its present size.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
