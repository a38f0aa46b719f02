#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace korvel {

// Keeps a text field at most `maximum` user-perceived characters long. QML's
// own limit counts UTF-16 units (and a TextArea has none), so an emoji or a
// letter with an accent would count twice or more. What the user types or
// pastes beyond the limit is refused; text still being composed by an input
// method is left alone and limited once it is committed.
class TextLengthLimit : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // A TextArea, TextEdit, TextField or TextInput.
    Q_PROPERTY(QObject *target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(int maximum READ maximum WRITE setMaximum NOTIFY maximumChanged)
    // User-perceived characters of the committed text.
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit TextLengthLimit(QObject *parent = nullptr);

    QObject *target() const { return target_.data(); }
    void setTarget(QObject *target);
    int maximum() const { return maximum_; }
    void setMaximum(int maximum);
    int count() const { return count_; }

    // The first `count` user-perceived characters of `text`: what a field
    // limited to `count` can hold of a text that came longer.
    Q_INVOKABLE static QString truncated(const QString &text, int count);

    // The part of `after` to take out so that it holds at most `maximum`
    // user-perceived characters, given that it was `before` a moment ago:
    // the end of what was inserted, or, when even without it the text is too
    // long, its end. [start, end) in UTF-16 units; empty when it fits.
    struct Excess {
        qsizetype start = 0;
        qsizetype end = 0;
        bool isEmpty() const { return start >= end; }
    };
    static Excess excessOf(const QString &before, const QString &after, qsizetype maximum);

Q_SIGNALS:
    void targetChanged();
    void maximumChanged();
    void countChanged();

private Q_SLOTS:
    void targetTextChanged();

private:
    void enforce();
    QString targetText(const char *property) const;
    void setCount(int count);

    QPointer<QObject> target_;
    int maximum_ = -1;
    int count_ = 0;
    QString accepted_;
    bool enforcing_ = false;
};

} // namespace korvel
