#pragma once

#include <QJsonObject>
#include <QString>

// A published release of the application: its version text and build number.
class AppVersionInfo
{
public:
    AppVersionInfo() = default;
    AppVersionInfo(QString version, int buildNumber);

    // From an app_versions row: "version" in its text form ("" when absent); "build_number" when it
    // is an integer, else its text form parsed as a decimal integer, 0 when that fails.
    static AppVersionInfo fromJson(const QJsonObject &row);

    const QString &version() const { return m_version; }
    int buildNumber() const { return m_buildNumber; }

    // Whether this release is newer than the running one: the versions decide (their runs of digits
    // compared in order, a missing run counting as 0, so "1.2" equals "1.2.0" and "1.10" is newer
    // than "1.9"); equal versions compare by build number.
    bool isNewerThan(int runningBuildNumber, const QString &runningVersion) const;

    friend bool operator==(const AppVersionInfo &a, const AppVersionInfo &b) = default;

private:
    QString m_version;
    int m_buildNumber = 0;
};
