#pragma once

#include <QRegularExpression>
#include <QValidator>

// What a field's input filter does to each new text: optionally upper-case it, remove every
// run of characters that the pattern matches, and keep at most `maxLength` characters from
// the start. Pure, so the rules are tested without a field.
struct InputFilterRule {
    QString removedPattern;  // empty: nothing is removed
    int maxLength = 0;       // 0: no limit
    bool upperCase = false;
    bool caretAtEnd = false;  // after every edit, also when the text was kept as typed

    QString apply(const QString& text) const;

    // CPF/CNPJ: A-Z and 0-9, at most 14.
    static InputFilterRule upperAlphanumeric(int maxLength = 14);
    // UF: A-Z, at most 2.
    static InputFilterRule upperAlpha(int maxLength = 2);
    // Municipal and state registrations: A-Z, 0-9, ".", "-" and "/", at most 20.
    static InputFilterRule upperRegistration(int maxLength = 20);
    static InputFilterRule digits(int maxLength);
    static InputFilterRule maxLengthOnly(int maxLength);
};

// Applies a rule to a line edit: the edited text is replaced by the filtered one and the
// caret goes to its end (after every edit when the rule asks for it, else when the filter
// changed the text). Also runs on texts set by the program.
class InputFilterValidator : public QValidator {
    Q_OBJECT
public:
    explicit InputFilterValidator(InputFilterRule rule, QObject* parent = nullptr);
    State validate(QString& input, int& pos) const override;

private:
    InputFilterRule m_rule;
};
