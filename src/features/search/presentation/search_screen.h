#pragma once

#include "features/search/presentation/search_result_list_model.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace korvel {

class LibraryBloc;
class SearchBloc;

// The state of one search screen. It takes a new SearchBloc from the
// registry when it is made and closes it when it goes. The view reads what to
// show from here and sends every change back through it; the marks of hits
// already in the library come from the library screen's LibraryBloc.
class SearchScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The library screen's `LibraryBloc`: marks and adding.
    Q_PROPERTY(QObject *libraryBloc READ libraryBloc WRITE setLibraryBloc NOTIFY libraryBlocChanged)

    Q_PROPERTY(QString query READ query NOTIFY stateChanged)
    Q_PROPERTY(Panel panel READ panel NOTIFY stateChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(QAbstractItemModel *results READ results CONSTANT)
    Q_PROPERTY(int resultCount READ resultCount NOTIFY stateChanged)
    // The failure's text, naming the catalogue client.
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    // The failure is mended only in the settings (no credential, or a
    // refused one): trying again cannot help.
    Q_PROPERTY(bool settingsMendFailure READ settingsMendFailure NOTIFY stateChanged)
    // "Nothing found for …" or "The filter hides all results."
    Q_PROPERTY(QString noResultsMessage READ noResultsMessage NOTIFY stateChanged)
    // The catalogue path of the share link in the query ("tv/1399").
    Q_PROPERTY(QString sharedLinkPath READ sharedLinkPath NOTIFY stateChanged)
    Q_PROPERTY(bool seriesShown READ seriesShown NOTIFY stateChanged)
    Q_PROPERTY(bool moviesShown READ moviesShown NOTIFY stateChanged)
    // Fewer than both kinds selected.
    Q_PROPERTY(bool narrowed READ narrowed NOTIFY stateChanged)

public:
    // What the results area shows, in the order the screen decides it.
    enum class Panel { SharedLink, Idle, Failure, Results, NoResults };
    Q_ENUM(Panel)

    explicit SearchScreen(QObject *parent = nullptr);
    ~SearchScreen() override;

    QObject *libraryBloc() const;
    void setLibraryBloc(QObject *bloc);

    QString query() const;
    Panel panel() const;
    bool loading() const;
    QAbstractItemModel *results() const { return model_; }
    int resultCount() const { return model_->rowCount(); }
    QString errorText() const;
    bool settingsMendFailure() const;
    QString noResultsMessage() const;
    QString sharedLinkPath() const;
    bool seriesShown() const;
    bool moviesShown() const;
    bool narrowed() const { return !(seriesShown() && moviesShown()); }

    // The field's full text after every change.
    Q_INVOKABLE void setQuery(const QString &text);
    Q_INVOKABLE void retry();
    Q_INVOKABLE void toggleSeries();
    Q_INVOKABLE void toggleMovies();
    // Adds the hit of this row to the library; answers its title (empty when
    // nothing was added: the row is gone or already in the library).
    Q_INVOKABLE QString add(int row);

    SearchBloc *bloc() const { return bloc_.get(); }

Q_SIGNALS:
    void libraryBlocChanged();
    void stateChanged();

private:
    void refresh();

    std::shared_ptr<SearchBloc> bloc_;
    QPointer<LibraryBloc> library_;
    QMetaObject::Connection libraryConnection_;
    SearchResultListModel *model_;
    QSet<QString> adding_;
};

} // namespace korvel
