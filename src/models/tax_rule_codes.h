#pragma once

#include <QList>
#include <QString>
#include <cstddef>
#include <optional>

#include "models/code_table.h"

// The codes of a tax rule that the tax review decides by, as the server and a rule's JSON
// carry them; each is written and read only here.

// The company's tax regime a rule applies to.
enum class FiscalRegime { SimpleNational, SimpleMei, NormalPresumed, NormalReal, RuralProducer };
// One past the last member above.
inline constexpr std::size_t kFiscalRegimeCount = static_cast<std::size_t>(FiscalRegime::RuralProducer) + 1;

// Each code with the rule dialog's name, in the order that dialog offers them.
const CodeTable<FiscalRegime>& fiscalRegimeTable();
// In the order the rule dialog offers them.
const QList<FiscalRegime>& fiscalRegimes();
// "simple_national", "simple_mei", "normal_presumed", "normal_real", "rural_producer".
QString fiscalRegimeCode(FiscalRegime regime);
// None for a text that is no regime's code (exact).
std::optional<FiscalRegime> fiscalRegimeFromCode(const QString& code);
// The rule dialog's names: "Simples Nacional", "MEI", "Lucro presumido"...
QString fiscalRegimeName(FiscalRegime regime);
// The rules manager's short names: "Simples", "MEI", "Lucro pres."...
QString fiscalRegimeShortName(FiscalRegime regime);
// The regimes whose ICMS goes by CSOSN: the Simples Nacional and the MEI.
bool isSimpleRegime(FiscalRegime regime);

// A rule for both the current taxes and the reform's, or for the reform's alone.
enum class TaxRuleType { Normal, Reform };
// One past the last member above.
inline constexpr std::size_t kTaxRuleTypeCount = static_cast<std::size_t>(TaxRuleType::Reform) + 1;

// "normal", "reform".
const CodeTable<TaxRuleType>& taxRuleTypes();

// "normal", "reform".
QString taxRuleTypeCode(TaxRuleType type);
// "reform" (exact) is a reform rule; any other code a normal one.
TaxRuleType taxRuleTypeOf(const QString& code);
