#pragma once

#include "features/library/domain/media_item.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace korvel {

class LibraryBloc;
class MediaLabels;
class MediaListsCubit;

// One title of the library as its details screen shows it. It keeps no copy
// of its own: every value is read from the library state holder's current
// title with this id, and every change goes back to it as an event. The
// title's properties change only when that title changes (not when other
// titles do); `found` turns false when it leaves the library.
class TitleDetails : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The `LibraryBloc` the title is read from and the changes go to.
    Q_PROPERTY(QObject *bloc READ bloc WRITE setBloc NOTIFY blocChanged)
    // The `MediaListsCubit` for the favourite mark and the lists card.
    Q_PROPERTY(QObject *lists READ lists WRITE setLists NOTIFY listsChanged)
    Q_PROPERTY(QString mediaId READ mediaId WRITE setMediaId NOTIFY mediaIdChanged)

    Q_PROPERTY(bool found READ found NOTIFY itemChanged)
    // Cut for showing (MediaItem::shownTitle); fullTitle is the whole one,
    // for copying.
    Q_PROPERTY(QString title READ title NOTIFY itemChanged)
    Q_PROPERTY(QString fullTitle READ fullTitle NOTIFY itemChanged)
    Q_PROPERTY(bool isSeries READ isSeries NOTIFY itemChanged)
    Q_PROPERTY(QString kindName READ kindName NOTIFY itemChanged)
    // 0 when unknown.
    Q_PROPERTY(qint64 year READ year NOTIFY itemChanged)
    Q_PROPERTY(QString cover READ cover NOTIFY itemChanged)
    // At most 2000 user-perceived characters (the editor's limit), however
    // long the stored one is.
    Q_PROPERTY(QString overview READ overview NOTIFY itemChanged)
    // Entered by hand: its description can be edited here.
    Q_PROPERTY(bool isLocal READ isLocal NOTIFY itemChanged)
    Q_PROPERTY(bool hasTmdbId READ hasTmdbId NOTIFY itemChanged)
    // The catalogue page of a tmdb title in the interface language; empty
    // for other titles.
    Q_PROPERTY(QUrl cataloguePage READ cataloguePage NOTIFY itemChanged)
    Q_PROPERTY(QString sourceLabel READ sourceLabel NOTIFY itemChanged)
    // "Not started yet", "Season 1 · Episode 5", "Watched on <date>" ...
    Q_PROPERTY(QString progressDescription READ progressDescription NOTIFY itemChanged)
    Q_PROPERTY(bool hasProgress READ hasProgress NOTIFY itemChanged)
    // Any 64-bit number a title carries; QML numbers are exact only to 2^53,
    // so the steppers show the texts.
    Q_PROPERTY(qint64 season READ season NOTIFY itemChanged)
    Q_PROPERTY(qint64 episode READ episode NOTIFY itemChanged)
    Q_PROPERTY(QString seasonText READ seasonText NOTIFY itemChanged)
    Q_PROPERTY(QString episodeText READ episodeText NOTIFY itemChanged)
    Q_PROPERTY(bool watched READ watched NOTIFY itemChanged)
    // Half stars 1..10; 0 when not rated.
    Q_PROPERTY(int rating READ rating NOTIFY itemChanged)
    Q_PROPERTY(QString ratingLabel READ ratingLabel NOTIFY itemChanged)
    // At most 5000 user-perceived characters (the editor's limit), however
    // long the stored one is, ending with "…" after a whole word when it
    // was cut (noteCut); fullNote is the whole one, for the editor.
    Q_PROPERTY(QString note READ note NOTIFY itemChanged)
    Q_PROPERTY(bool noteCut READ noteCut NOTIFY itemChanged)
    Q_PROPERTY(QString fullNote READ fullNote NOTIFY itemChanged)

    // A note or description given by setNote or setOverview is being
    // stored; textSaved or textSaveFailed follows.
    Q_PROPERTY(bool savingText READ savingText NOTIFY savingTextChanged)

    Q_PROPERTY(bool favorite READ favorite NOTIFY favoriteChanged)
    // The custom lists holding the title, as {listId, name, emoji} maps in
    // the lists' order.
    Q_PROPERTY(QVariantList containingLists READ containingLists NOTIFY containingListsChanged)

public:
    explicit TitleDetails(QObject *parent = nullptr);
    ~TitleDetails() override;

    QObject *bloc() const;
    void setBloc(QObject *bloc);
    QObject *lists() const;
    void setLists(QObject *lists);
    QString mediaId() const { return mediaId_; }
    void setMediaId(const QString &id);

    bool found() const { return item_.has_value(); }
    QString title() const;
    QString fullTitle() const;
    bool isSeries() const;
    QString kindName() const;
    qint64 year() const;
    QString cover() const;
    QString overview() const;
    bool isLocal() const;
    bool hasTmdbId() const;
    QUrl cataloguePage() const;
    QString sourceLabel() const;
    QString progressDescription() const;
    bool hasProgress() const;
    qint64 season() const;
    qint64 episode() const;
    QString seasonText() const;
    QString episodeText() const;
    bool watched() const;
    int rating() const;
    QString ratingLabel() const;
    QString note() const;
    QString fullNote() const;
    bool noteCut() const { return noteCut_; }
    bool favorite() const { return favorite_; }
    QVariantList containingLists() const;

    // "Watched first episode" / "Watched next episode": one episode on from
    // the stored progress when the library handles it, so quick taps all count.
    Q_INVOKABLE void markEpisodeWatched();
    // Season minus keeps the episode, season plus starts at its first one.
    Q_INVOKABLE void decrementSeason();
    Q_INVOKABLE void incrementSeason();
    Q_INVOKABLE void decrementEpisode();
    Q_INVOKABLE void incrementEpisode();
    Q_INVOKABLE void resetProgress();
    Q_INVOKABLE void setWatched(bool watched);
    // 1..10; anything else is ignored.
    Q_INVOKABLE void setRating(int rating);
    Q_INVOKABLE void clearRating();
    // The editors' results as typed; the library trims them and an empty
    // text removes the note or description. The editor stays open until
    // textSaved (or, when the disk refused it, textSaveFailed) tells the
    // outcome. False when nothing was sent: no title, no library, or a text
    // still being stored.
    Q_INVOKABLE bool setNote(const QString &note);
    Q_INVOKABLE bool setOverview(const QString &overview);
    bool savingText() const { return textTicket_ != 0; }
    Q_INVOKABLE void remove();
    Q_INVOKABLE void toggleFavorite();

Q_SIGNALS:
    void blocChanged();
    void listsChanged();
    void mediaIdChanged();
    void itemChanged();
    void favoriteChanged();
    void containingListsChanged();
    void savingTextChanged();
    void textSaved();
    void textSaveFailed();

private:
    struct ListChip {
        QString id;
        QString name;
        std::optional<QString> emoji;
        friend bool operator==(const ListChip &, const ListChip &) = default;
    };

    void readItem();
    void readLists();
    void languageChanged();
    void setProgress(WatchProgress progress);
    // Sends to the library when there is one and it is still open.
    template <class E>
    void send(E event);
    // Sends a ticketed text change; see setNote.
    template <class E>
    bool sendText(E event);
    void textOutcome(quint64 ticket, bool stored);
    MediaLabels labels() const;

    QPointer<LibraryBloc> bloc_;
    QPointer<MediaListsCubit> lists_;
    QMetaObject::Connection blocConnection_;
    QMetaObject::Connection storedConnection_;
    QMetaObject::Connection failedConnection_;
    // The text change on its way to the library; 0 for none.
    quint64 textTicket_ = 0;
    QMetaObject::Connection listsConnection_;
    QString mediaId_;
    std::optional<MediaItem> item_;
    // The note and description as shown: at most as long as the editors allow.
    QString note_;
    bool noteCut_ = false;
    QString overview_;
    bool favorite_ = false;
    QList<ListChip> containing_;
};

} // namespace korvel
