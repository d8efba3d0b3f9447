#pragma once

#include <QString>
#include <pugixml.hpp>

namespace FiscalXml {

// The access key of the document a fiscal XML is, as written there: the "Id" of its NF-e's
// infNFe less the "NFe" before the 44 characters (an NF-e alone or in its nfeProc); without
// that, the chNFe of its authorisation (protNFe/infProt), of its event (evento or retEvento,
// infEvento, alone or in their envelope) or of its summary (resNFe, resEvento). A key the
// document only names (a returned NF-e's refNFe, a text) is not its own. "" when it has none.
// `root` is the document's root element.
QString ownAccessKey(const pugi::xml_node& root);

}  // namespace FiscalXml
