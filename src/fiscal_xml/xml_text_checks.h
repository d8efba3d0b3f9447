#pragma once

#include <QString>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// The checks of XML text that the document's reading and the outline's plain reading share,
// before or instead of the parser. Inside the fiscal_xml folder only.
namespace FiscalXml {

// A fault found in the text: where (a byte offset) and what, in Portuguese.
struct ReadingError {
    std::size_t offset;
    QString message;
};

// The deepest nesting read: the records' walks are recursive, so a nesting no fiscal document
// has is refused rather than run out of stack.
constexpr int maximumDepth = 256;

inline bool isXmlBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Every character must be one of XML's, and the bytes must be UTF-8. Plain ASCII is passed
// over 64 bytes at a time.
std::optional<ReadingError> checkCharacters(std::string_view text);

// Checks the reference that starts with the "&" at `at`: one of the five predefined
// entities, or a character reference to a character of XML's set.
std::optional<ReadingError> checkReference(std::string_view text, std::size_t at);

// The positions of the bytes that steer the markup checks ("<", ">", "&", "]", quotes and
// "=", and "?", which is cheaper to take along than to leave out), found 64 bytes at a time
// as a bit mask: tags and texts between them are a few bytes long, and everything else in
// them is skipped without a look.
class MarkupBytes {
public:
    explicit MarkupBytes(std::string_view text) : m_text(text) {}

    // The first such position at or after `from`; the text's size if none.
    std::size_t next(std::size_t from) {
        while (from < m_text.size()) {
            const std::size_t block = from & ~std::size_t(63);
            if (block != m_block) {
                m_block = block;
                m_mask = maskAt(block);
            }
            const std::uint64_t ahead = m_mask >> (from - block);
            if (ahead)
                return from + static_cast<std::size_t>(std::countr_zero(ahead));
            from = block + 64;
        }
        return m_text.size();
    }

private:
    std::uint64_t maskAt(std::size_t block) const;

    std::string_view m_text;
    std::size_t m_block = std::size_t(-1);
    std::uint64_t m_mask = 0;
};

}  // namespace FiscalXml
