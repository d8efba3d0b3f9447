/*
 * Maps the five fiscal regimes and the two tax rule types to the text codes they are stored and
 * sent as, and gives the long and short names shown for each regime. fiscalRegimeFromCode works by
 * running through fiscalRegimes and comparing fiscalRegimeCode for each one. A regime therefore
 * converts back from its code only when it is in that list and has a case in the code switch.
 */
#include "screens/tax_review_screen/rules/tax_rule_codes.h"

// Built once on first call. Its order is the order fiscalRegimeFromCode tries the codes in.
const QList<FiscalRegime>& fiscalRegimes() {
    static const QList<FiscalRegime> regimes{FiscalRegime::SimpleNational, FiscalRegime::SimpleMei,
                                             FiscalRegime::NormalPresumed, FiscalRegime::NormalReal,
                                             FiscalRegime::RuralProducer};
    return regimes;
}

QString fiscalRegimeCode(FiscalRegime regime) {
    switch (regime) {
        case FiscalRegime::SimpleNational:
            return QStringLiteral("simple_national");
        case FiscalRegime::SimpleMei:
            return QStringLiteral("simple_mei");
        case FiscalRegime::NormalPresumed:
            return QStringLiteral("normal_presumed");
        case FiscalRegime::NormalReal:
            return QStringLiteral("normal_real");
        case FiscalRegime::RuralProducer:
            return QStringLiteral("rural_producer");
    }
    // Reached only for a value outside the five cases, which gets an empty code.
    return {};
}

// The comparison is exact and case-sensitive. An empty or unknown code, such as "Simple_National",
// gives nullopt, and callers keep their current regime in that case.
std::optional<FiscalRegime> fiscalRegimeFromCode(const QString& code) {
    for (const FiscalRegime regime : fiscalRegimes()) {
        if (fiscalRegimeCode(regime) == code)
            return regime;
    }
    return std::nullopt;
}

QString fiscalRegimeName(FiscalRegime regime) {
    switch (regime) {
        case FiscalRegime::SimpleNational:
            return QStringLiteral("Simples Nacional");
        case FiscalRegime::SimpleMei:
            return QStringLiteral("MEI");
        case FiscalRegime::NormalPresumed:
            return QStringLiteral("Lucro presumido");
        case FiscalRegime::NormalReal:
            return QStringLiteral("Lucro real");
        case FiscalRegime::RuralProducer:
            return QStringLiteral("Produtor rural");
    }
    return {};
}

// Abbreviated names for narrow places, next to the full names in fiscalRegimeName.
QString fiscalRegimeShortName(FiscalRegime regime) {
    switch (regime) {
        case FiscalRegime::SimpleNational:
            return QStringLiteral("Simples");
        case FiscalRegime::SimpleMei:
            return QStringLiteral("MEI");
        case FiscalRegime::NormalPresumed:
            return QStringLiteral("Lucro pres.");
        case FiscalRegime::NormalReal:
            return QStringLiteral("Lucro real");
        case FiscalRegime::RuralProducer:
            return QStringLiteral("Prod. rural");
    }
    return {};
}

// The two Simples regimes are the ones for which the rule dialog state picks the "csosn" ICMS
// mode.
bool isSimpleRegime(FiscalRegime regime) {
    return regime == FiscalRegime::SimpleNational || regime == FiscalRegime::SimpleMei;
}

QString taxRuleTypeCode(TaxRuleType type) {
    return type == TaxRuleType::Reform ? QStringLiteral("reform") : QStringLiteral("normal");
}

// Any code other than "reform" gives Normal, including an empty or misspelled one.
TaxRuleType taxRuleTypeOf(const QString& code) {
    return code == taxRuleTypeCode(TaxRuleType::Reform) ? TaxRuleType::Reform : TaxRuleType::Normal;
}
