#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace korvel {

class LibraryBloc;
class SharedMediaCubit;

// The state of one shared-title screen: it makes the screen's
// SharedMediaCubit for `link` (a catalogue path such as "tv/1399") with the
// registry's details repository, starts loading at once and closes the cubit
// when it goes. Whether the title is already in the library comes from the
// library screen's LibraryBloc.
class SharedMediaScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString link READ link WRITE setLink NOTIFY linkChanged)
    Q_PROPERTY(QObject *libraryBloc READ libraryBloc WRITE setLibraryBloc NOTIFY libraryChanged)

    Q_PROPERTY(Phase phase READ phase NOTIFY stateChanged)
    Q_PROPERTY(QString title READ title NOTIFY stateChanged)
    Q_PROPERTY(bool isSeries READ isSeries NOTIFY stateChanged)
    Q_PROPERTY(QString kindName READ kindName NOTIFY stateChanged)
    // 0 when unknown.
    Q_PROPERTY(int year READ year NOTIFY stateChanged)
    Q_PROPERTY(QString cover READ cover NOTIFY stateChanged)
    Q_PROPERTY(QString overview READ overview NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)

    Q_PROPERTY(bool libraryLoading READ libraryLoading NOTIFY libraryChanged)
    // The library title with this catalogue id; empty when there is none.
    Q_PROPERTY(QString libraryItemId READ libraryItemId NOTIFY libraryChanged)

public:
    enum class Phase { Loading, Loaded, NotFound, Failure };
    Q_ENUM(Phase)

    explicit SharedMediaScreen(QObject *parent = nullptr);
    ~SharedMediaScreen() override;

    QString link() const { return link_; }
    void setLink(const QString &link);
    QObject *libraryBloc() const;
    void setLibraryBloc(QObject *bloc);

    Phase phase() const;
    QString title() const;
    bool isSeries() const;
    QString kindName() const;
    int year() const;
    QString cover() const;
    QString overview() const;
    QString errorText() const;
    bool libraryLoading() const;
    QString libraryItemId() const { return libraryItemId_; }

    Q_INVOKABLE void retry();
    // Adds the loaded title to the library; answers its title, or empty when
    // nothing was added.
    Q_INVOKABLE QString add();

    SharedMediaCubit *cubit() const { return cubit_.get(); }

Q_SIGNALS:
    void linkChanged();
    void libraryChanged();
    void stateChanged();

private:
    void readLibrary();

    QString link_;
    std::shared_ptr<SharedMediaCubit> cubit_;
    QPointer<LibraryBloc> library_;
    QMetaObject::Connection libraryConnection_;
    QString libraryItemId_;
    bool libraryLoading_ = true;
    bool added_ = false;
};

} // namespace korvel
