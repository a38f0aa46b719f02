#pragma once

#include "core/platform/app_version.h"
#include "core/platform/device_info.h"
#include "core/platform/file_picker.h"
#include "core/platform/file_selector.h"
#include "core/platform/key_value_store.h"
#include "core/platform/platform_services.h"
#include "core/platform/secure_store.h"
#include "core/platform/url_opener.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QUrl>
#include <QVariant>
#include <memory>

namespace korvel::test {

// Answers the file dialogs in order from `answers` (none: cancelled) and
// keeps every request.
class ScriptedFilePicker final : public FilePicker {
public:
    QCoro::Task<std::optional<QString>> choose(FileRequest request) override
    {
        requests << request;
        std::optional<QString> answer = answers.isEmpty() ? std::nullopt : answers.takeFirst();
        co_return answer;
    }

    QList<std::optional<QString>> answers;
    QList<FileRequest> requests;
};

// In-memory secure store; `failing` makes every call throw like a locked keyring,
// `failWrites` every write and deletion, `failingKeys` the writes of those
// entries only (a keyring that locks between two writes).
class FakeSecureStore final : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
    bool isPersistent() const override { return persistent; }

    // Reads wait from holdReads() until releaseReads(), like a keyring whose
    // bus or unlock prompt takes its time, and then give what the store held
    // when they were asked; waitingReads() counts them.
    void holdReads();
    void releaseReads();
    int waitingReads() const;

    QHash<QString, QString> entries;
    bool failing = false;
    // Every read answers with nothing, whatever the store holds: a locked
    // keyring does so on some desktops.
    bool readsEmpty = false;
    bool failWrites = false;
    QSet<QString> failingKeys;
    bool persistent = true;
    int reads = 0;
    int writes = 0;
    int removes = 0;

private:
    struct Gate;
    std::shared_ptr<Gate> gate_;
};

// In-memory preference store shared by every store opened from one factory.
class FakePreferenceStoreFactory final : public PreferenceStoreFactory {
public:
    QCoro::Task<std::shared_ptr<KeyValueStore>> open(QStringList allowedKeys) override;
    QCoro::Task<void> deleteAll() override;

    std::shared_ptr<QHash<QString, QVariant>> values = std::make_shared<QHash<QString, QVariant>>();
    std::shared_ptr<bool> failWrites = std::make_shared<bool>(false);
    bool failOpen = false;
    // With failOpen: how many opens still succeed before they fail.
    int opensBeforeFailing = 0;
};

class FakeAppVersionSource final : public AppVersionSource {
public:
    QCoro::Task<AppVersion> read() override { co_return version; }
    AppVersion version{QStringLiteral("1.2.3"), QStringLiteral("45")};
};

class FakeDeviceInfo final : public DeviceInfo {
public:
    QStringList preferredLanguages() const override { return languages; }
    QStringList languages{QStringLiteral("en-US")};
};

class FakeUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl &url) override
    {
        opened << url;
        return succeed;
    }
    QList<QUrl> opened;
    bool succeed = true;
};

// Picks what the test put in `next`: a path, none (cancelled) or, with
// `failure` set, a platform error with that message.
class FakeFileSelector final : public FileSelector {
public:
    QCoro::Task<std::optional<QString>> selectImage(ImageRequest request) override
    {
        requests << request.maxWidth;
        if (failure)
            throw PlatformDialogError(failure->toStdString());
        co_return next;
    }
    std::optional<QString> next;
    std::optional<QString> failure;
    QList<int> requests;
};

// Platform services made of fakes (no window).
PlatformServices fakePlatform();

} // namespace korvel::test
