#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace korvel {

// The label texts of `MediaLabels` for QML, in the language of `Texts`.
// Bindings that must follow a language switch read `Texts.language`.
class MediaLabelsQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(MediaLabels)
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE QString mediaTypeName(bool series) const;
    // 0 stands for no rating.
    Q_INVOKABLE QString ratingStars(int rating) const;
    Q_INVOKABLE QString ratingLabel(int rating) const;
    Q_INVOKABLE QString shortProgress(int season, int episode) const;
    Q_INVOKABLE QString longProgress(int season, int episode) const;
};

} // namespace korvel
