/*
 * Keeps the line icons of the account screens as SVG fragments under short names and turns a
 * requested name into an image address. The table is built on first use and then shared by later
 * calls. The lookup itself and the making of the address are left to symbolUrl from the library
 * feature, so this code supplies just the drawings. Adding an icon means adding one entry to the
 * table.
 */
#include "features/account/presentation/account_symbols.h"

#include "features/library/presentation/title_symbols.h"

#include <QHash>

namespace korvel {

namespace {

// A macro and not a constant, because QStringLiteral needs its whole text as literals at compile
// time and adjacent literals are joined into one. Single quotes inside keep the C++ strings free
// of escapes. The attributes belong to one element, so each stroked path, circle or rect repeats
// the macro. Without fill='none' SVG would fill the shapes in black: the open arrow head of "back"
// would become a solid triangle.
#define STROKE "fill='none' stroke='#000' stroke-width='2' stroke-linecap='round' stroke-linejoin='round'"

// Strokes in black on a 24 px grid; the tint replaces the colour.
const QHash<QString, QString> &shapes()
{
    // Each entry holds the inner elements of an image, without an svg root. In "back", M20 12 H5
    // draws the shaft from x 20 to x 5, and the second part draws the head through (4.5, 12). A
    // stroke 2 units wide paints 1 unit beyond its path, so coordinates must keep that distance
    // from the edge: the base of "computer" runs from 2 to 22 and paints from 1 to 23. Small solid
    // parts, such as the dot of "error", use a fill instead of STROKE.
    static const QHash<QString, QString> shapes{
        {QStringLiteral("back"), QStringLiteral("<path d='M20 12 H5 M11 5.5 L4.5 12 L11 18.5' " STROKE "/>")},
        {QStringLiteral("link"),
         QStringLiteral("<path d='M10 14 A3.5 3.5 0 0 0 15 14 L18.5 10.5 A3.5 3.5 0 0 0 13.5 5.5 L12 7' " STROKE "/>"
                        "<path d='M14 10 A3.5 3.5 0 0 0 9 10 L5.5 13.5 A3.5 3.5 0 0 0 10.5 18.5 L12 17' " STROKE "/>")},
        {QStringLiteral("qrCode"),
         QStringLiteral("<path d='M4 4 H10 V10 H4 Z M14 4 H20 V10 H14 Z M4 14 H10 V20 H4 Z' " STROKE "/>"
                        "<path d='M6.5 6.5 H7.5 V7.5 H6.5 Z M16.5 6.5 H17.5 V7.5 H16.5 Z M6.5 16.5 H7.5 V17.5 H6.5 Z "
                        "M14 14 H16 V16 H14 Z M18 14 H20 V16 H18 Z M16 16 H18 V18 H16 Z M14 18 H16 V20 H14 Z "
                        "M18 18 H20 V20 H18 Z' fill='#000'/>")},
        {QStringLiteral("qrScanner"),
         QStringLiteral("<path d='M3 8 V3 H8 M16 3 H21 V8 M21 16 V21 H16 M8 21 H3 V16 M3 12 H21' " STROKE "/>")},
        {QStringLiteral("chevronRight"), QStringLiteral("<path d='M9.5 6 L15.5 12 L9.5 18' " STROKE "/>")},
        {QStringLiteral("cloudOff"),
         QStringLiteral("<path d='M7 18.5 H17.5 M19.8 16.8 A3.8 3.8 0 0 0 17 10.5 A5.5 5.5 0 0 0 9 6.3 "
                        "M6.5 9 A4.8 4.8 0 0 0 7 18.5' " STROKE "/><path d='M3.5 3.5 L20.5 20.5' " STROKE "/>")},
        {QStringLiteral("cloud"),
         QStringLiteral("<path d='M7 18.5 H17 A4 4 0 0 0 17.3 10.5 A5.5 5.5 0 0 0 6.8 9 A4.8 4.8 0 0 0 7 18.5 Z' "
                        STROKE "/>")},
        {QStringLiteral("cloudSync"),
         QStringLiteral("<path d='M7 18.5 H17 A4 4 0 0 0 17.3 10.5 A5.5 5.5 0 0 0 6.8 9 A4.8 4.8 0 0 0 7 18.5 Z' "
                        STROKE "/><path d='M9.5 14 L11.3 15.8 L14.8 12.3' " STROKE "/>")},
        {QStringLiteral("sync"),
         QStringLiteral("<path d='M5 12 A7 7 0 0 1 17.5 7.6 M19 12 A7 7 0 0 1 6.5 16.4' " STROKE "/>"
                        "<path d='M17.8 3.8 V7.8 H13.8 M6.2 20.2 V16.2 H10.2' " STROKE "/>")},
        {QStringLiteral("key"),
         QStringLiteral("<circle cx='8' cy='15' r='4' " STROKE "/><path d='M11 12 L19.5 3.5 M16.5 6.5 L19 9 "
                        "M14.5 8.5 L16.5 10.5' " STROKE "/>")},
        {QStringLiteral("logout"),
         QStringLiteral("<path d='M10 4 H5 V20 H10 M15 7.5 L19.5 12 L15 16.5 M19.5 12 H9.5' " STROKE "/>")},
        {QStringLiteral("delete"),
         QStringLiteral("<path d='M4.5 6.5 H19.5 M9.5 6.5 V4 H14.5 V6.5 M6.5 6.5 L7.5 20 H16.5 L17.5 6.5 "
                        "M10.5 10.5 V16.5 M13.5 10.5 V16.5' " STROKE "/>")},
        {QStringLiteral("add"), QStringLiteral("<path d='M12 5 V19 M5 12 H19' " STROKE "/>")},
        {QStringLiteral("phone"),
         QStringLiteral("<rect x='7' y='2.5' width='10' height='19' rx='2' " STROKE "/><path d='M11 18.5 H13' " STROKE
                        "/>")},
        {QStringLiteral("globe"),
         QStringLiteral("<circle cx='12' cy='12' r='8.5' " STROKE "/><path d='M3.5 12 H20.5 M12 3.5 "
                        "C8.5 8 8.5 16 12 20.5 M12 3.5 C15.5 8 15.5 16 12 20.5' " STROKE "/>")},
        {QStringLiteral("computer"),
         QStringLiteral("<rect x='3.5' y='4.5' width='17' height='11.5' rx='1.5' " STROKE "/><path d='M2 19.5 H22' "
                        STROKE "/>")},
        {QStringLiteral("close"), QStringLiteral("<path d='M6 6 L18 18 M18 6 L6 18' " STROKE "/>")},
        {QStringLiteral("copy"),
         QStringLiteral("<rect x='8.5' y='8.5' width='11' height='12' rx='1.5' " STROKE "/><path d='M15.5 5 V4.5 "
                        "A1 1 0 0 0 14.5 3.5 H5.5 A1 1 0 0 0 4.5 4.5 V15 A1 1 0 0 0 5.5 16 H6' " STROKE "/>")},
        {QStringLiteral("error"),
         QStringLiteral("<circle cx='12' cy='12' r='8.5' " STROKE "/><path d='M12 7.5 V13' " STROKE
                        "/><circle cx='12' cy='16.3' r='1.2' fill='#000'/>")},
        {QStringLiteral("camera"),
         QStringLiteral("<path d='M4 8 H7.5 L9 5.5 H15 L16.5 8 H20 V19 H4 Z' " STROKE "/><circle cx='12' cy='13' "
                        "r='3.5' " STROKE "/>")},
    };
    // Handing out a reference is possible because the hash is static and outlives the call.
    return shapes;
}

#undef STROKE

} // namespace

// Needs no instance state, hence static. The keys differ by case, so "qrCode" and "qrcode" are two
// different names.
QUrl AccountSymbols::url(const QString &name)
{
    return symbolUrl(shapes(), name);
}

} // namespace korvel
