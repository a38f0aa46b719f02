/*
 * Keeps the icon choice while a list is edited. begin() resets the state from the list's icon;
 * after that the choose methods and customTextEdited() move chosen_, while custom_ remembers the
 * last emoji from outside the palette so it can be offered again. One signal, changed(), serves
 * all the properties that vary.
 */
#include "features/lists/presentation/list_editor.h"

#include "core/text/graphemes.h"

namespace korvel {

ListEditorState::ListEditorState(QObject *parent)
    : QObject(parent)
{
}

const QStringList &ListEditorState::paletteEmoji()
{
    // Lookups compare whole strings, so the U+FE0F selector matters: U+1F575 without it is not
    // found here and counts as a custom emoji.
    static const QStringList palette{
        QStringLiteral("\u2B50"),           QStringLiteral("\U0001F37F"), QStringLiteral("\U0001F3AC"),
        QStringLiteral("\U0001F4FA"),       QStringLiteral("\U0001F9F8"), QStringLiteral("\U0001F680"),
        QStringLiteral("\U0001F409"),       QStringLiteral("\U0001F47B"), QStringLiteral("\U0001F575\uFE0F"),
        QStringLiteral("\U0001F602"),       QStringLiteral("\U0001F495"), QStringLiteral("\u2694\uFE0F"),
        QStringLiteral("\U0001F30D"),       QStringLiteral("\U0001F3F0"), QStringLiteral("\U0001F384"),
        QStringLiteral("\U0001F38C"),
    };
    return palette;
}

void ListEditorState::begin(const QString &emoji)
{
    chosen_ = emoji;
    custom_ = emoji.isEmpty() || paletteEmoji().contains(emoji) ? QString() : emoji;
    customOpen_ = false;
    customInvalid_ = false;
    Q_EMIT changed();
}

void ListEditorState::chooseNone()
{
    // custom_ stays, so chooseCustom() can bring that emoji back.
    chosen_.clear();
    Q_EMIT changed();
}

void ListEditorState::choosePalette(const QString &emoji)
{
    if (!paletteEmoji().contains(emoji))
        return;
    chosen_ = emoji;
    Q_EMIT changed();
}

void ListEditorState::chooseCustom()
{
    customOpen_ = true;
    if (!custom_.isEmpty())
        chosen_ = custom_;
    Q_EMIT changed();
}

QString ListEditorState::customTextEdited(const QString &text)
{
    // Clearing the field only removes the error; chosen_ and custom_ keep their values.
    if (text.isEmpty()) {
        customInvalid_ = false;
        Q_EMIT changed();
        return text;
    }
    // Only an emoji at the very end counts: "Movies 🎬 and more" ends in none.
    const QStringList clusters = graphemeClusters(text);
    const std::optional<QString> emoji = clusters.isEmpty() ? std::nullopt : lastEmoji(clusters.last());
    // The earlier choice survives invalid text.
    if (!emoji) {
        customInvalid_ = true;
        Q_EMIT changed();
        return text;
    }
    customInvalid_ = false;
    chosen_ = *emoji;
    // A palette emoji typed by hand is chosen but not offered a second time as custom: "Movies 🎬"
    // sets chosen_ to 🎬, leaves custom_ alone and shortens the field to 🎬.
    if (!paletteEmoji().contains(*emoji))
        custom_ = *emoji;
    Q_EMIT changed();
    return *emoji;
}

bool ListEditorState::isValidName(const QString &name)
{
    return !name.trimmed().isEmpty();
}

} // namespace korvel
