/*
 * Holds the SVG drawings of the list symbols, keyed by name, and turns a name into a URL by
 * handing the table and the name to symbolUrl(). The table is shared by all calls and does not
 * change once built.
 */
#include "features/lists/presentation/list_symbols.h"

#include "features/library/presentation/title_symbols.h"

#include <QHash>

namespace korvel {

namespace {

// Black shapes on a 24 px grid; the tint replaces the colour.
const QHash<QString, QString> &shapes()
{
    // Built on the first call and kept until the program ends, so returning a reference is fine.
    // The values are bare elements without an svg root. SVG fills shapes black by default, so
    // outlines have to set fill='none' and a stroke. Parts are aligned by their centres: in
    // bulletList the first bar starts at y 5.5 and is 2 high, which puts its middle at 6.5, the cy
    // of its dot. In playlistAdd and playlistRemove the third bar ends at x 11 instead of 15,
    // leaving the lower right corner to the plus or cross.
    static const QHash<QString, QString> shapes{
        {QStringLiteral("bulletList"),
         QStringLiteral("<circle cx='5' cy='6.5' r='1.6'/><circle cx='5' cy='12' r='1.6'/><circle cx='5' cy='17.5' r='1.6'/>"
                        "<rect x='9' y='5.5' width='12' height='2' rx='1'/><rect x='9' y='11' width='12' height='2' rx='1'/>"
                        "<rect x='9' y='16.5' width='12' height='2' rx='1'/>")},
        {QStringLiteral("bookmark"),
         QStringLiteral("<path d='M6.5 3.5 H17.5 V20.5 L12 16.5 L6.5 20.5 Z' fill='none' stroke='#000' stroke-width='2' "
                        "stroke-linejoin='round'/>")},
        {QStringLiteral("playlistAdd"),
         QStringLiteral("<rect x='3' y='5' width='12' height='2' rx='1'/><rect x='3' y='10' width='12' height='2' rx='1'/>"
                        "<rect x='3' y='15' width='8' height='2' rx='1'/><path d='M18 12 V20 M14 16 H22' stroke='#000' "
                        "stroke-width='2' stroke-linecap='round'/>")},
        {QStringLiteral("playlistRemove"),
         QStringLiteral("<rect x='3' y='5' width='12' height='2' rx='1'/><rect x='3' y='10' width='12' height='2' rx='1'/>"
                        "<rect x='3' y='15' width='8' height='2' rx='1'/><path d='M15 13.5 L20.5 19 M20.5 13.5 L15 19' "
                        "stroke='#000' stroke-width='2' stroke-linecap='round'/>")},
        {QStringLiteral("block"),
         QStringLiteral("<circle cx='12' cy='12' r='8.5' fill='none' stroke='#000' stroke-width='2'/>"
                        "<path d='M6 18 L18 6' stroke='#000' stroke-width='2'/>")},
        {QStringLiteral("addReaction"),
         QStringLiteral("<path d='M19.5 11.5 A8 8 0 1 1 12.5 4' fill='none' stroke='#000' stroke-width='2' "
                        "stroke-linecap='round'/><circle cx='9' cy='10.5' r='1.3'/><circle cx='14.5' cy='10.5' r='1.3'/>"
                        "<path d='M8.5 14.5 Q11.75 17.5 15 14.5' fill='none' stroke='#000' stroke-width='1.8' "
                        "stroke-linecap='round'/><path d='M19 2.5 V8.5 M16 5.5 H22' stroke='#000' stroke-width='2' "
                        "stroke-linecap='round'/>")},
        {QStringLiteral("addPhoto"),
         QStringLiteral("<path d='M13 4.5 H5 A1.5 1.5 0 0 0 3.5 6 V19 A1.5 1.5 0 0 0 5 20.5 H18 A1.5 1.5 0 0 0 19.5 19 "
                        "V11' fill='none' stroke='#000' stroke-width='2' stroke-linecap='round'/><path d='M6 17.5 L9.5 "
                        "13 L12 16 L14 13.5 L17 17.5 Z'/><path d='M19 2 V8 M16 5 H22' stroke='#000' stroke-width='2' "
                        "stroke-linecap='round'/>")},
        {QStringLiteral("more"),
         QStringLiteral("<circle cx='12' cy='5.5' r='2'/><circle cx='12' cy='12' r='2'/><circle cx='12' cy='18.5' r='2'/>")},
    };
    return shapes;
}

} // namespace

// The name is passed on unchecked, so it has to be spelled exactly like a key in shapes(). A new
// symbol needs only a new entry there.
QUrl ListSymbols::url(const QString &name)
{
    return symbolUrl(shapes(), name);
}

} // namespace korvel
