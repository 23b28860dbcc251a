#pragma once

#include "platform/plugins/paged_document.h"
#include "platform/plugins/plugin_registry.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

// The interfaces of the host's platform plug-ins, in the order the host registers them.
// Each carries the name it is registered under.

// 1. Deep links: the link the application was opened with and the links that arrive later.
class PDeepLinkPlugin : public PPlugin
{
    Q_OBJECT
public:
    static constexpr const char *pluginName = "deep_links";
    using PPlugin::PPlugin;

    // A link from outside longer than this, or with more parameters, is refused where it comes in
    // (by the host and again by the application), before it is parsed: no link of ours comes near
    // either (a sign-in link, the richest, has about ten parameters), and splitting a huge one, or
    // thousands of parameters, would hold up the window.
    static constexpr qsizetype maxLinkLength = 8 * 1024;
    static constexpr qsizetype maxLinkParameters = 32;
    // Whether a link is within both bounds, told from its characters alone.
    static bool isWithinLinkBounds(QStringView link);

    virtual std::optional<QString> initialLink() const = 0;
    virtual std::optional<QString> latestLink() const = 0;
    // Records the link (as the initial one when there is none yet) and emits linkReceived.
    virtual void handleLink(const QString &link) = 0;

Q_SIGNALS:
    void linkReceived(const QString &link);
};

// 2. Application updates from the appcast feed.
class PUpdaterPlugin : public PPlugin
{
    Q_OBJECT
public:
    static constexpr const char *pluginName = "updater";
    using PPlugin::PPlugin;

    // Fetches the feed's bytes (the application hands over its bounded HTTP client); fails with the
    // client's exceptions.
    using FeedFetcher = std::function<QCoro::Task<QByteArray>(QUrl)>;

    virtual void setFeedUrl(const QUrl &url) = 0;
    virtual void setScheduledCheckInterval(int seconds) = 0;
    // Checks the feed; interactive checks show their outcome to the user.
    virtual QCoro::Task<void> checkForUpdates(bool interactive) = 0;
    // How the feed is fetched; a plug-in that fetches on its own may ignore it.
    virtual void setFeedFetcher(FeedFetcher fetcher) { Q_UNUSED(fetcher); }
};

// 3. Save and choose-folder panels. Nothing chosen gives nullopt.
class PFileDialogPlugin : public PPlugin
{
    Q_OBJECT
public:
    static constexpr const char *pluginName = "file_dialogs";
    using PPlugin::PPlugin;

    // One kind of file the save panel offers: its label and extensions without dot ("PDF", {"pdf"}).
    struct FileType
    {
        QString label;
        QStringList extensions;
        bool operator==(const FileType &other) const = default;
    };

    // Asks where to save a file. The panel proposes `suggestedName` (a path opens the panel in its
    // folder) and adds `defaultSuffix` (without dot) to a typed name without it before it checks for
    // an existing file, so the owner confirms replacing the file that will really be written.
    virtual QCoro::Task<std::optional<QString>> saveFile(QString suggestedName, QList<FileType> types,
                                                         QString defaultSuffix) = 0;
    // Asks for a folder; the panel opens in `startFolder` (a folder of its own choice when empty).
    virtual QCoro::Task<std::optional<QString>> chooseFolder(QString startFolder) = 0;
    // Asks once whether the named files that already exist in the folder may be replaced.
    virtual QCoro::Task<bool> confirmReplace(QString folder, QStringList existingFileNames) = 0;
};

// 4. Secure key storage (the system keychain).
class PSecureStoragePlugin : public PPlugin
{
    Q_OBJECT
public:
    static constexpr const char *pluginName = "secure_storage";
    using PPlugin::PPlugin;

    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;
};

// 5. The host's local time-zone name (IANA).
class PTimeZonePlugin : public PPlugin
{
    Q_OBJECT
public:
    static constexpr const char *pluginName = "time_zone";
    using PPlugin::PPlugin;

    virtual QCoro::Task<QString> localTimeZoneName() = 0;
};

// 6. Application version information.
class PVersionInfoPlugin : public PPlugin
{
    Q_OBJECT
public:
    static constexpr const char *pluginName = "version_info";
    using PPlugin::PPlugin;

    struct Info
    {
        QString appName;
        QString version;     // "1.4.0"
        QString buildNumber; // "42"
    };
    virtual QCoro::Task<Info> info() = 0;
};

// 7. Printing of paged documents.
class PPrintingPlugin : public PPlugin
{
    Q_OBJECT
public:
    static constexpr const char *pluginName = "printing";
    using PPlugin::PPlugin;

    // Opens the system print dialog for the named job and, when the owner confirms, prints every
    // page of the document (painted through its one paint routine, off the UI thread); true when it
    // was printed, false when the dialog was cancelled.
    virtual QCoro::Task<bool> print(QString jobName, std::shared_ptr<const PPagedDocument> document) = 0;
};

// 8. The native side of crash reporting.
class PCrashNativePlugin : public PPlugin
{
    Q_OBJECT
public:
    static constexpr const char *pluginName = "crash_native";
    using PPlugin::PPlugin;

    virtual void initialize(const QString &dsn) = 0;
};

// 9. Sharing.
class PSharePlugin : public PPlugin
{
    Q_OBJECT
public:
    static constexpr const char *pluginName = "sharing";
    using PPlugin::PPlugin;

    virtual QCoro::Task<void> shareFiles(QStringList paths) = 0;
};

// 10. Key-value preferences. Values keep their type (bool, qint64, double, QString, QStringList).
class PPreferencesPlugin : public PPlugin
{
    Q_OBJECT
public:
    static constexpr const char *pluginName = "preferences";
    using PPlugin::PPlugin;

    virtual QCoro::Task<QVariantMap> getAll() = 0;
    virtual QCoro::Task<void> setValue(QString key, QVariant value) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;
    virtual QCoro::Task<void> clear() = 0;
};

// 11. Opening URLs in the default browser or mail client.
class PUrlLauncherPlugin : public PPlugin
{
    Q_OBJECT
public:
    static constexpr const char *pluginName = "url_launcher";
    using PPlugin::PPlugin;

    virtual QCoro::Task<bool> canLaunch(QUrl url) = 0;
    virtual QCoro::Task<bool> launch(QUrl url) = 0;
};

namespace PPlugins {
// The registration order of the host.
QStringList registrationOrder();
}
