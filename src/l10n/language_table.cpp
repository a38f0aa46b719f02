/*
 * Holds the facts about each text key that do not depend on a language, and turns patterns into
 * finished text. A key name leads through textIdForKey to a TextId, which indexes the records here
 * just as it indexes a language's table. For a message, selectForm picks the plural form and
 * composeText fills its placeholders; placeholdersOf finds names by the same brace rules.
 */
#include "l10n/language_table.h"

#include <QHash>

namespace korvel {

namespace {

// Expands the same key list in the same order as TextId, so a record's position equals its id's
// value. Both lookups below depend on that.
constexpr TextKeyInfo keyInfos[] = {
#define KORVEL_FIXED_INFO(name) TextKeyInfo{u"" #name, false, {}, {}},
#define KORVEL_MESSAGE_INFO(name, plural, parameters) TextKeyInfo{u"" #name, true, u"" parameters, u"" plural},
    KORVEL_TEXT_KEYS(KORVEL_FIXED_INFO, KORVEL_MESSAGE_INFO)
#undef KORVEL_FIXED_INFO
#undef KORVEL_MESSAGE_INFO
};
static_assert(std::size(keyInfos) == textKeyCount);

QStringView view(std::u16string_view text)
{
    return QStringView(text.data(), qsizetype(text.size()));
}

} // namespace

const TextKeyInfo &textKeyInfo(TextId id)
{
    return keyInfos[indexOf(id)];
}

std::optional<TextId> textIdForKey(QStringView key)
{
    static const QHash<QString, TextId> ids = [] {
        QHash<QString, TextId> byName;
        byName.reserve(qsizetype(textKeyCount));
        for (std::size_t i = 0; i < textKeyCount; ++i)
            byName.insert(view(keyInfos[i].name).toString(), TextId(i));
        return byName;
    }();
    const auto it = ids.constFind(key.toString());
    if (it == ids.constEnd())
        return std::nullopt;
    return *it;
}

std::u16string_view selectForm(const TextForms &forms, std::optional<qint64> count)
{
    // An empty form counts as absent: for 0 with no zero form the result is other, even when a one
    // form exists.
    if (count && *count == 0 && !forms.zero.empty())
        return forms.zero;
    if (count && *count == 1 && !forms.one.empty())
        return forms.one;
    return forms.other;
}

QString composeText(std::u16string_view pattern, std::span<const MessageArgument> arguments)
{
    QString result;
    result.reserve(qsizetype(pattern.size()) + 32);
    std::size_t position = 0;
    while (position < pattern.size()) {
        const std::size_t open = pattern.find(u'{', position);
        if (open == std::u16string_view::npos)
            break;
        // The name runs to the next closing brace, so "{a{b}" holds the single name "a{b".
        const std::size_t close = pattern.find(u'}', open + 1);
        if (close == std::u16string_view::npos)
            break;
        const std::u16string_view name = pattern.substr(open + 1, close - open - 1);
        const MessageArgument *match = nullptr;
        for (const MessageArgument &argument : arguments) {
            if (argument.name == name) {
                match = &argument;
                break;
            }
        }
        result += view(pattern.substr(position, open - position));
        if (match)
            result += match->value;
        else
            result += view(pattern.substr(open, close - open + 1));
        // The scan goes on in the pattern, not in the result. For "Hi {x}!" with x = "{y}", open
        // is 3 and close is 5, so it resumes at 6 and gives "Hi {y}!".
        position = close + 1;
    }
    // Copies what follows the last placeholder, including an unclosed brace. When position equals
    // the size, substr returns an empty view.
    result += view(pattern.substr(position));
    return result;
}

QStringList placeholdersOf(std::u16string_view pattern)
{
    QStringList names;
    std::size_t position = 0;
    while (true) {
        const std::size_t open = pattern.find(u'{', position);
        if (open == std::u16string_view::npos)
            break;
        const std::size_t close = pattern.find(u'}', open + 1);
        if (close == std::u16string_view::npos)
            break;
        names.append(view(pattern.substr(open + 1, close - open - 1)).toString());
        position = close + 1;
    }
    return names;
}

} // namespace korvel
