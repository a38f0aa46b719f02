#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QThread;
class QTranslator;

namespace korvel {

// Qt's own texts for its standard controls (dialog buttons, text editing,
// pickers), shipped with Qt, in the interface language.
namespace QtTranslations {

// The Qt catalogues loaded beside ours.
const QStringList &catalogueNames();

// The suffix of Qt's files for a language code: "zh" uses the simplified
// Chinese files ("zh_CN"), the others their code.
QString fileSuffix(const QString &languageCode);

// The folder Qt's translation files live in.
QString directory();

using Translators = std::vector<std::unique_ptr<QTranslator>>;

// Reads every catalogue of `languageCode` from `directory`. Runs on any thread;
// the translators are handed to `owner` (the thread that installs them).
// A catalogue that is missing or unreadable is left out with a warning, so the
// controls fall back to English texts.
Translators load(const QString &languageCode, const QString &directory, QThread *owner);

} // namespace QtTranslations

} // namespace korvel
