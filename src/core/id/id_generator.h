#pragma once

#include <QString>

namespace korvel {

enum class UuidVersion { v4, v7 };

class IdGenerator {
public:
    virtual ~IdGenerator() = default;
    virtual QString generate() = 0;
};

// Record ids: canonical lower-case UUID text. Version 7 ids begin with the
// Unix time in milliseconds, so later ids sort after earlier ones.
class UuidIdGenerator final : public IdGenerator {
public:
    explicit UuidIdGenerator(UuidVersion version = UuidVersion::v7);
    QString generate() override;
    UuidVersion version() const { return version_; }

    static QString v7(qint64 unixMillis);
    static QString v4();

private:
    UuidVersion version_;
};

} // namespace korvel
