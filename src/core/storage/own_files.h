#pragma once

#include <QFileInfoList>
#include <QString>
#include <functional>

namespace korvel {

// Tells the names of the files the program writes in one of its folders.
using OwnName = std::function<bool(const QString &name)>;

// The files the program wrote in `folder`: regular files lying directly in
// it (no links, no folders) whose names `isOwn` accepts. A person's files
// there are never among them, whatever they are called otherwise.
QFileInfoList ownFilesIn(const QString &folder, const OwnName &isOwn);

// Empties one of the program's folders: its own files there go (ownFilesIn),
// then the folder itself when nothing else is left in it. A symbolic link in
// the folder's place goes itself, never what it leads to: that lies outside
// the program's data. Anything else in the folder's place is left alone.
// Throws naming a file of its own that could not be deleted.
void removeOwnFolder(const QString &folder, const OwnName &isOwn);

} // namespace korvel
