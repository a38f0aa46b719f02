/*
 * Turns named SVG fragments into self-contained image addresses, with no image file behind them. A
 * name is looked up in a table of shapes, the fragment found is wrapped in an svg element with a
 * 24 by 24 view box, and the result is encoded into a data URL. The lookup takes the table as a
 * parameter, so other views can pass their own symbols through the same steps, while
 * TitleSymbols::url uses the table in this file.
 */
#include "features/library/presentation/title_symbols.h"

#include <QHash>

namespace korvel {

namespace {

// Built on the first call and shared from then on. SVG fills shapes by default, so line drawings
// such as "check" need fill='none' together with a stroke, while solid ones such as "star" give
// neither.
const QHash<QString, QString> &shapes()
{
    static const QHash<QString, QString> shapes{
        {QStringLiteral("list"),
         QStringLiteral("<rect x='3' y='5' width='18' height='2'/><rect x='3' y='11' width='18' height='2'/>"
                        "<rect x='3' y='17' width='18' height='2'/>")},
        {QStringLiteral("grid"),
         QStringLiteral("<rect x='3' y='3' width='8' height='8' rx='1'/><rect x='13' y='3' width='8' height='8' rx='1'/>"
                        "<rect x='3' y='13' width='8' height='8' rx='1'/><rect x='13' y='13' width='8' height='8' rx='1'/>")},
        {QStringLiteral("check"),
         QStringLiteral("<path d='M4 12.5 L9.5 18 L20 6.5' fill='none' stroke='#000' stroke-width='2.6' "
                        "stroke-linecap='round' stroke-linejoin='round'/>")},
        {QStringLiteral("star"),
         QStringLiteral("<path d='M12 2.1 L14.7 8.88 L21.99 9.36 L16.37 14.02 L18.17 21.09 L12 17.2 L5.83 21.09 "
                        "L7.63 14.02 L2.01 9.36 L9.3 8.88 Z'/>")},
        {QStringLiteral("heart"),
         QStringLiteral("<path d='M12 21 C12 21 3 14.5 3 8.5 C3 5.5 5.5 3 8.5 3 C10.2 3 11.4 4 12 5 C12.6 4 13.8 3 "
                        "15.5 3 C18.5 3 21 5.5 21 8.5 C21 14.5 12 21 12 21 Z'/>")},
        {QStringLiteral("heartOutline"),
         QStringLiteral("<path d='M12 20 C12 20 4 14.2 4 8.7 C4 6.1 6.1 4 8.6 4 C10.2 4 11.4 5 12 6.2 C12.6 5 13.8 4 "
                        "15.4 4 C17.9 4 20 6.1 20 8.7 C20 14.2 12 20 12 20 Z' fill='none' stroke='#000' "
                        "stroke-width='2' stroke-linejoin='round'/>")},
        {QStringLiteral("info"),
         QStringLiteral("<circle cx='12' cy='12' r='9' fill='none' stroke='#000' stroke-width='2'/>"
                        "<rect x='11' y='10.5' width='2' height='6.5'/><rect x='11' y='7' width='2' height='2'/>")},
        {QStringLiteral("add"), QStringLiteral("<rect x='4' y='11' width='16' height='2'/><rect x='11' y='4' width='2' height='16'/>")},
        {QStringLiteral("remove"), QStringLiteral("<rect x='4' y='11' width='16' height='2'/>")},
        {QStringLiteral("delete"),
         QStringLiteral("<path d='M6.5 8 H17.5 L16.5 21 H7.5 Z'/><rect x='4' y='5' width='16' height='2'/>"
                        "<rect x='9.5' y='2.5' width='5' height='2'/>")},
        {QStringLiteral("series"),
         QStringLiteral("<rect x='2.5' y='4.5' width='19' height='13' rx='2' fill='none' stroke='#000' stroke-width='2'/>"
                        "<rect x='7' y='19.5' width='10' height='2'/>")},
        {QStringLiteral("movie"),
         QStringLiteral("<rect x='3.5' y='3.5' width='17' height='17' rx='2' fill='none' stroke='#000' stroke-width='2'/>"
                        "<rect x='3.5' y='8' width='17' height='2'/><path d='M7 4 L9 8 M12 4 L14 8 M17 4 L19 8' "
                        "stroke='#000' stroke-width='2'/>")},
    };
    return shapes;
}

} // namespace

QUrl symbolUrl(const QString &shapes)
{
    // The fragment goes in unescaped, so it must be well-formed SVG with coordinates from 0 to 24;
    // what lies outside the view box is not shown.
    const QString svg = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'>") + shapes
                        + QStringLiteral("</svg>");
    // Base64 is needed here: left as plain text, the '#' of a colour such as #000 would start the
    // URL's fragment and cut the image short.
    return QUrl(QStringLiteral("data:image/svg+xml;base64,") + QString::fromLatin1(svg.toUtf8().toBase64()));
}

QUrl symbolUrl(const QHash<QString, QString> &symbols, const QString &name)
{
    const auto found = symbols.constFind(name);
    // Tells an unknown name, which gives an empty address, from a known name with empty shapes,
    // which would still give a valid but blank image.
    if (found == symbols.constEnd())
        return {};
    return symbolUrl(*found);
}

QUrl TitleSymbols::url(const QString &name)
{
    return symbolUrl(shapes(), name);
}

} // namespace korvel
