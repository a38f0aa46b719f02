#pragma once

#include "l10n/text_keys.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace korvel {

enum class TextId : std::uint16_t {
#define KORVEL_TEXT_ID(name, ...) name,
    KORVEL_TEXT_KEYS(KORVEL_TEXT_ID, KORVEL_TEXT_ID)
#undef KORVEL_TEXT_ID
};

inline constexpr std::size_t textKeyCount = 0
#define KORVEL_TEXT_COUNT(name, ...) +1
    KORVEL_TEXT_KEYS(KORVEL_TEXT_COUNT, KORVEL_TEXT_COUNT)
#undef KORVEL_TEXT_COUNT
    ;

constexpr std::size_t indexOf(TextId id)
{
    return static_cast<std::size_t>(id);
}

// What the catalogue knows about a key, the same in every language.
struct TextKeyInfo {
    std::u16string_view name;
    bool isMessage = false;
    // Placeholder names separated by single spaces, in parameter order.
    std::u16string_view parameters;
    // The parameter whose count picks the plural form; empty when there is none.
    std::u16string_view pluralParameter;
};

const TextKeyInfo &textKeyInfo(TextId id);
std::optional<TextId> textIdForKey(QStringView key);

// The forms of one text in one language. A fixed text and a message without
// plural have only `other`; a plural message may add a zero and a one form.
struct TextForms {
    std::u16string_view zero;
    std::u16string_view one;
    std::u16string_view other;
};

struct TextEntry {
    constexpr TextEntry(TextId id, std::u16string_view text)
        : id(id)
        , forms{{}, {}, text}
    {
    }
    constexpr TextEntry(TextId id, TextForms forms)
        : id(id)
        , forms(forms)
    {
    }
    TextId id;
    TextForms forms;
};

struct LanguageTable {
    std::array<TextForms, textKeyCount> forms{};
    const TextForms &operator[](TextId id) const { return forms[indexOf(id)]; }
};

template <std::size_t N>
constexpr LanguageTable makeLanguageTable(const TextEntry (&entries)[N])
{
    LanguageTable table;
    for (const TextEntry &entry : entries)
        table.forms[indexOf(entry.id)] = entry.forms;
    return table;
}

// True when every key has exactly one entry with a non-empty other form; the
// language files assert it at compile time.
template <std::size_t N>
constexpr bool coversEveryKeyOnce(const TextEntry (&entries)[N])
{
    std::array<int, textKeyCount> seen{};
    for (const TextEntry &entry : entries) {
        if (entry.forms.other.empty())
            return false;
        ++seen[indexOf(entry.id)];
    }
    for (int count : seen) {
        if (count != 1)
            return false;
    }
    return true;
}

// The form for `count`: zero for 0 when the text has one, one for exactly 1
// when the text has one, else other. Without a count: other.
std::u16string_view selectForm(const TextForms &forms, std::optional<qint64> count);

struct MessageArgument {
    std::u16string_view name;
    QString value;
};

// Replaces every {name} of `pattern` that names an argument by its value, in
// one pass: a value that itself contains braces is inserted as it is. Other
// text, including unknown placeholders, is kept unchanged.
QString composeText(std::u16string_view pattern, std::span<const MessageArgument> arguments);

// The placeholder names of `pattern`, in order of appearance.
QStringList placeholdersOf(std::u16string_view pattern);

} // namespace korvel
