#pragma once

#include "core/storage/picked_cover.h"
#include "features/library/domain/media_item.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace korvel {

class FileSelector;
class LibraryBloc;

// The form of a title entered by hand: kind, where the user stands and the
// picked cover; title and description are the screen's fields, handed in
// when saving. Kind, progress and watched keep their values while the kind
// is switched; only what belongs to the kind chosen at saving is sent.
//
// A picked picture is made ready at once (off the UI thread): decoded,
// scaled to at most 800 px wide and encoded again; a file that is no image,
// is too large or is cut off is refused and the earlier cover stays. Nothing
// is written before saving, which hands the prepared bytes to the library.
class CreateLocalMedia : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The `LibraryBloc` the title goes to.
    Q_PROPERTY(QObject *bloc READ bloc WRITE setBloc NOTIFY blocChanged)
    Q_PROPERTY(bool isSeries READ isSeries WRITE setSeries NOTIFY kindChanged)
    Q_PROPERTY(qint64 season READ season NOTIFY progressChanged)
    Q_PROPERTY(qint64 episode READ episode NOTIFY progressChanged)
    Q_PROPERTY(bool watched READ watched WRITE setWatched NOTIFY watchedChanged)
    // The prepared cover as a data: URI for the preview; empty without one.
    Q_PROPERTY(QString coverUri READ coverUri NOTIFY coverChanged)
    Q_PROPERTY(bool hasCover READ hasCover NOTIFY coverChanged)
    // A picture is being chosen or prepared.
    Q_PROPERTY(bool picking READ picking NOTIFY pickingChanged)
    // A title sent by save() is being stored.
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)

public:
    explicit CreateLocalMedia(QObject *parent = nullptr);
    ~CreateLocalMedia() override;

    // How pictures are chosen; set once by the program (tests set fakes).
    static void installFileSelector(std::shared_ptr<FileSelector> selector);

    QObject *bloc() const;
    void setBloc(QObject *bloc);
    bool isSeries() const { return type_ == MediaType::series; }
    void setSeries(bool series);
    qint64 season() const { return progress_.season; }
    qint64 episode() const { return progress_.episode; }
    bool watched() const { return watched_; }
    void setWatched(bool watched);
    QString coverUri() const { return coverUri_; }
    bool hasCover() const { return cover_.has_value(); }
    bool picking() const { return picking_; }
    bool saving() const { return saving_; }
    std::optional<PreparedCover> cover() const { return cover_; }

    // Season minus keeps the episode, and so does season plus.
    Q_INVOKABLE void decrementSeason();
    Q_INVOKABLE void incrementSeason();
    Q_INVOKABLE void decrementEpisode();
    Q_INVOKABLE void incrementEpisode();

    // Opens the picture dialog; a refused picture or a failed dialog is
    // reported through pickFailed with its message.
    Q_INVOKABLE void pickCover();
    Q_INVOKABLE void removeCover();

    // Whether `title` is a name at all (not blank).
    Q_INVOKABLE static bool isValidTitle(const QString &title);
    // Sends the title to the library; false (and nothing sent) for a blank
    // title, while an earlier one is being stored, or when there is no
    // library to send to. saved() follows once it is stored; saveFailed()
    // when it could not be (the library tells why), and the form keeps
    // everything entered, the cover too.
    Q_INVOKABLE bool save(const QString &title, const QString &description);

    QCoro::Task<void> pick();

Q_SIGNALS:
    void blocChanged();
    void kindChanged();
    void progressChanged();
    void watchedChanged();
    void coverChanged();
    void pickingChanged();
    void pickFailed(const QString &message);
    void savingChanged();
    void saved();
    void saveFailed();

private:
    void setPicking(bool picking);
    void setSaving(bool saving);
    void libraryStored(quint64 ticket);
    void libraryFailed(quint64 ticket);
    void setProgress(WatchProgress progress);

    QPointer<LibraryBloc> bloc_;
    MediaType type_ = MediaType::series;
    WatchProgress progress_{1, 1};
    bool watched_ = false;
    std::optional<PreparedCover> cover_;
    QString coverUri_;
    bool picking_ = false;
    bool saving_ = false;
    quint64 ticket_ = 0;
};

} // namespace korvel
