#pragma once

#include "features/library/domain/media_item.h"

#include <QByteArray>
#include <variant>

namespace korvel {

struct LibraryStarted {
    friend bool operator==(const LibraryStarted &, const LibraryStarted &) = default;
};

// A catalogue title put into the library.
struct LibraryItemAdded {
    MediaType type = MediaType::movie;
    QString title;
    std::optional<int> year;
    std::optional<QUrl> cover;
    std::optional<QString> overview;
    ExternalIds externalIds;
    friend bool operator==(const LibraryItemAdded &, const LibraryItemAdded &) = default;
};

// A title entered by hand, with an optional picked cover image.
struct LibraryLocalItemCreated {
    MediaType type = MediaType::movie;
    QString title;
    std::optional<QString> overview;
    std::optional<QByteArray> coverBytes;
    std::optional<QString> coverExtension; // such as ".jpg"
    std::optional<WatchProgress> progress;
    bool watched = false;
    // Names this entry in LibraryBloc::changeStored / changeFailed.
    quint64 ticket = 0;
    friend bool operator==(const LibraryLocalItemCreated &, const LibraryLocalItemCreated &) = default;
};

struct LibraryProgressChanged {
    QString id;
    std::optional<WatchProgress> progress; // none clears it
    friend bool operator==(const LibraryProgressChanged &, const LibraryProgressChanged &) = default;
};

// "Watched next episode": one episode on from the title's progress at the
// time the event is handled (first episode of season 1 without progress), so
// two quick taps count twice even before the first one is published.
struct LibraryNextEpisodeWatched {
    QString id;
    friend bool operator==(const LibraryNextEpisodeWatched &, const LibraryNextEpisodeWatched &) = default;
};

struct LibraryWatchedChanged {
    QString id;
    bool watched = false;
    friend bool operator==(const LibraryWatchedChanged &, const LibraryWatchedChanged &) = default;
};

struct LibraryRatingChanged {
    QString id;
    std::optional<int> rating; // none clears it
    friend bool operator==(const LibraryRatingChanged &, const LibraryRatingChanged &) = default;
};

struct LibraryNoteChanged {
    QString id;
    QString note;
    // Names this change in LibraryBloc::changeStored / changeFailed; 0 for
    // none (the editor that sent it waits for the outcome).
    quint64 ticket = 0;
    friend bool operator==(const LibraryNoteChanged &, const LibraryNoteChanged &) = default;
};

struct LibraryOverviewChanged {
    QString id;
    std::optional<QString> overview;
    // As LibraryNoteChanged::ticket.
    quint64 ticket = 0;
    friend bool operator==(const LibraryOverviewChanged &, const LibraryOverviewChanged &) = default;
};

struct LibraryItemRemoved {
    QString id;
    friend bool operator==(const LibraryItemRemoved &, const LibraryItemRemoved &) = default;
};

using LibraryEvent = std::variant<LibraryStarted, LibraryItemAdded, LibraryLocalItemCreated, LibraryProgressChanged,
                                  LibraryNextEpisodeWatched, LibraryWatchedChanged, LibraryRatingChanged, LibraryNoteChanged,
                                  LibraryOverviewChanged, LibraryItemRemoved>;

// "LibraryEvent.<variant>(<field>: <value>, ...)"; cover bytes appear as
// their count.
QString toString(const LibraryEvent &event);

} // namespace korvel
