#pragma once

#include <QByteArray>
#include <QString>

namespace FiscalXml {

// The text of an XML file, for reading and display. Strict UTF-8 when the bytes are valid
// UTF-8, else Latin-1 (one character per byte), so accented letters of a Latin-1 file never
// become U+FFFD. A byte-order mark is removed only at position 0; a later U+FEFF belongs to
// the content and stays. Never fails. Callers never write the result back over the bytes
// they received: a signed XML is kept as its original bytes.
QString decodeXmlBytes(const QByteArray& bytes);

// The same rule, giving UTF-8 bytes ready for the parser: valid UTF-8 is kept as it is
// (less a leading byte-order mark), anything else is re-encoded from Latin-1.
QByteArray xmlBytesAsUtf8(const QByteArray& bytes);

}  // namespace FiscalXml
