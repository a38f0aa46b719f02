/*
 * Keeps the about screen's symbols as small SVG fragments in a table keyed by name, and turns a
 * name into an address through symbolUrl(), the helper it shares with the library's title symbols.
 * The drawings live in the code, so a new symbol needs only a new entry here.
 */
#include "features/about/presentation/about_symbols.h"

#include "features/library/presentation/title_symbols.h"

#include <QHash>

namespace korvel {

namespace {

// Strokes and fills in black on a 24 px grid; the tint replaces the colour.
const QHash<QString, QString> &shapes()
{
    // Built once, on the first call. The values are bare shapes without an enclosing svg element,
    // and single quotes spare escaping inside the C++ strings. Outlined shapes that enclose an
    // area need fill='none', because SVG fills with black by default; straight single strokes can
    // omit it. Line width counts towards the size: the circle of "info" has radius 8.5 and width
    // 2, so it spans 2.5 to 21.5 on the grid. Its dot is a line only 0.2 long, made round by the
    // line caps.
    static const QHash<QString, QString> shapes{
        {QStringLiteral("person"),
         QStringLiteral("<circle cx='12' cy='8' r='3.75' fill='none' stroke='#000' stroke-width='2'/>"
                        "<path d='M4.5 20 C4.5 15.8 8 14 12 14 C16 14 19.5 15.8 19.5 20' fill='none' stroke='#000' "
                        "stroke-width='2' stroke-linecap='round'/>")},
        {QStringLiteral("language"),
         QStringLiteral("<circle cx='12' cy='12' r='8.5' fill='none' stroke='#000' stroke-width='2'/>"
                        "<path d='M3.5 12 H20.5 M12 3.5 C9.3 6.2 8.4 9 8.4 12 C8.4 15 9.3 17.8 12 20.5 "
                        "M12 3.5 C14.7 6.2 15.6 9 15.6 12 C15.6 15 14.7 17.8 12 20.5' fill='none' stroke='#000' "
                        "stroke-width='1.6'/>")},
        {QStringLiteral("feedback"),
         QStringLiteral("<path d='M4 4.5 H20 V16.5 H8 L4 20.5 Z' fill='none' stroke='#000' stroke-width='2' "
                        "stroke-linejoin='round'/><path d='M12 7.5 V11 M12 13.2 V13.4' stroke='#000' "
                        "stroke-width='2' stroke-linecap='round'/>")},
        {QStringLiteral("privacy"),
         QStringLiteral("<path d='M12 3 L19.5 6 V11.5 C19.5 16 16.3 19.6 12 21 C7.7 19.6 4.5 16 4.5 11.5 V6 Z' "
                        "fill='none' stroke='#000' stroke-width='2' stroke-linejoin='round'/>"
                        "<path d='M8.8 12 L11 14.2 L15.4 9.8' fill='none' stroke='#000' stroke-width='2' "
                        "stroke-linecap='round' stroke-linejoin='round'/>")},
        {QStringLiteral("gavel"),
         QStringLiteral("<path d='M6.2 9.6 L11.6 4.2 M10.4 13.8 L15.8 8.4 M8.2 7.6 L13.8 13.2 M12.6 11 L19.5 17.9' "
                        "fill='none' stroke='#000' stroke-width='2' stroke-linecap='round'/>"
                        "<path d='M4 20 H13' stroke='#000' stroke-width='2' stroke-linecap='round'/>")},
        {QStringLiteral("document"),
         QStringLiteral("<path d='M13.5 3 H6 V21 H18 V7.5 Z M13.5 3 V7.5 H18' fill='none' stroke='#000' "
                        "stroke-width='2' stroke-linejoin='round'/><path d='M9 12.5 H15 M9 16 H15' stroke='#000' "
                        "stroke-width='1.8' stroke-linecap='round'/>")},
        {QStringLiteral("chevron"),
         QStringLiteral("<path d='M9.5 6 L15.5 12 L9.5 18' fill='none' stroke='#000' stroke-width='2' "
                        "stroke-linecap='round' stroke-linejoin='round'/>")},
        {QStringLiteral("copy"),
         QStringLiteral("<rect x='8.5' y='8.5' width='11' height='12' rx='1.5' fill='none' stroke='#000' "
                        "stroke-width='2'/><path d='M5.5 15.5 V5 A1.5 1.5 0 0 1 7 3.5 H15.5' fill='none' "
                        "stroke='#000' stroke-width='2' stroke-linecap='round'/>")},
        {QStringLiteral("send"),
         QStringLiteral("<path d='M4 4.5 L20.5 12 L4 19.5 L6.5 12 Z M6.5 12 H12' fill='none' stroke='#000' "
                        "stroke-width='2' stroke-linejoin='round' stroke-linecap='round'/>")},
        {QStringLiteral("tour"),
         QStringLiteral("<path d='M6 21 V3.5' stroke='#000' stroke-width='2' stroke-linecap='round'/>"
                        "<path d='M6 4 H18 L15 8 L18 12 H6 Z' fill='#000' stroke='#000' stroke-width='1.5' "
                        "stroke-linejoin='round'/>")},
        {QStringLiteral("info"),
         QStringLiteral("<circle cx='12' cy='12' r='8.5' fill='none' stroke='#000' stroke-width='2'/>"
                        "<path d='M12 11 V16.5 M12 7.6 V7.8' stroke='#000' stroke-width='2' stroke-linecap='round'/>")},
    };
    // The reference stays valid after the call because the table is static; callers can hold it
    // without copying.
    return shapes;
}

} // namespace

// Adds no check of its own: the name goes on unchanged together with the whole table. Names are
// the exact, case-sensitive keys of shapes(), so "info" matches an entry and "Info" does not.
// Renaming a key therefore means changing the callers that pass it.
QUrl AboutSymbols::url(const QString &name)
{
    return symbolUrl(shapes(), name);
}

} // namespace korvel
