#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QStringList>
#include <QVariant>

class QAction;
class QAbstractItemView;
class QCompleter;
class QPlainTextEdit;
class QStringListModel;
class QValidator;

namespace tax_review {

// The tax review's compact input controls, shared by the filter panel and its dialogs.

// Lets only 0-9, "," and "." through; one shared object, built on first use.
const QValidator* decimalInputValidator();

// A code field with its own suggestion list: the options are trimmed, de-duplicated and
// sorted once when set; while the field has focus the list under it offers the first 60
// (or, while filtering, up to 30 containing the text, case ignored). Taking a suggestion
// (click, or Enter on the highlighted row: the first unless the arrows moved it) puts its
// text in, leaves the caret at its end and the field without focus. At its right end a
// "Limpar" button shows while the field holds text, else a drop-down arrow.
class ComboTextField : public QLineEdit {
    Q_OBJECT
public:
    ComboTextField(int width, int height, const QString& label, QWidget* parent = nullptr);

    void setOptions(const QStringList& options);
    const QStringList& options() const { return m_options; }
    // The rows the list offers for the current text.
    QStringList suggestions() const;
    bool isShowingSuggestions() const;
    QAbstractItemView* suggestionList() const;
    QAction* endAction() const { return m_endAction; }
    bool showsClearButton() const { return m_showsClear; }

    // The end button's "Limpar": empties the field and takes the focus away.
    void clearField();

signals:
    // Enter in the field, after a highlighted suggestion was taken.
    void submitted(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // The label as a small caption over the value, so it stays once a code is typed.
    void paintEvent(QPaintEvent* event) override;

private:
    void handleTextChanged();
    void refreshSuggestions();
    void takeSuggestion(const QString& text);

    QString m_label;
    QStringList m_options;
    QStringListModel* m_model = nullptr;
    QCompleter* m_completer = nullptr;
    QAction* m_endAction = nullptr;
    bool m_showsClear = false;
};

// A dense free-text field; Enter hands its text to `submitted`.
class SmallTextField : public QLineEdit {
    Q_OBJECT
public:
    SmallTextField(int width, int height, const QString& label, const QIcon& prefixIcon,
                   QWidget* parent = nullptr);

signals:
    void submitted(const QString& text);

protected:
    // The label as a small caption over the value, so it stays once a text is typed.
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    int m_captionLeft = 0;
};

// One entry of a select: its value (text or whole number) and its label.
struct SelectEntry {
    QVariant value;
    QString label;
    bool operator==(const SelectEntry&) const = default;
};

// A dense drop-down of the filter panel; entries on one line cut with an ellipsis.
// `valueChosen` reports the user's choice; the caller stores it and sets it back.
class SmallSelect : public QComboBox {
    Q_OBJECT
public:
    SmallSelect(int width, int height, const QString& label, QWidget* parent = nullptr);

    void setEntries(const QList<SelectEntry>& entries);
    // No entry is shown when the value is not among the entries.
    void setCurrentValue(const QVariant& value);

signals:
    void valueChosen(const QVariant& value);

protected:
    // The label as a small caption over the chosen entry: without it every filter reads "Todos".
    void paintEvent(QPaintEvent* event) override;

private:
    QList<SelectEntry> m_entries;
    QString m_label;
};

// The small caption above a dialog control, in 11-point text.
QLabel* dialogInputDecoration(const QString& label, QWidget* parent = nullptr);

// A dialog text field of the given width under its caption: one line, or a plain
// multi-line editor when maxLines is above 1.
class DialogField : public QWidget {
    Q_OBJECT
public:
    DialogField(int width, const QString& label, int maxLines = 1, bool autofocus = false,
                bool readOnly = false, const QValidator* validator = nullptr, QWidget* parent = nullptr);

    QString text() const;
    // Leaves the field (and its caret) alone when the text is already there.
    void setText(const QString& text);
    QLineEdit* lineEdit() const { return m_line; }
    QPlainTextEdit* textEdit() const { return m_lines; }

signals:
    void textEdited(const QString& text);

private:
    QLineEdit* m_line = nullptr;
    QPlainTextEdit* m_lines = nullptr;
};

inline constexpr int kDialogSelectToolTipDelayMs = 350;

// A dialog drop-down under its caption. Menu entries wrap up to maxLines and are then cut
// with an ellipsis (rows 48 high for one line); the closed field shows the chosen label on
// one line, cut with an ellipsis. Entry and field show the whole label as a tooltip after 350 ms; the menu is
// at most 380 high.
class DialogSelect : public QWidget {
    Q_OBJECT
public:
    DialogSelect(int width, const QString& label, int maxLines = 1, QWidget* parent = nullptr);

    // Rebuilds the menu only when the entries differ.
    void setEntries(const QList<SelectEntry>& entries);
    void setCurrentValue(const QVariant& value);
    QVariant currentValue() const;
    // The chosen label as the closed field draws it at its present width.
    QString closedText() const;
    QComboBox* comboBox() const { return m_combo; }
    int maxLines() const { return m_maxLines; }

signals:
    void valueChosen(const QVariant& value);

private:
    QComboBox* m_combo = nullptr;
    QList<SelectEntry> m_entries;
    int m_maxLines;
};

// A dense check-box row, 180 x 46, the label in 12-point text.
class DialogCheck : public QCheckBox {
public:
    explicit DialogCheck(const QString& label, QWidget* parent = nullptr);
};

// A bold heading 24 narrower than the width given.
class SectionBreak : public QLabel {
public:
    SectionBreak(int width, const QString& title, QWidget* parent = nullptr);
};

}  // namespace tax_review
