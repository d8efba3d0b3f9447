/*
 * Compact fields and selects for the tax review screen and its dialogs. ComboTextField is a line
 * edit whose QCompleter popup lists rows from comboTextSuggestions, rebuilt on each text change
 * while it has focus; its trailing action is an arrow when the text is blank and a clear button
 * otherwise. SmallTextField, ComboTextField and SmallSelect paint a small caption inside the field
 * above the value through paintCaption, while DialogField and DialogSelect stack a separate label
 * above the field through withCaption. Selects are filled with fillCombo and reselect by value
 * with selectValue, both with signals blocked, so valueChosen comes only from a user's choice.
 */
#include "screens/tax_review_screen/tax_review_controls.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCompleter>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QStringListModel>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "screens/tax_review_screen/tax_review_control_rules.h"
#include "theme/theme_style.h"
#include "widgets/tool_tips/delayed_tool_tip.h"
#include "widgets/wrapped_text_lines.h"

namespace tax_review {

namespace {

constexpr int kSuggestionListMaxHeight = 240;
constexpr int kDialogSelectMenuMaxHeight = 380;

void setPointSize(QWidget* widget, qreal points) {
    QFont font = widget->font();
    font.setPointSizeF(points);
    widget->setFont(font);
}

// Menu rows of a DialogSelect: the label wrapped up to the row limit.
class WrappedEntryDelegate : public QStyledItemDelegate {
public:
    // maxLines caps the wrapped lines of each menu entry; the combo's width, not the view's, sets
    // the wrap width in sizeHint.
    WrappedEntryDelegate(QComboBox* combo, int maxLines)
        : QStyledItemDelegate(combo), m_combo(combo), m_maxLines(maxLines) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem panel = option;
        initStyleOption(&panel, index);
        // The style draws the background and selection with the text removed, so the wrapped lines
        // drawn below are the only text.
        panel.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &panel, painter, widget);
        const QRect area = option.rect.adjusted(kPadding, 0, -kPadding, 0);
        const QStringList lines =
            wrappedTextLines(index.data().toString(), option.font, area.width(), m_maxLines);
        const QFontMetrics metrics(option.font);
        const int height = int(lines.size()) * metrics.lineSpacing();
        // Centres the block of lines vertically; for example, two lines of 16 px spacing in a 48
        // px row start 8 px below the row's top.
        int top = area.top() + (area.height() - height) / 2;
        painter->save();
        painter->setFont(option.font);
        painter->setPen(option.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                   : QPalette::Text));
        for (const QString& line : lines) {
            painter->drawText(QRect(area.left(), top, area.width(), metrics.lineSpacing()),
                              Qt::AlignLeft | Qt::AlignVCenter, line);
            top += metrics.lineSpacing();
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Wraps at the combo's width minus 10 px on each side, never under 40 px; a single-line
        // menu uses a fixed 48 px row. Example: a 300 px combo wraps at 280 px, and three lines of
        // 16 px spacing give 3 * 16 + 12 = 60 px.
        const int width = std::max(40, m_combo->width() - 2 * kPadding);
        if (m_maxLines <= 1)
            return {width, 48};
        const QStringList lines = wrappedTextLines(index.data().toString(), option.font, width, m_maxLines);
        return {width,
                int(std::max<qsizetype>(1, lines.size())) * QFontMetrics(option.font).lineSpacing() + 12};
    }

private:
    static constexpr int kPadding = 10;
    QComboBox* m_combo;
    int m_maxLines;
};

class CappedComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    void showPopup() override {
        // Qt sizes and places the popup first; only then is its height cut to 380 px, and only
        // when it is a window separate from the combo's own.
        QComboBox::showPopup();
        QWidget* popup = view()->window();
        if (popup != window() && popup->height() > kDialogSelectMenuMaxHeight)
            popup->resize(popup->width(), kDialogSelectMenuMaxHeight);
    }

    // The chosen label as the closed field shows it: the style only clips a long one, which
    // hides that it goes on.
    QString shownText() const {
        QStyleOptionComboBox option;
        initStyleOption(&option);
        return elided(option);
    }

protected:
    // The frame and arrow are drawn first, then the label with the elided text, so a long choice
    // ends in an ellipsis instead of being clipped.
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        painter.setPen(palette().color(QPalette::Text));
        QStyleOptionComboBox option;
        initStyleOption(&option);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        option.currentText = elided(option);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }

private:
    QString elided(const QStyleOptionComboBox& option) const {
        const QRect field =
            style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        int room = field.width() - 2;  // the label keeps a pixel clear on each side
        // An icon takes its own width plus a 4 px gap from the room.
        if (!option.currentIcon.isNull())
            room -= option.iconSize.width() + 4;
        // Room that drops below zero is clamped to zero before eliding.
        return fontMetrics().elidedText(option.currentText, Qt::ElideRight, std::max(0, room));
    }
};

void fillCombo(QComboBox* combo, const QList<SelectEntry>& entries) {
    // Signals are blocked so that clearing and refilling emits no index change; callers reselect
    // the previous value afterwards.
    const QSignalBlocker blocker(combo);
    combo->clear();
    for (const SelectEntry& entry : entries)
        combo->addItem(entry.label, entry.value);
}

// Takes the first entry whose data equals the value; with no match, index -1 leaves the combo
// without a selection, and nothing is emitted either way.
void selectValue(QComboBox* combo, const QVariant& value) {
    const QSignalBlocker blocker(combo);
    int found = -1;
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemData(i) == value) {
            found = i;
            break;
        }
    }
    combo->setCurrentIndex(found);
}

// Where the caption of a dense field starts: past the frame and its 10 px of padding.
constexpr int kCaptionLeft = 11;
// Room above the value for the caption.
const QString kCaptionRoom = QStringLiteral("padding-top: 14px; padding-bottom: 0px;");

// A dense field's label, small and muted, at the top of the field over its value.
void paintCaption(QWidget* field, const QString& label, int left, int rightRoom) {
    if (label.isEmpty())
        return;
    QPainter painter(field);
    const QFont caption = ThemeStyle::enlarged(field->font(), 0.75);
    painter.setFont(caption);
    // The placeholder colour is taken from the active or disabled group, so the caption dims with
    // the field.
    painter.setPen(field->palette().color(field->isEnabled() ? QPalette::Active : QPalette::Disabled,
                                          QPalette::PlaceholderText));
    // Sits 4 px below the top and is cut on the right by rightRoom: 26 px beside a trailing button
    // or arrow, 10 px otherwise.
    const QRect area = field->rect().adjusted(left, 4, -rightRoom, 0);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignTop,
                     QFontMetrics(caption).elidedText(label, Qt::ElideRight, area.width()));
}

QWidget* withCaption(QWidget* host, const QString& label, QWidget* field) {
    // Installs a new layout on host, so host must not have one yet; the label sits 2 px above the
    // field, with no outer margins.
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(dialogInputDecoration(label, host));
    layout->addWidget(field);
    return host;
}

}  // namespace

const QValidator* decimalInputValidator() {
    // Kept for the whole run: fields of many dialogs share it and never own it.
    static const QValidator* validator =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9,.]*")), qApp);
    return validator;
}

ComboTextField::ComboTextField(int width, int height, const QString& label, QWidget* parent)
    : QLineEdit(parent), m_label(label) {
    setFixedSize(width, height);
    setStyleSheet(QStringLiteral("QLineEdit { %1 }").arg(kCaptionRoom));
    setAccessibleName(label);
    setPointSize(this, 13);
    // Starts as an arrow; the handleTextChanged call at the end of the constructor sets the real
    // icon and tooltip. Triggering the action clears only while it shows the clear icon.
    m_endAction = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    connect(m_endAction, &QAction::triggered, this, [this] {
        if (m_showsClear)
            clearField();
    });

    m_model = new QStringListModel(this);
    m_completer = new QCompleter(m_model, this);
    m_completer->setWidget(this);
    // Unfiltered mode shows the model's rows as given, so the filtering and the 30-row cap come
    // from comboTextSuggestions, not from QCompleter.
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    auto* list = new QListView;
    list->setTextElideMode(Qt::ElideRight);
    list->setUniformItemSizes(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_completer->setPopup(list);
    // Takes the row height from the list's hint, or the font height plus 4 px while it has no row;
    // the visible rows are then 240 px divided by that height, at least one. Example: 20 px rows
    // give 12 visible rows.
    const int rowHeight =
        std::max(1, list->sizeHintForRow(0) > 0 ? list->sizeHintForRow(0) : fontMetrics().height() + 4);
    m_completer->setMaxVisibleItems(std::max(1, kSuggestionListMaxHeight / rowHeight));
    connect(m_completer, qOverload<const QString&>(&QCompleter::activated), this,
            &ComboTextField::takeSuggestion);
    connect(this, &QLineEdit::textChanged, this, &ComboTextField::handleTextChanged);
    handleTextChanged();
}

void ComboTextField::setOptions(const QStringList& options) {
    // Options are cleaned and sorted once here; an open list is rebuilt only if the field has
    // focus.
    m_options = comboTextOptions(options);
    if (hasFocus())
        refreshSuggestions();
}

QStringList ComboTextField::suggestions() const {
    return comboTextSuggestions(m_options, text());
}

bool ComboTextField::isShowingSuggestions() const {
    return m_completer->popup()->isVisible();
}

QAbstractItemView* ComboTextField::suggestionList() const {
    return m_completer->popup();
}

void ComboTextField::handleTextChanged() {
    // Text of only spaces counts as blank and keeps the arrow.
    const bool clear = !text().trimmed().isEmpty();
    // The tooltip is null only before the first call, so the constructor's call always sets icon
    // and tooltip; the empty tooltip later set for the arrow is not null, so afterwards only a
    // change between blank and filled updates them.
    if (clear != m_showsClear || m_endAction->toolTip().isNull()) {
        m_showsClear = clear;
        m_endAction->setIcon(
            style()->standardIcon(clear ? QStyle::SP_LineEditClearButton : QStyle::SP_ArrowDown));
        m_endAction->setToolTip(clear ? QStringLiteral("Limpar") : QStringLiteral(""));
    }
    if (hasFocus())
        refreshSuggestions();
}

// Replaces the model's rows with the current suggestions and hides the list when none match;
// otherwise opens it under the field and highlights the first row, so Enter takes it.
void ComboTextField::refreshSuggestions() {
    const QStringList rows = suggestions();
    m_model->setStringList(rows);
    QAbstractItemView* list = m_completer->popup();
    if (rows.isEmpty()) {
        list->hide();
        return;
    }
    m_completer->complete(rect());
    list->setCurrentIndex(list->model()->index(0, 0));
}

void ComboTextField::takeSuggestion(const QString& text) {
    m_completer->popup()->hide();
    clearFocus();  // first, so that the new text opens no list
    setText(text);
    setCursorPosition(int(text.size()));
}

void ComboTextField::clearField() {
    // Same order as takeSuggestion: focus goes before clear(), so the emptied text does not reopen
    // the list with the first 60 options.
    m_completer->popup()->hide();
    clearFocus();
    clear();
}

void ComboTextField::keyPressEvent(QKeyEvent* event) {
    // Return or Enter takes the highlighted suggestion when the list is open, else only closes the
    // list and leaves the field. Either way submitted carries the resulting text, and the key is
    // not passed to QLineEdit, so returnPressed is not emitted.
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    QAbstractItemView* list = m_completer->popup();
    if (list->isVisible() && list->currentIndex().isValid()) {
        takeSuggestion(list->currentIndex().data().toString());
    } else {
        list->hide();
        clearFocus();
    }
    event->accept();
    emit submitted(text());
}

void ComboTextField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // Entering the field opens suggestions at once, the first 60 options for an empty text.
    refreshSuggestions();
}

void ComboTextField::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    paintCaption(this, m_label, kCaptionLeft, 26);
}

void ComboTextField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Focus lost to the completer's own popup keeps the list open; any other loss of focus closes
    // it.
    if (event->reason() != Qt::PopupFocusReason)
        m_completer->popup()->hide();
}

SmallTextField::SmallTextField(int width, int height, const QString& label, const QIcon& prefixIcon,
                               QWidget* parent)
    : QLineEdit(parent), m_label(label), m_captionLeft(kCaptionLeft) {
    setFixedSize(width, height);
    setStyleSheet(QStringLiteral("QLineEdit { %1 }").arg(kCaptionRoom));
    setAccessibleName(label);
    setPointSize(this, 13);
    if (!prefixIcon.isNull()) {
        addAction(prefixIcon, QLineEdit::LeadingPosition);
        // Over the value, past the icon, as the field lays its text out.
        const int icon = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
        // Moves the caption right by the icon plus 6 px and a quarter of the icon. Example: a 16
        // px icon moves it from 11 px to 11 + 16 + 6 + 4 = 37 px.
        m_captionLeft += icon + 6 + icon / 4;
    }
    // Unlike ComboTextField, Enter here emits submitted without closing anything or dropping
    // focus.
    connect(this, &QLineEdit::returnPressed, this, [this] { emit submitted(text()); });
}

void SmallTextField::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    paintCaption(this, m_label, m_captionLeft, 10);
}

SmallSelect::SmallSelect(int width, int height, const QString& label, QWidget* parent)
    : QComboBox(parent), m_label(label) {
    setFixedSize(width, height);
    // Room for the caption above the chosen entry.
    setStyleSheet(QStringLiteral("QComboBox { %1 }").arg(kCaptionRoom));
    setToolTip(label);
    setAccessibleName(label);
    setPointSize(this, 13);
    if (auto* list = qobject_cast<QListView*>(view()))
        list->setTextElideMode(Qt::ElideRight);
    // activated fires on a user's choice only, not on setEntries or setCurrentValue; an entry with
    // invalid data emits nothing.
    connect(this, &QComboBox::activated, this, [this](int index) {
        const QVariant value = itemData(index);
        if (value.isValid())
            emit valueChosen(value);
    });
}

void SmallSelect::paintEvent(QPaintEvent* event) {
    QComboBox::paintEvent(event);
    paintCaption(this, m_label, kCaptionLeft, 26);
}

void SmallSelect::setEntries(const QList<SelectEntry>& entries) {
    // An identical list changes nothing. Otherwise the combo is refilled and the previous value
    // reselected; if that value is gone the combo is left with no selection, silently.
    if (entries == m_entries)
        return;
    const QVariant current = currentData();
    m_entries = entries;
    fillCombo(this, entries);
    selectValue(this, current);
}

void SmallSelect::setCurrentValue(const QVariant& value) {
    selectValue(this, value);
}

QLabel* dialogInputDecoration(const QString& label, QWidget* parent) {
    auto* caption = new QLabel(label, parent);
    // Plain text, so markup in a label is shown as written.
    caption->setTextFormat(Qt::PlainText);
    QFont font = caption->font();
    font.setPointSizeF(11);
    caption->setFont(font);
    return caption;
}

DialogField::DialogField(int width, const QString& label, int maxLines, bool autofocus, bool readOnly,
                         const QValidator* validator, QWidget* parent)
    : QWidget(parent) {
    setFixedWidth(width);
    QWidget* field = nullptr;
    // One line or fewer gives a QLineEdit with the optional validator; more gives a
    // QPlainTextEdit, where Tab moves focus instead of inserting a tab character.
    if (maxLines <= 1) {
        m_line = new QLineEdit(this);
        m_line->setReadOnly(readOnly);
        if (validator)
            m_line->setValidator(validator);
        connect(m_line, &QLineEdit::textEdited, this, &DialogField::textEdited);
        field = m_line;
    } else {
        m_lines = new QPlainTextEdit(this);
        m_lines->setReadOnly(readOnly);
        m_lines->setTabChangesFocus(true);
        // QPlainTextEdit has no signal for user edits alone, so every change is forwarded; setText
        // blocks it to match QLineEdit::textEdited, which stays quiet on programmatic text.
        connect(m_lines, &QPlainTextEdit::textChanged, this,
                [this] { emit textEdited(m_lines->toPlainText()); });
        field = m_lines;
    }
    setPointSize(field, 13);
    if (m_lines)
        m_lines->setFixedHeight(maxLines * m_lines->fontMetrics().lineSpacing() + 12);
    field->setAccessibleName(label);
    withCaption(this, label, field);
    if (autofocus)
        field->setFocus();
}

QString DialogField::text() const {
    return m_line ? m_line->text() : m_lines->toPlainText();
}

void DialogField::setText(const QString& text) {
    // Equal text is skipped, so the field's cursor and contents stay untouched and no signal
    // fires.
    if (this->text() == text)
        return;
    if (m_line) {
        m_line->setText(text);
    } else {
        const QSignalBlocker blocker(m_lines);
        m_lines->setPlainText(text);
    }
}

DialogSelect::DialogSelect(int width, const QString& label, int maxLines, QWidget* parent)
    : QWidget(parent), m_maxLines(std::max(1, maxLines)) {
    setFixedWidth(width);
    m_combo = new CappedComboBox(this);
    m_combo->setAccessibleName(label);
    setPointSize(m_combo, 13);
    m_combo->setItemDelegate(new WrappedEntryDelegate(m_combo, m_maxLines));
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_combo->setMinimumContentsLength(4);
    withCaption(this, label, m_combo);

    // After kDialogSelectToolTipDelayMs the closed combo shows its full current text and the open
    // menu shows the hovered entry's label; the QPointers make both callbacks return an empty text
    // once the combo or its list is gone.
    QPointer<QComboBox> combo(m_combo);
    new DelayedToolTip(m_combo, kDialogSelectToolTipDelayMs,
                       [combo](const QPoint&) { return combo ? combo->currentText() : QString(); });
    QAbstractItemView* list = m_combo->view();
    QPointer<QAbstractItemView> menu(list);
    new DelayedToolTip(list->viewport(), kDialogSelectToolTipDelayMs, [menu](const QPoint& position) {
        return menu ? menu->indexAt(position).data().toString() : QString();
    });
    connect(m_combo, &QComboBox::activated, this, [this](int index) {
        const QVariant value = m_combo->itemData(index);
        if (value.isValid())
            emit valueChosen(value);
    });
}

void DialogSelect::setEntries(const QList<SelectEntry>& entries) {
    if (entries == m_entries)
        return;
    const QVariant current = m_combo->currentData();
    m_entries = entries;
    fillCombo(m_combo, entries);
    selectValue(m_combo, current);
}

void DialogSelect::setCurrentValue(const QVariant& value) {
    // Skips when the value is already chosen; the index check keeps an invalid value from matching
    // the invalid data of a combo with no selection.
    if (m_combo->currentIndex() >= 0 && m_combo->currentData() == value)
        return;
    selectValue(m_combo, value);
}

QVariant DialogSelect::currentValue() const {
    return m_combo->currentData();
}

QString DialogSelect::closedText() const {
    // The cast holds because the constructor always creates m_combo as a CappedComboBox.
    return static_cast<const CappedComboBox*>(m_combo)->shownText();
}

DialogCheck::DialogCheck(const QString& label, QWidget* parent) : QCheckBox(label, parent) {
    setFixedSize(180, 46);
    setPointSize(this, 12);
}

SectionBreak::SectionBreak(int width, const QString& title, QWidget* parent) : QLabel(title, parent) {
    setTextFormat(Qt::PlainText);
    // Takes the given width less 24 px, never below zero.
    setFixedWidth(std::max(0, width - 24));
    QFont font = this->font();
    font.setWeight(QFont::Bold);
    setFont(font);
}

}  // namespace tax_review
