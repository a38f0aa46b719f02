#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>

namespace korvel {

// The text of an ini file holding `entries` as QSettings' IniFormat reads
// it back: "group/key" names go under [group], the others under [General].
// The program writes its ini files whole with this and puts them in place
// durably, rather than letting QSettings write them.
//
// Values of the kinds these files hold come back as they were: text (also
// text with commas, quotes, leading blanks, "@" or any character), lists of
// text (an empty one reads back as no value, as from QSettings' own files),
// byte arrays, rectangles, sizes, points, numbers and booleans (the last two
// as their text, as QSettings does).
QByteArray iniText(const QMap<QString, QVariant> &entries);

} // namespace korvel
