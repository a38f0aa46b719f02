#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace korvel {

class LibraryViewModeCubit;

// The view mode of a `LibraryViewModeCubit` for QML: whether titles show as
// a grid, and the switch between list and grid (which the cubit stores).
class ViewModeSwitch : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *cubit READ cubit WRITE setCubit NOTIFY cubitChanged)
    Q_PROPERTY(bool grid READ isGrid NOTIFY gridChanged)

public:
    explicit ViewModeSwitch(QObject *parent = nullptr);

    QObject *cubit() const;
    void setCubit(QObject *cubit);
    bool isGrid() const { return grid_; }

    Q_INVOKABLE void toggle();

Q_SIGNALS:
    void cubitChanged();
    void gridChanged();

private:
    void read();

    QPointer<LibraryViewModeCubit> cubit_;
    QMetaObject::Connection connection_;
    bool grid_ = false;
};

} // namespace korvel
