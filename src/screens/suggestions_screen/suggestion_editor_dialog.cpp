/*
 * Builds the modal form for a new suggestion: title with a live counter, contact fields, a markup
 * toolbar, the description, image chips and the action row. Toolbar actions hand the description
 * text and its known selection to the free markup helpers, then apply the returned edit as one
 * undo step. Picked images are read by readSuggestionImages, appended to m_attachments, named by a
 * marker line in the text and redrawn as chips. "Publicar" gathers the fields into a
 * SuggestionDraftInput; only a request that passes every check is kept and closes the dialog,
 * otherwise the first message shows and the form stays open.
 */
#include "screens/suggestions_screen/suggestion_editor_dialog.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValidator>

#include "platform/owned_flow.h"
#include "platform/plugins/plugin_registry.h"
#include "screens/suggestions_screen/suggestion_board_widgets.h"
#include "screens/suggestions_screen/suggestion_icons.h"
#include "theme/theme_style.h"
#include "widgets/dialog_enter_key.h"
#include "widgets/flow_layout.h"

namespace {

constexpr int kTitleMaxLength = 180;
const QString kAttachFailed = QStringLiteral("Nao foi possivel anexar a imagem.");

// Keeps only digits, blanks, "(", ")", "+" and "-", also from a paste.
class PhoneFilter : public QValidator {
public:
    using QValidator::QValidator;
    // Rebuilds the text from the allowed characters and moves the caret back by the number of
    // dropped characters before it. For example, "(1a1) 9" with the caret at 4 becomes "(11) 9"
    // with the caret at 3. Returning Acceptable always means the filtered text is taken as it is.
    State validate(QString& input, int& pos) const override {
        QString kept;
        int keptBeforeCaret = 0;
        for (int i = 0; i < input.size(); ++i) {
            const QChar c = input.at(i);
            const bool allowed = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char(' ') ||
                                 c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char('+') ||
                                 c == QLatin1Char('-');
            if (!allowed)
                continue;
            kept.append(c);
            if (i < pos)
                ++keptBeforeCaret;
        }
        input = kept;
        pos = keptBeforeCaret;
        return Acceptable;
    }
};

// The label only becomes the accessible name; the visible name comes from withLabel.
QLineEdit* labelledField(const QString& label, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setAccessibleName(label);
    return field;
}

// The field under its name, which stays visible whether or not the field holds text.
QWidget* withLabel(const QString& label, QWidget* field, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    QLabel* name = plainLabel(label, 12, box);
    // As the buddy, the field receives focus when the label's shortcut is used.
    name->setBuddy(field);
    rows->addWidget(name);
    rows->addWidget(field);
    return box;
}

}  // namespace

// A previous request restores its title, description, contacts and attachments. Without one, only
// the user's e-mail and WhatsApp are filled in. The identity is kept so that submit can copy its
// document and trade name into the draft.
SuggestionEditorDialog::SuggestionEditorDialog(PradelsoUser user, std::optional<PradelsoCompany> company,
                                               std::optional<AccountingIdentity> identity,
                                               std::optional<SuggestionCreateRequest> previous,
                                               QWidget* parent)
    : QDialog(parent), m_identity(std::move(identity)) {
    setObjectName(QStringLiteral("suggestionEditor"));
    setWindowTitle(QStringLiteral("Inserir sugestao"));
    setModal(true);
    // The toolbar and attach icons are drawn once, with this palette's text colour.
    const OvrinPradelsoPalette palette = OvrinPradelsoPalette::of(parent);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 16);
    outer->setSpacing(12);
    outer->addWidget(plainLabel(QStringLiteral("Inserir sugestao"), 20, this, true));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    if (company) {
        m_companyLabel = plainLabel(QStringLiteral("Cliente atual: ") + company->name, 12, content);
        m_companyLabel->setWordWrap(true);
        // Caps a wrapped client name at two lines plus 2 pixels, so a long name is cut off instead
        // of pushing the form down.
        m_companyLabel->setMaximumHeight(2 * m_companyLabel->fontMetrics().lineSpacing() + 2);
        ThemeStyle::setThemedStyleSheet(m_companyLabel, [](const OvrinPradelsoPalette& p) {
            return QStringLiteral("color: %1;").arg(p.textMuted.name());
        });
        column->addWidget(m_companyLabel);
    }

    m_title = labelledField(QStringLiteral("Titulo"), content);
    m_title->setMaxLength(kTitleMaxLength);
    column->addWidget(withLabel(QStringLiteral("Titulo"), m_title, content));
    m_titleCounter = plainLabel(QStringLiteral("0/%1").arg(kTitleMaxLength), 11, content);
    m_titleCounter->setAlignment(Qt::AlignRight);
    ThemeStyle::setThemedStyleSheet(m_titleCounter, [](const OvrinPradelsoPalette& p) {
        // On the light page background the muted grey reaches only 4.48:1.
        const bool dark = isDark(p);
        return QStringLiteral("color: %1;")
            .arg((dark ? p.textMuted : lerpColour(p.textMuted, p.text, 0.2)).name());
    });
    column->addWidget(m_titleCounter);
    // Counts QString units, the same length that setMaxLength limits, so typing stops at
    // "180/180".
    connect(m_title, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_titleCounter->setText(QStringLiteral("%1/%2").arg(text.size()).arg(kTitleMaxLength));
    });

    auto* contacts = new QHBoxLayout;
    contacts->setSpacing(10);
    m_email = labelledField(QStringLiteral("E-mail para contato se necessario"), content);
    m_whatsapp = labelledField(QStringLiteral("WhatsApp para pradelso"), content);
    m_whatsapp->setValidator(new PhoneFilter(m_whatsapp));
    contacts->addWidget(withLabel(QStringLiteral("E-mail para contato se necessario"), m_email, content), 1);
    contacts->addWidget(withLabel(QStringLiteral("WhatsApp para pradelso"), m_whatsapp, content), 1);
    column->addLayout(contacts);
    // Enter moves on to the next field.
    for (QLineEdit* field : {m_title, m_email, m_whatsapp}) {
        connect(field, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
    }

    auto* toolbar = new QHBoxLayout;
    toolbar->setSpacing(6);
    // Tool buttons take focus only by Tab, so clicking one leaves focus in the description. Each
    // button is appended to m_toolbar in creation order.
    const auto addTool = [&](SuggestionIcon icon, const QString& tip, std::function<void()> action) {
        auto* button = new QToolButton(content);
        button->setIcon(suggestionIcon(icon, palette.text, 18));
        button->setIconSize(QSize(18, 18));
        button->setToolTip(tip);
        button->setAccessibleName(tip);
        button->setFocusPolicy(Qt::TabFocus);
        ThemeStyle::setButtonVariant(button, ThemeStyle::ButtonVariant::Outlined);
        connect(button, &QToolButton::clicked, this, std::move(action));
        toolbar->addWidget(button);
        m_toolbar.append(button);
    };
    addTool(SuggestionIcon::Bold, QStringLiteral("Negrito"), [this] {
        wrapSelection(QStringLiteral("**"), QStringLiteral("**"), QStringLiteral("texto em destaque"));
    });
    addTool(SuggestionIcon::Italic, QStringLiteral("Italico"),
            [this] { wrapSelection(QStringLiteral("_"), QStringLiteral("_"), QStringLiteral("texto")); });
    addTool(SuggestionIcon::Heading, QStringLiteral("Titulo"),
            [this] { insertEditorText(QStringLiteral("## Titulo da parte\n")); });
    addTool(SuggestionIcon::List, QStringLiteral("Lista"), [this] { insertListLine(); });
    // Must stay the last tool: refreshAttachments disables m_toolbar.last() once the image limit
    // is reached.
    addTool(SuggestionIcon::Image, QStringLiteral("Imagem"), [this] { startOwnedFlow(this, pickImages()); });
    toolbar->addStretch(1);
    column->addLayout(toolbar);

    m_description = new QPlainTextEdit(content);
    m_description->setObjectName(QStringLiteral("descriptionField"));
    m_description->setAccessibleName(QStringLiteral("Sugestao"));
    m_description->setPlaceholderText(
        QStringLiteral("Cole ou digite a sugestao. Imagens podem ser anexadas abaixo."));
    // Tab leaves the field instead of inserting a tab character.
    m_description->setTabChangesFocus(true);
    // The field grows from 7 to 12 text lines, plus the frame and document margins on both sides;
    // longer text scrolls inside it.
    const int line = m_description->fontMetrics().lineSpacing();
    const int chrome = 2 * m_description->frameWidth() + int(2 * m_description->document()->documentMargin());
    m_description->setMinimumHeight(7 * line + chrome);
    m_description->setMaximumHeight(12 * line + chrome);
    // The filter only watches for the first focus-in, after which markup actions use the real
    // cursor.
    m_description->installEventFilter(this);
    column->addWidget(withLabel(QStringLiteral("Sugestao"), m_description, content));

    m_chips = new QWidget(content);
    m_chips->setObjectName(QStringLiteral("attachmentChips"));
    // The attach button is the flow's item 0; refreshAttachments keeps it and rebuilds only the
    // chips after it.
    m_chipFlow = new FlowLayout(8, 8, m_chips);
    m_attach = new QPushButton(suggestionIcon(SuggestionIcon::Image, palette.text, 18),
                               QStringLiteral("Anexar imagem"), m_chips);
    ThemeStyle::setButtonVariant(m_attach, ThemeStyle::ButtonVariant::Outlined);
    connect(m_attach, &QPushButton::clicked, this, [this] { startOwnedFlow(this, pickImages()); });
    m_chipFlow->addWidget(m_attach);
    column->addWidget(m_chips);

    m_errorLabel = plainLabel(QString(), 12, content);
    m_errorLabel->setObjectName(QStringLiteral("editorError"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setStyleSheet(QStringLiteral("color: #B42318;"));
    m_errorLabel->hide();
    column->addWidget(m_errorLabel);
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    ThemeStyle::setButtonVariant(m_cancel, ThemeStyle::ButtonVariant::Text);
    // Neither button is auto-default, so Enter in a field presses neither of them; line edits move
    // focus on Enter instead.
    m_cancel->setAutoDefault(false);
    m_publish = new QPushButton(suggestionIcon(SuggestionIcon::Send, Qt::white, 18),
                                QStringLiteral("Publicar"), this);
    ThemeStyle::setButtonVariant(m_publish, ThemeStyle::ButtonVariant::Filled);
    m_publish->setAutoDefault(false);
    actions->addWidget(m_cancel);
    actions->addWidget(m_publish);
    outer->addLayout(actions);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_publish, &QPushButton::clicked, this, &SuggestionEditorDialog::submit);

    if (previous) {
        m_title->setText(previous->title);
        m_description->setPlainText(previous->description);
        m_email->setText(previous->contactEmail);
        m_whatsapp->setText(previous->contactWhatsapp);
        m_attachments = previous->attachments;
    } else {
        m_email->setText(user.email);
        m_whatsapp->setText(user.whatsapp);
    }
    // Draws chips for any restored attachments and sets whether more images may be attached.
    refreshAttachments();

    // 88% of the window, never wider than 720.
    const QWidget* window = parent ? parent->window() : nullptr;
    const int available = window ? window->width() : 820;
    // A 1000×900 window gives 720×760, a 700×600 one gives 616×560, and no parent window gives
    // 720×760.
    resize(std::min(int(available * 0.88), 720), std::min(window ? window->height() - 40 : 760, 760));
    keepEnterForAction(this);
    m_title->setFocus();
}

// Once set, m_caretKnown stays true, so later focus changes do not affect where markup goes.
bool SuggestionEditorDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_description && event->type() == QEvent::FocusIn)
        m_caretKnown = true;
    return QDialog::eventFilter(watched, event);
}

void SuggestionEditorDialog::keyPressEvent(QKeyEvent* event) {
    // Escape would throw away what was typed; only "Cancelar" leaves without publishing.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Before the description has ever had focus, this returns no selection. After that it returns
// anchor and position, which are equal when nothing is selected.
MarkupSelection SuggestionEditorDialog::selection() const {
    if (!m_caretKnown)
        return std::nullopt;
    const QTextCursor cursor = m_description->textCursor();
    return std::make_pair(cursor.anchor(), cursor.position());
}

// Replaces the whole document inside one edit block, so a single undo reverts the whole markup
// change, and then puts the caret at the edit's offset. It also marks the caret as known, so a
// following action works from where this one left the caret.
void SuggestionEditorDialog::applyEdit(const MarkupEdit& edit) {
    // One undoable step that keeps the field's undo history.
    QTextCursor cursor(m_description->document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(edit.text);
    cursor.endEditBlock();
    cursor.setPosition(edit.caret);
    m_description->setTextCursor(cursor);
    m_caretKnown = true;
}

void SuggestionEditorDialog::wrapSelection(const QString& open, const QString& close,
                                           const QString& placeholder) {
    // The qualified names call the free helpers of the same names, not these members.
    applyEdit(::wrapSelection(m_description->toPlainText(), selection(), open, close, placeholder));
}

void SuggestionEditorDialog::insertEditorText(const QString& text) {
    applyEdit(::insertEditorText(m_description->toPlainText(), selection(), text));
}

void SuggestionEditorDialog::insertListLine() {
    insertEditorText(QStringLiteral("- item da sugestao\n"));
}

// The QPointer tells whether the dialog still exists after the file dialog returns; members are
// touched only if it does. Without a file-dialog plugin, only the attach error is shown.
QCoro::Task<void> SuggestionEditorDialog::pickImages() {
    QPointer<SuggestionEditorDialog> self(this);
    if (!PlatformPlugins::fileDialogs()) {
        setError(kAttachFailed);
        co_return;
    }
    const QList<FileTypeFilter> filters = {
        {QStringLiteral("Imagens"),
         {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("webp"),
          QStringLiteral("gif")}},
    };
    const QStringList paths = co_await awaitOpenFiles(this, QString(), filters);
    // A cancelled pick returns no paths and changes nothing, not even a shown error.
    if (!self || paths.isEmpty())
        co_return;
    // Counted after the wait, so that two picks together never pass the limit.
    auto picked = readSuggestionImages(paths, static_cast<int>(m_attachments.size()));
    if (!picked) {
        setError(picked.error().message);
        co_return;
    }
    // Attachments are added, the error cleared, then one marker line per image is inserted in pick
    // order, each at the caret the previous insertion set.
    m_attachments.append(*picked);
    setError(QString());
    for (const SuggestionAttachmentUpload& image : *picked)
        insertEditorText(imageMarkerLine(image.fileName));
    refreshAttachments();
}

// An index out of range is ignored. Each chip captures its index, and rebuilding every chip after
// a removal keeps those indices matching m_attachments.
void SuggestionEditorDialog::removeAttachment(int index) {
    if (index < 0 || index >= m_attachments.size())
        return;
    // The image's line stays in the description.
    m_attachments.removeAt(index);
    refreshAttachments();
}

// On a failed check the message shows and the dialog stays open with everything typed. On success
// m_request holds the checked request before accept closes the dialog.
void SuggestionEditorDialog::submit() {
    SuggestionDraftInput input;
    input.title = m_title->text();
    input.description = m_description->toPlainText();
    input.email = m_email->text();
    input.whatsapp = m_whatsapp->text();
    if (m_identity) {
        input.accountingDocument = m_identity->document;
        input.accountingName = m_identity->tradeName;
    }
    input.attachments = m_attachments;
    auto checked = checkSuggestionDraft(input);
    if (!checked) {
        setError(checked.error().message);
        return;
    }
    m_request = std::move(*checked);
    accept();
}

void SuggestionEditorDialog::setError(const QString& error) {
    m_error = error;
    m_errorLabel->setText(error);
    m_errorLabel->setVisible(!error.isEmpty());
}

// Chips are removed with deleteLater because this can run from a click on a chip's own remove
// button, which must outlive its signal. Each attachment then gets a chip whose name is elided at
// 180 pixels.
void SuggestionEditorDialog::refreshAttachments() {
    while (m_chipFlow->count() > 1) {
        QLayoutItem* item = m_chipFlow->takeAt(1);
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    for (int i = 0; i < m_attachments.size(); ++i) {
        auto* chip = new QFrame(m_chips);
        chip->setObjectName(QStringLiteral("attachmentChip"));
        ThemeStyle::setThemedStyleSheet(chip, [](const OvrinPradelsoPalette& p) {
            return QStringLiteral(
                       "QFrame#attachmentChip { background: %1; border: 1px solid %2;"
                       " border-radius: 8px; }")
                .arg(p.surfaceMuted.name(), p.border.name());
        });
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(8, 3, 4, 3);
        row->setSpacing(4);
        QLabel* name = plainLabel(QString(), 12, chip);
        name->setObjectName(QStringLiteral("chipName"));
        name->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
        name->setText(name->fontMetrics().elidedText(m_attachments.at(i).fileName, Qt::ElideRight, 180));
        auto* remove = new QToolButton(chip);
        remove->setObjectName(QStringLiteral("chipRemove"));
        remove->setText(QStringLiteral("x"));
        remove->setAutoRaise(true);
        connect(remove, &QToolButton::clicked, this, [this, i] { removeAttachment(i); });
        row->addWidget(name);
        row->addWidget(remove);
        m_chipFlow->addWidget(chip);
    }
    // At 4 attachments both the attach button and the toolbar's image tool are disabled; removing
    // one enables them again.
    const bool full = m_attachments.size() >= kMaxSuggestionImages;
    m_attach->setEnabled(!full);
    m_toolbar.last()->setEnabled(!full);
    m_chips->updateGeometry();
}
