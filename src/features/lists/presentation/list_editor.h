#pragma once

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace korvel {

// The icon choice of the list editor: none, one of the palette's emoji or a
// custom emoji the user typed or pasted. The name field itself is limited
// in the view (TextLengthLimit at maxNameLength).
class ListEditorState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList palette READ palette CONSTANT)
    Q_PROPERTY(int maxNameLength READ maxNameLength CONSTANT)
    // The chosen emoji; empty for none.
    Q_PROPERTY(QString chosen READ chosen NOTIFY changed)
    // The custom emoji on offer; empty while there is none.
    Q_PROPERTY(QString custom READ custom NOTIFY changed)
    Q_PROPERTY(bool customOpen READ customOpen NOTIFY changed)
    // The custom field's text ends in no emoji.
    Q_PROPERTY(bool customInvalid READ customInvalid NOTIFY changed)

public:
    static constexpr int nameLimit = 60;

    explicit ListEditorState(QObject *parent = nullptr);

    // The sixteen emoji on offer, in their order.
    static const QStringList &paletteEmoji();
    QStringList palette() const { return paletteEmoji(); }
    int maxNameLength() const { return nameLimit; }
    QString chosen() const { return chosen_; }
    QString custom() const { return custom_; }
    bool customOpen() const { return customOpen_; }
    bool customInvalid() const { return customInvalid_; }

    // Starts from the icon of the list being edited (empty: none). An icon
    // that is not in the palette becomes the custom emoji.
    Q_INVOKABLE void begin(const QString &emoji);
    Q_INVOKABLE void chooseNone();
    Q_INVOKABLE void choosePalette(const QString &emoji);
    // Opens the custom field and chooses the custom emoji, if there is one.
    Q_INVOKABLE void chooseCustom();
    // The custom field changed to `text`; answers what the field is to
    // hold: the emoji it ends in (which is then chosen) or `text` as it was
    // when it ends in none (the field then shows its error).
    Q_INVOKABLE QString customTextEdited(const QString &text);

    // A name is one that is not blank.
    Q_INVOKABLE static bool isValidName(const QString &name);

Q_SIGNALS:
    void changed();

private:
    QString chosen_;
    QString custom_;
    bool customOpen_ = false;
    bool customInvalid_ = false;
};

} // namespace korvel
