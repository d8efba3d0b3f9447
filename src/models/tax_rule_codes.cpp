/*
 * Maps fiscal regimes and rule types to their server codes and display names through
 * function-local static tables that are built once, on first use. Codes, long names, code lookups
 * and the regime list all read the same table, so the order of its rows is the order callers get.
 * Short names and the Simples test are written out by hand and must be kept in step with the enum.
 */
#include "models/tax_rule_codes.h"

const CodeTable<FiscalRegime>& fiscalRegimeTable() {
    // The rows are sized by kFiscalRegimeCount, which follows the enum's last member; a new regime
    // needs a row here and a case in fiscalRegimeShortName.
    static const CodeTable<FiscalRegime> table{CodeRows<FiscalRegime, kFiscalRegimeCount>({
        {FiscalRegime::SimpleNational, "simple_national", "Simples Nacional"},
        {FiscalRegime::SimpleMei, "simple_mei", "MEI"},
        {FiscalRegime::NormalPresumed, "normal_presumed", "Lucro presumido"},
        {FiscalRegime::NormalReal, "normal_real", "Lucro real"},
        {FiscalRegime::RuralProducer, "rural_producer", "Produtor rural"},
    })};
    return table;
}

const QList<FiscalRegime>& fiscalRegimes() {
    // Copied from the const table once and kept, so callers may hold the returned reference for
    // the life of the program.
    static const QList<FiscalRegime> regimes = fiscalRegimeTable().values();
    return regimes;
}

QString fiscalRegimeCode(FiscalRegime regime) {
    return fiscalRegimeTable().code(regime);
}

std::optional<FiscalRegime> fiscalRegimeFromCode(const QString& code) {
    return fiscalRegimeTable().fromCode(code);
}

QString fiscalRegimeName(FiscalRegime regime) {
    return fiscalRegimeTable().label(regime);
}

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
    // Reached only for a value outside the enum's members, such as a cast integer; it gives an
    // empty text.
    return {};
}

bool isSimpleRegime(FiscalRegime regime) {
    return regime == FiscalRegime::SimpleNational || regime == FiscalRegime::SimpleMei;
}

const CodeTable<TaxRuleType>& taxRuleTypes() {
    static const CodeTable<TaxRuleType> table{CodeRows<TaxRuleType, kTaxRuleTypeCount>({
        {TaxRuleType::Normal, "normal", "Normal"},
        {TaxRuleType::Reform, "reform", "Reforma"},
    })};
    return table;
}

QString taxRuleTypeCode(TaxRuleType type) {
    return taxRuleTypes().code(type);
}

TaxRuleType taxRuleTypeOf(const QString& code) {
    // A code the table does not know, an empty text included, becomes Normal rather than an error.
    return taxRuleTypes().fromCode(code).value_or(TaxRuleType::Normal);
}
