#pragma once

#include <memory>

#include <QByteArray>
#include <QString>
#include <pugixml.hpp>

#include "platform/app_error.h"

namespace FiscalXml {

// One parsed XML document. Owns the parsed tree and the buffer it was parsed in place
// from; every element handle taken from it (and every record holding one) stays valid as
// long as a copy of this document lives. Copies share the same immutable tree.
//
// Parsing refuses, besides what the parser itself refuses, what XML 1.0 forbids and the
// parser lets through: no root element or more than one, non-blank text beside the root,
// a repeated attribute, an "&" that opens no predefined entity or character reference, and
// a character outside XML's set, written raw or as a reference. No DTD and no outside
// entity is ever loaded. A failure is an AppError of kind Parse whose message is the
// reading error, in Portuguese, with its line and column.
class FiscalXmlDocument {
public:
    static Result<FiscalXmlDocument> parse(const QString& text);
    // Bytes are read by the rule of decodeXmlBytes (strict UTF-8, else Latin-1).
    static Result<FiscalXmlDocument> parseBytes(const QByteArray& bytes);
    // The same, parsing in the bytes' own space when nothing else holds them.
    static Result<FiscalXmlDocument> parseOwnBytes(QByteArray bytes);

    // The same checks with other parser options (the display re-indenting drops the
    // blank text between elements).
    static Result<FiscalXmlDocument> parseUtf8(QByteArray utf8, unsigned int options);

    // The parser options of the reading: default, comments kept, blank text kept.
    static constexpr unsigned int readingOptions =
        pugi::parse_default | pugi::parse_comments | pugi::parse_ws_pcdata;

    pugi::xml_node root() const;
    const pugi::xml_document& document() const;

private:
    struct Tree;
    explicit FiscalXmlDocument(std::shared_ptr<const Tree> tree) : m_tree(std::move(tree)) {}
    static Result<FiscalXmlDocument> parseCheckedUtf8(QByteArray utf8, unsigned int options);

    std::shared_ptr<const Tree> m_tree;
};

}  // namespace FiscalXml
