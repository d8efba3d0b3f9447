#include "screens/legacy_systems_screen/sped/legacy_sped_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/calendar_dates.h"
#include "platform/owned_flow.h"
#include "theme/theme_style.h"
#include "widgets/dialog_await.h"
#include "widgets/dialog_field/dialog_field.h"
#include "widgets/flow_layout.h"
#include "widgets/material_icons.h"
#include "widgets/period_selection/period_dialogs.h"
#include "widgets/section_title.h"

namespace {

void showAsError(QLabel* label, bool small) {
    ThemeStyle::setThemedStyleSheet(label, [small](const OvrinPradelsoPalette& palette) {
        return QStringLiteral("QLabel { color: %1;%2 }")
            .arg(errorTextColour(palette).name(), small ? QStringLiteral(" font-size: 11px;") : QString());
    });
}

struct FieldLook {
    const char* key;
    int width;
    std::optional<InputFilterRule> filter;
};

// Widths and input filters of the sixteen fields, in the order of legacySpedFields().
QList<FieldLook> fieldLooks() {
    return {
        {"name", 300, std::nullopt},
        {"cpf", 150, InputFilterRule::digits(11)},
        {"crc", 150, std::nullopt},
        {"crc_state", 80, InputFilterRule::upperAlpha(2)},
        {"email", 260, std::nullopt},
        {"phone", 150, InputFilterRule::digits(11)},
        {"office_document", 190, InputFilterRule::upperRegistration(18)},
        {"office_name", 300, std::nullopt},
        {"zipcode", 130, InputFilterRule::digits(8)},
        {"street", 330, std::nullopt},
        {"number", 100, std::nullopt},
        {"complement", 200, std::nullopt},
        {"district", 220, std::nullopt},
        {"city", 220, std::nullopt},
        {"state", 80, InputFilterRule::upperAlpha(2)},
        {"city_ibge_code", 130, InputFilterRule::digits(7)},
    };
}

QComboBox* dropdown(const QList<std::pair<QString, QString>>& items, QWidget* parent) {
    auto* box = new QComboBox(parent);
    for (const auto& [value, label] : items)
        box->addItem(label, value);
    return box;
}

QWidget* labelled(const QString& label, QWidget* control, QWidget* parent) {
    auto* frame = new QWidget(parent);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* caption = new QLabel(label, frame);
    caption->setTextFormat(Qt::PlainText);
    control->setParent(frame);
    layout->addWidget(caption);
    layout->addWidget(control);
    return frame;
}

void selectValue(QComboBox* box, const QString& value) {
    const QSignalBlocker blocker(box);
    box->setCurrentIndex(box->findData(value));
}

}  // namespace

LegacySpedDialog::LegacySpedDialog(LegacySpedDialogState* state, QWidget* parent)
    : QDialog(parent), m_state(state) {
    setWindowTitle(QStringLiteral("Gerar SPED Fiscal"));
    setModal(true);

    auto* content = new QWidget;
    content->setFixedWidth(kContentWidth);
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(8);

    auto* companyLine = new QLabel(state ? state->companyLine() : QString(), content);
    companyLine->setTextFormat(Qt::PlainText);
    QFont bold = companyLine->font();
    bold.setBold(true);
    companyLine->setFont(bold);
    body->addWidget(companyLine);

    // Period and files.
    body->addWidget(sectionTitle(QStringLiteral("Periodo e arquivos"), content));
    auto* periodRow = new QWidget(content);
    auto* periodFlow = new FlowLayout(10, 8, periodRow);
    m_start = new QToolButton(periodRow);
    m_end = new QToolButton(periodRow);
    for (QToolButton* button : {m_start, m_end}) {
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setMinimumWidth(150);
        periodFlow->addWidget(button);
    }
    connect(m_start, &QToolButton::clicked, this, [this] { run(pickDate(PeriodEnd::From)); });
    connect(m_end, &QToolButton::clicked, this, [this] { run(pickDate(PeriodEnd::To)); });
    m_profile = dropdown({{"A", "A"}, {"B", "B"}, {"C", "C"}}, periodRow);
    m_purpose = dropdown({{"0", "Original"}, {"1", "Substituto"}}, periodRow);
    m_activity = dropdown({{"0", "Industrial"}, {"1", "Outros"}}, periodRow);
    periodFlow->addWidget(labelled(QStringLiteral("Perfil"), m_profile, periodRow));
    periodFlow->addWidget(labelled(QStringLiteral("Finalidade"), m_purpose, periodRow));
    periodFlow->addWidget(labelled(QStringLiteral("Atividade"), m_activity, periodRow));
    connect(m_profile, &QComboBox::activated, this, [this](int index) {
        if (m_state)
            m_state->setProfile(m_profile->itemData(index).toString());
    });
    connect(m_purpose, &QComboBox::activated, this, [this](int index) {
        if (m_state)
            m_state->setPurpose(m_purpose->itemData(index).toString());
    });
    connect(m_activity, &QComboBox::activated, this, [this](int index) {
        if (m_state)
            m_state->setActivity(m_activity->itemData(index).toString());
    });
    m_nfe = new QToolButton(periodRow);
    m_nfe->setText(QStringLiteral("NF-e"));
    m_nfce = new QToolButton(periodRow);
    m_nfce->setText(QStringLiteral("NFC-e"));
    for (QToolButton* chip : {m_nfe, m_nfce}) {
        chip->setCheckable(true);
        chip->setProperty("segmented", true);
        periodFlow->addWidget(chip);
    }
    connect(m_nfe, &QToolButton::toggled, this, [this](bool on) {
        if (m_state && on != m_state->form().includeNfe)
            m_state->setIncludeNfe(on);
    });
    connect(m_nfce, &QToolButton::toggled, this, [this](bool on) {
        if (m_state && on != m_state->form().includeNfce)
            m_state->setIncludeNfce(on);
    });
    body->addWidget(periodRow);
    m_periodError = new QLabel(content);
    m_periodError->setTextFormat(Qt::PlainText);
    showAsError(m_periodError, true);
    body->addWidget(m_periodError);

    // The accountant's register.
    body->addWidget(sectionTitle(QStringLiteral("Contabilista"), content));
    auto* fieldsBlock = new QWidget(content);
    auto* fieldsFlow = new FlowLayout(10, 8, fieldsBlock);
    const QList<LegacySpedField>& fields = legacySpedFields();
    const QList<FieldLook> looks = fieldLooks();
    for (int i = 0; i < fields.size(); ++i) {
        const QString key = fields[i].key;
        auto* cell = new QWidget(fieldsBlock);
        auto* cellLayout = new QVBoxLayout(cell);
        cellLayout->setContentsMargins(0, 0, 0, 0);
        cellLayout->setSpacing(2);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        auto* field = new DialogField(fields[i].label, looks[i].width, cell);
        if (looks[i].filter)
            field->setFilter(*looks[i].filter);
        row->addWidget(field);
        if (key == QLatin1String("zipcode")) {
            m_search = new QToolButton(cell);
            m_search->setText(QStringLiteral("Buscar"));
            m_search->setIcon(MaterialIcons::icon(MaterialIcon::Search));
            m_search->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            m_searchBusy = new BusyIcon(m_search, this);
            row->addWidget(m_search, 0, Qt::AlignBottom);
            connect(m_search, &QToolButton::clicked, this, [this] {
                if (m_state)
                    run(m_state->lookupZipCode(false));
            });
        }
        cellLayout->addLayout(row);
        auto* error = new QLabel(cell);
        error->setTextFormat(Qt::PlainText);
        showAsError(error, true);
        error->setVisible(false);
        cellLayout->addWidget(error);
        fieldsFlow->addWidget(cell);
        m_fields.insert(key, field);
        m_fieldErrors.insert(key, error);
        if (state)
            field->edit()->setText(state->form().text(key));
        connect(field->edit(), &QLineEdit::textEdited, this, [this, key, field] {
            if (m_state)
                m_state->setText(key, field->edit()->text());
        });
    }
    body->addWidget(fieldsBlock);

    auto* note =
        new QLabel(QStringLiteral("O arquivo gerado contem somente saidas encontradas nos XMLs. Nesta fase a "
                                  "geracao e para Simples Nacional/MEI."),
                   content);
    note->setWordWrap(true);
    body->addWidget(note);
    m_formError = new QLabel(content);
    m_formError->setTextFormat(Qt::PlainText);
    m_formError->setWordWrap(true);
    showAsError(m_formError, false);
    body->addWidget(m_formError);
    body->addStretch(1);

    auto* scroller = new QScrollArea(this);
    scroller->setWidget(content);
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setMinimumWidth(kContentWidth + 20);
    scroller->setMinimumHeight(360);
    scroller->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);

    m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    ThemeStyle::setButtonVariant(m_cancel, ThemeStyle::ButtonVariant::Text);
    m_submit = new QPushButton(MaterialIcons::icon(MaterialIcon::Save), QStringLiteral("Gerar"), this);
    ThemeStyle::setButtonVariant(m_submit, ThemeStyle::ButtonVariant::Filled);
    for (QPushButton* button : {m_cancel, m_submit})
        button->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &LegacySpedDialog::reject);
    connect(m_submit, &QPushButton::clicked, this, [this] {
        if (m_state)
            m_state->submit();
    });
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    actions->addWidget(m_cancel);
    actions->addWidget(m_submit);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroller, 1);
    layout->addLayout(actions);

    // Tall enough for the whole form on a common screen; the form scrolls on smaller ones.
    resize(kContentWidth + 48, 700);

    if (state) {
        connect(state, &LegacySpedDialogState::changed, this, &LegacySpedDialog::refresh);
        connect(state, &LegacySpedDialogState::closeRequested, this,
                [this] { done(m_state && m_state->answer() ? QDialog::Accepted : QDialog::Rejected); });
    }
    refresh();
}

void LegacySpedDialog::run(QCoro::Task<void> flow) {
    // Lookups belong to the state, pickers to this dialog; both drop their end when gone.
    startOwnedFlow(this, std::move(flow));
}

void LegacySpedDialog::reject() {
    if (m_state && m_state->isOpen())
        m_state->cancel();
    else
        QDialog::reject();
}

QCoro::Task<void> LegacySpedDialog::pickDate(PeriodEnd end) {
    if (!m_state || m_picker)
        co_return;
    const bool isStart = end == PeriodEnd::From;
    QPointer<LegacySpedDialog> self(this);
    const QDate current = m_state->form().period.day(end);
    auto* picker = new DatePickerDialog(LegacySpedDialogState::pickerInitialDate(current),
                                        LegacySpedDialogState::firstPickableDate(),
                                        LegacySpedDialogState::lastPickableDate(), this);
    picker->setWindowTitle(isStart ? QStringLiteral("Inicio do periodo") : QStringLiteral("Fim do periodo"));
    m_picker = picker;
    const DialogAnswer<QDate> answer = co_await runDialog<QDate>(picker, &DatePickerDialog::selectedDate);
    if (!self || !m_state)
        co_return;
    if (answer.code == QDialog::Accepted && answer.value)
        m_state->pickDate(end, *answer.value);
}

void LegacySpedDialog::refresh() {
    if (!m_state)
        return;
    const LegacySpedDialogState& state = *m_state;
    const LegacySpedForm& form = state.form();
    m_start->setText(QStringLiteral("Inicio\n") + displayDate(form.period.from));
    m_end->setText(QStringLiteral("Fim\n") + displayDate(form.period.to));
    selectValue(m_profile, form.profile);
    selectValue(m_purpose, form.purpose);
    selectValue(m_activity, form.activity);
    {
        const QSignalBlocker nfe(m_nfe);
        const QSignalBlocker nfce(m_nfce);
        m_nfe->setChecked(form.includeNfe);
        m_nfce->setChecked(form.includeNfce);
    }
    const QString periodError = state.periodRowError();
    m_periodError->setText(periodError);
    m_periodError->setVisible(!periodError.isEmpty());
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it) {
        QLineEdit* edit = it.value()->edit();
        const QString text = form.text(it.key());
        if (edit->text() != text)
            edit->setText(text);
        QLabel* error = m_fieldErrors.value(it.key());
        const QString message = state.error(it.key());
        error->setText(message);
        error->setVisible(!message.isEmpty());
    }
    m_search->setEnabled(!state.lookingUpZipCode());
    m_searchBusy->setBusy(state.lookingUpZipCode());
    m_formError->setText(state.formError());
    m_formError->setVisible(!state.formError().isEmpty());
}
