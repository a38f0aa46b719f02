/*
 * Holds the drawings of the details screen's symbols as SVG path fragments, keyed by name. A
 * request for a name hands the whole table to symbolUrl(), which makes the address from it, so a
 * new symbol needs just a new entry here.
 */
#include "features/library/presentation/detail_symbols.h"

#include "features/library/presentation/title_symbols.h"

#include <QHash>

namespace korvel {

namespace {

// Strokes in black on a 24 px grid; the tint replaces the colour.
const QHash<QString, QString> &shapes()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Keys are case-sensitive: "openInNew" and "openinnew" are different names. Outlines
    // and curves need fill='none', because SVG fills a path in black by default; the fragments
    // without it are straight lines, which enclose nothing. Coordinates run from 3 to 21, so a
    // stroke 2 wide, reaching 1 to each side, stays between 2 and 22 on the grid and is not cut
    // off at the edge.
    static const QHash<QString, QString> shapes{
        {QStringLiteral("back"),
         QStringLiteral("<path d='M20 12 H5 M11 5.5 L4.5 12 L11 18.5' fill='none' stroke='#000' stroke-width='2' "
                        "stroke-linecap='round' stroke-linejoin='round'/>")},
        {QStringLiteral("openInNew"),
         QStringLiteral("<path d='M19 13.5 V19 H5 V5 H10.5' fill='none' stroke='#000' stroke-width='2' "
                        "stroke-linejoin='round'/><path d='M14 4 H20 V10 M20 4 L11 13' fill='none' stroke='#000' "
                        "stroke-width='2' stroke-linecap='round' stroke-linejoin='round'/>")},
        {QStringLiteral("edit"),
         QStringLiteral("<path d='M4 20 L4.8 15.8 L15.6 5 A1.4 1.4 0 0 1 17.6 5 L19 6.4 A1.4 1.4 0 0 1 19 8.4 "
                        "L8.2 19.2 Z' fill='none' stroke='#000' stroke-width='2' stroke-linejoin='round'/>"
                        "<path d='M13.5 7 L17 10.5' stroke='#000' stroke-width='2'/>")},
        {QStringLiteral("noteAdd"),
         QStringLiteral("<path d='M13.5 3 H6 V21 H18 V7.5 Z M13.5 3 V7.5 H18' fill='none' stroke='#000' "
                        "stroke-width='2' stroke-linejoin='round'/><path d='M12 11 V17 M9 14 H15' stroke='#000' "
                        "stroke-width='2' stroke-linecap='round'/>")},
        {QStringLiteral("restart"),
         QStringLiteral("<path d='M5.5 13 A6.5 6.5 0 1 0 8 7.8' fill='none' stroke='#000' stroke-width='2' "
                        "stroke-linecap='round'/><path d='M7.5 3.5 V8.5 H12.5' fill='none' stroke='#000' "
                        "stroke-width='2' stroke-linecap='round' stroke-linejoin='round'/>")},
        {QStringLiteral("undo"),
         QStringLiteral("<path d='M5 9.5 H15 A4.75 4.75 0 0 1 15 19 H9' fill='none' stroke='#000' stroke-width='2' "
                        "stroke-linecap='round'/><path d='M9 5.5 L5 9.5 L9 13.5' fill='none' stroke='#000' "
                        "stroke-width='2' stroke-linecap='round' stroke-linejoin='round'/>")},
        {QStringLiteral("close"),
         QStringLiteral("<path d='M6 6 L18 18 M18 6 L6 18' stroke='#000' stroke-width='2' stroke-linecap='round'/>")},
    };
    return shapes;
}

} // namespace

QUrl DetailSymbols::url(const QString &name)
{
    return symbolUrl(shapes(), name);
}

} // namespace korvel
