#include "fiscal_xml/fiscal_xml_document.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "fiscal_xml/xml_bytes.h"
#include "fiscal_xml/xml_text_checks.h"

namespace FiscalXml {

struct FiscalXmlDocument::Tree {
    QByteArray buffer;  // parsed in place: the tree's texts point into it
    pugi::xml_document document;
};

namespace {

// The name that ends before the "=" at `at` of a tag (blanks between them skipped).
std::string_view nameBefore(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end > 0 && isXmlBlank(text[end - 1]))
        --end;
    std::size_t begin = end;
    while (begin > 0 && !isXmlBlank(text[begin - 1]) && text[begin - 1] != '"' && text[begin - 1] != '\'' &&
           text[begin - 1] != '<')
        --begin;
    return text.substr(begin, end - begin);
}

// Follows the nesting past an element tag: false when it opens a second root or goes
// deeper than the records' walks can (they are recursive: a nesting no fiscal document has
// is refused rather than run out of stack).
inline bool followNesting(bool closing, bool empty, int& depth, int& roots) {
    if (closing) {
        --depth;
        return true;
    }
    if (depth == 0 && ++roots > 1)
        return false;
    return empty || ++depth <= maximumDepth;
}

// What followNesting refused, for the tag at `start`.
ReadingError nestingError(std::size_t start, int roots) {
    if (roots > 1)
        return ReadingError{start, QStringLiteral("O XML tem mais de um elemento raiz")};
    return ReadingError{start, QStringLiteral("XML aninhado em mais de %1 niveis").arg(maximumDepth)};
}

// Checks the element tag at `i` (a "<" not opening a comment, CDATA, DOCTYPE or processing
// instruction): references in attribute values, roots and depth. Returns where the text goes
// on; `error` is set on a fault.
std::size_t checkTag(std::string_view text, MarkupBytes& markup, std::size_t i, int& depth, int& roots,
                     std::vector<std::string_view>& attributeNames,
                     std::optional<ReadingError>& repeatedAttribute, std::optional<ReadingError>& error) {
    const auto fail = [&](ReadingError found) {
        error = std::move(found);
        return text.size();
    };
    const std::string_view rest = text.substr(i);
    // An element tag: attribute values are checked for references.
    const bool closing = rest.size() > 1 && rest[1] == '/';
    const std::size_t start = i;
    char quote = 0;
    attributeNames.clear();
    // Only the steering bytes matter here, every other byte of the tag is passed over.
    std::size_t k = markup.next(i + 1);
    for (; k < text.size(); k = markup.next(k + 1)) {
        const char d = text[k];
        if (quote) {
            if (d == quote)
                quote = 0;
            else if (d == '<')
                return fail(ReadingError{k, QStringLiteral("\"<\" em valor de atributo")});
            else if (d == '&') {
                if (auto found = checkReference(text, k))
                    return fail(*found);
            }
        } else if (d == '"' || d == '\'') {
            quote = d;
        } else if (d == '=') {
            attributeNames.push_back(nameBefore(text, k));
        } else if (d == '>') {
            break;
        }
    }
    // Reported only once the parser has read the document whole (see parseUtf8), at
    // the element's name, as the parser places the element.
    if (!repeatedAttribute && attributeNames.size() > 1) {
        for (std::size_t a = 0; a < attributeNames.size() && !repeatedAttribute; ++a) {
            for (std::size_t b = a + 1; b < attributeNames.size(); ++b) {
                if (attributeNames[a] == attributeNames[b]) {
                    repeatedAttribute = ReadingError{
                        start + 1, QStringLiteral("Atributo repetido \"%1\"")
                                       .arg(QString::fromUtf8(attributeNames[a].data(),
                                                              qsizetype(attributeNames[a].size())))};
                    break;
                }
            }
        }
    }
    const bool empty = k < text.size() && text[k - 1] == '/';
    if (!followNesting(closing, empty, depth, roots))
        return fail(nestingError(start, roots));
    return k + 1;
}

// A light pass over the markup, before the parser decodes the text in place: references,
// the single root and text outside it. Comments, CDATA sections, processing instructions
// and the DOCTYPE are skipped; malformed markup is left for the parser to report.
std::optional<ReadingError> checkMarkup(std::string_view text,
                                        std::optional<ReadingError>& repeatedAttribute) {
    std::vector<std::string_view> attributeNames;
    std::optional<ReadingError> error;
    MarkupBytes markup(text);
    int depth = 0;
    int roots = 0;
    // A byte-order mark may open the document (the parser skips it too).
    std::size_t i = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    const std::size_t documentStart = i;
    const auto skipPast = [&](std::size_t from, std::string_view terminator) {
        const std::size_t found = text.find(terminator, from);
        return found == std::string_view::npos ? text.size() : found + terminator.size();
    };
    while (i < text.size()) {
        const char c = text[i];
        if (c == '&') {
            if (auto error = checkReference(text, i))
                return error;
            ++i;
            continue;
        }
        if (c != '<') {
            if (depth > 0 && c != ']') {
                // Text inside the root: only "&", "<" and "]" need a look.
                i = markup.next(i + 1);
                continue;
            }
            if (depth == 0 && !isXmlBlank(c))
                return ReadingError{i, QStringLiteral("Texto fora do elemento raiz")};
            if (c == ']' && text.substr(i).starts_with("]]>"))
                return ReadingError{i, QStringLiteral("\"]]>\" fora de uma secao CDATA")};
            ++i;
            continue;
        }
        const char second = i + 1 < text.size() ? text[i + 1] : '\0';
        if (second != '!' && second != '?') {
            // Most tags hold no attribute: nothing but the nesting to follow up to their ">".
            const std::size_t end = markup.next(i + 1);
            if (end < text.size() && text[end] == '>') {
                if (!followNesting(second == '/', text[end - 1] == '/', depth, roots))
                    return nestingError(i, roots);
                // Text inside the root: only "&", "<" and "]" need a look.
                i = depth > 0 ? markup.next(end + 1) : end + 1;
                continue;
            }
            i = checkTag(text, markup, i, depth, roots, attributeNames, repeatedAttribute, error);
            if (error)
                return error;
            continue;
        }
        const std::string_view rest = text.substr(i);
        if (rest.starts_with("<!--")) {
            const std::size_t end = text.find("-->", i + 4);
            if (end != std::string_view::npos) {
                const std::string_view body = text.substr(i + 4, end - i - 4);
                if (body.find("--") != std::string_view::npos || body.ends_with('-'))
                    return ReadingError{i, QStringLiteral("\"--\" dentro de um comentario")};
            }
            i = skipPast(i + 4, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            if (depth == 0)
                return ReadingError{i, QStringLiteral("Texto fora do elemento raiz")};
            i = skipPast(i + 9, "]]>");
        } else if (rest.starts_with("<?")) {
            // The XML declaration may only open the document.
            const bool declaration =
                rest.starts_with("<?xml") && (rest.size() == 5 || isXmlBlank(rest[5]) || rest[5] == '?');
            if (declaration && i != documentStart)
                return ReadingError{i, QStringLiteral("Declaracao XML fora do inicio do documento")};
            i = skipPast(i + 2, "?>");
        } else if (rest.starts_with("<!")) {
            // DOCTYPE (its internal subset may hold brackets and quoted texts); never loaded.
            int brackets = 0;
            char quote = 0;
            std::size_t k = i + 2;
            for (; k < text.size(); ++k) {
                const char d = text[k];
                if (quote) {
                    if (d == quote)
                        quote = 0;
                } else if (d == '"' || d == '\'') {
                    quote = d;
                } else if (d == '[') {
                    ++brackets;
                } else if (d == ']') {
                    --brackets;
                } else if (d == '>' && brackets <= 0) {
                    break;
                }
            }
            i = k + 1;
        } else {
            i = checkTag(text, markup, i, depth, roots, attributeNames, repeatedAttribute, error);
            if (error)
                return error;
        }
    }
    if (roots == 0)
        return ReadingError{text.size(), QStringLiteral("O XML nao tem elemento raiz")};
    return std::nullopt;
}

QString parserStatusText(pugi::xml_parse_status status) {
    switch (status) {
        case pugi::status_ok:
            return {};
        case pugi::status_file_not_found:
        case pugi::status_io_error:
            return QStringLiteral("Nao foi possivel ler o XML");
        case pugi::status_out_of_memory:
            return QStringLiteral("Memoria insuficiente para ler o XML");
        case pugi::status_internal_error:
            return QStringLiteral("Erro interno do leitor de XML");
        case pugi::status_unrecognized_tag:
            return QStringLiteral("Marcacao nao reconhecida");
        case pugi::status_bad_pi:
            return QStringLiteral("Declaracao ou instrucao de processamento malformada");
        case pugi::status_bad_comment:
            return QStringLiteral("Comentario malformado");
        case pugi::status_bad_cdata:
            return QStringLiteral("Secao CDATA malformada");
        case pugi::status_bad_doctype:
            return QStringLiteral("DOCTYPE malformado");
        case pugi::status_bad_pcdata:
            return QStringLiteral("Texto malformado");
        case pugi::status_bad_start_element:
            return QStringLiteral("Tag de abertura malformada");
        case pugi::status_bad_attribute:
            return QStringLiteral("Atributo malformado");
        case pugi::status_bad_end_element:
            return QStringLiteral("Tag de fechamento malformada");
        case pugi::status_end_element_mismatch:
            return QStringLiteral("Tag de fechamento nao corresponde a tag aberta");
        case pugi::status_append_invalid_root:
            return QStringLiteral("Elemento raiz invalido");
        case pugi::status_no_document_element:
            return QStringLiteral("O XML nao tem elemento raiz");
    }
    return QStringLiteral("XML malformado");
}

AppError readingFailure(std::string_view text, const ReadingError& error) {
    const std::size_t offset = std::min(error.offset, text.size());
    int line = 1;
    int column = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n') {
            ++line;
            column = 1;
        } else if ((byte & 0xC0) != 0x80) {
            ++column;
        }
    }
    return AppError::parse(
        QStringLiteral("XML invalido: %1 (linha %2, coluna %3).").arg(error.message).arg(line).arg(column));
}

}  // namespace

Result<FiscalXmlDocument> FiscalXmlDocument::parse(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            const QByteArray before = text.left(i).toUtf8();
            return fail(
                readingFailure(std::string_view(before.constData(), before.size()),
                               {static_cast<std::size_t>(before.size()),
                                QStringLiteral("Caractere nao permitido em XML (surrogate isolado)")}));
        }
    }
    return parseUtf8(text.toUtf8(), readingOptions);
}

Result<FiscalXmlDocument> FiscalXmlDocument::parseBytes(const QByteArray& bytes) {
    return parseOwnBytes(bytes);
}

Result<FiscalXmlDocument> FiscalXmlDocument::parseOwnBytes(QByteArray bytes) {
    // Bytes that pass the character check are UTF-8, so they are the parser's as they are
    // (less a leading mark); any others take the general path, Latin-1 included.
    const std::size_t mark = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    if (checkCharacters(
            std::string_view(bytes.constData() + mark, static_cast<std::size_t>(bytes.size()) - mark))) {
        QByteArray utf8 = xmlBytesAsUtf8(bytes);
        bytes = QByteArray();  // when they are the same bytes, the parser is left their only holder
        return parseUtf8(std::move(utf8), readingOptions);
    }
    if (mark)
        bytes.remove(0, static_cast<qsizetype>(mark));
    return parseCheckedUtf8(std::move(bytes), readingOptions);
}

Result<FiscalXmlDocument> FiscalXmlDocument::parseUtf8(QByteArray utf8, unsigned int options) {
    const std::string_view text(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    if (auto error = checkCharacters(text))
        return fail(readingFailure(text, *error));
    return parseCheckedUtf8(std::move(utf8), options);
}

Result<FiscalXmlDocument> FiscalXmlDocument::parseCheckedUtf8(QByteArray utf8, unsigned int options) {
    const std::string_view text(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    std::optional<ReadingError> repeatedAttribute;
    if (auto error = checkMarkup(text, repeatedAttribute))
        return fail(readingFailure(text, *error));

    auto tree = std::make_shared<Tree>();
    tree->buffer = std::move(utf8);
    char* data = tree->buffer.data();  // detaches from a caller's bytes: theirs stay unchanged
    const pugi::xml_parse_result result = tree->document.load_buffer_inplace(
        data, static_cast<std::size_t>(tree->buffer.size()), options, pugi::encoding_utf8);
    // Positions stay where they were: in-place decoding only shortens texts within their
    // own span (line counts past a decoded text can be off by its line breaks).
    const std::string_view parsedText(data, static_cast<std::size_t>(tree->buffer.size()));
    if (!result)
        return fail(
            readingFailure(parsedText, {static_cast<std::size_t>(std::max<std::ptrdiff_t>(result.offset, 0)),
                                        parserStatusText(result.status)}));
    const pugi::xml_node root = tree->document.document_element();
    if (!root)
        return fail(readingFailure(parsedText,
                                   {parsedText.size(), parserStatusText(pugi::status_no_document_element)}));
    if (repeatedAttribute)
        return fail(readingFailure(parsedText, *repeatedAttribute));
    return FiscalXmlDocument(std::move(tree));
}

pugi::xml_node FiscalXmlDocument::root() const {
    return m_tree->document.document_element();
}

const pugi::xml_document& FiscalXmlDocument::document() const {
    return m_tree->document;
}

}  // namespace FiscalXml
