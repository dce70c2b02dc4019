#pragma once
// The settings object: what the user configured (dialog values), what the message-of-the-day
// service pushed (plain values and link records), and the product's built-in constants.
// Non-visual; the settings dialog binds its controls to `Values`.

#include "platform/icmp.h"
#include "platform/registry.h"

#include <QRect>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace RegKeys {
inline const QString Product = QStringLiteral("Software\\Velmora\\tavlox");
inline const QString Config = Product + QStringLiteral("\\config");
inline const QString Columns = Config + QStringLiteral("\\Columns");
inline const QString Sort = Config + QStringLiteral("\\Sort");
inline const QString MainForm = Product + QStringLiteral("\\mainform");
inline const QString OlderMp3 = Product + QStringLiteral("\\mp3");
inline const QString Notification = QStringLiteral("Software\\Velmora\\vivovozi\\Notification");
// Chat servers' certificates the user accepted: value name "host:port", value the SHA-256.
inline const QString ChatCertificates = Product + QStringLiteral("\\chat\\certificates");
} // namespace RegKeys

// A link record: caption (or image address), address and hint.
struct TButtonLinks {
    QString Text, Url, Hint;
    bool operator==(const TButtonLinks&) const = default;
};

// The settings dialog's stored controls, with their defaults.
struct TDialogValues {
    bool disablebanners = false;
    QString nick;
    QString program_dir;
    bool chatconnect = true;
    bool hidejoins = false;
    bool useproxies = false;
    QString proxyaddr, proxypass;
    QString proxyport = QStringLiteral("80");
    QString proxyuser;
    bool httpmotdbutt = true, udpmotdbutt = false;
    QString homechanneledit;
    bool use_taskbar = false;
    QString socksproxyaddr, socksproxypass, socksproxyuser;
    bool usesocksproxies = false, socks4butt = false, socks5butt = true;
    QString realname, age, email, zip;
    bool notify_box = true;
    int speedbox = 7; // "T1 or greater": no warning for any station
    bool noautoaway = false;
    QString skinpathbox;
    bool tcppingbutt = false, icmppingbutt = true;
    int interfacestyle = 0;
    bool disablegun = false;
    int bufferbox = 1;
    // The main window keeps the desktop's own frame instead of the skin's shaped one.
    bool systemframe = false;

    bool operator==(const TDialogValues&) const = default;
};

// A window's stored placement (six values in the window's key).
struct TWindowPlacement {
    int Flags = 0;
    int ShowCmd = 1;
    QPoint MinPos{-1, -1}, MaxPos{-1, -1};
    int Left = 0, Top = 0, Right = 0, Bottom = 0; // normal rectangle
    int PixelsPerInch = 96;
    bool Visible = false;
    bool operator==(const TWindowPlacement&) const = default;
};
std::optional<TWindowPlacement> ReadPlacement(const TRegistry& reg, const QString& key);
bool WritePlacement(TRegistry& reg, const QString& key, const TWindowPlacement& p);

// Proxy and ping settings copied out of the dialog values for the network code.
struct TNetSettings {
    QString SocksServer, SocksPort, SocksUsercode, SocksPassword, SocksLevel;
    bool SocksAuthentication = false;
    QString ProxyHost, ProxyPort, ProxyUsername, ProxyPassword;
    TPingMode PingMode = TPingMode::ICMP;
    bool operator==(const TNetSettings&) const = default;
};
TNetSettings NetSettingsFrom(const TDialogValues& v);

// Windows colour values: red in the low byte.
struct TColours {
    uint32_t primarycolor = 8342861;
    uint32_t secondarycolor = 8342861;
    uint32_t primaryfontcolor = 16777215;
    uint32_t secondaryfontcolor = 16777215;
    uint32_t tertiarycolor = 6436149;
    uint32_t tertiaryfontcolor = 51709;
    uint32_t altlinecolor = 13421772;
    uint32_t altlinefontcolor = 0;
    uint32_t highlightcolor = 65535;
};

// Built-in constants; every service address defaults to our own service on loopback.
struct TConstants {
    int productid = 2;
    QString versionMajor = QStringLiteral("10"), versionMinor = QStringLiteral("01"),
            versionRelease = QStringLiteral("26");
    QString versionuniqueid = QStringLiteral("100126");
    QString productcode = QStringLiteral("tavlox");
    QString website = QStringLiteral("http://127.0.0.1:8740/");
    QString motdurl = QStringLiteral("http://127.0.0.1:8740/motd/motd.asp?cmd=");
    QString timehost = QStringLiteral("127.0.0.1");
    QString timeport = QStringLiteral("25636");
    QString chatserver = QStringLiteral("127.0.0.1");
    QString defaultchannel = QStringLiteral("#Sonavire");
    QString playerprogram = QStringLiteral("winamp.exe");
    QString playerfolder = QStringLiteral("winamp");
    QString skinsfolder = QStringLiteral("/skins");
    QString defaultskin = QStringLiteral("default");
    int minskinversion = 2;
    int makerbuttonmintop = 344;
};

// Connection types: item texts and the highest bit rate (kbit/s) each plays without a warning.
struct TConnectionType {
    const char* Text;
    int BitRateLimit;
};
inline constexpr int UnlimitedBitRate = 1 << 30;
extern const std::array<TConnectionType, 8> ConnectionTypes;
int ConnectionCapacityFor(int speedIndex); // 999 when none is selected

extern const std::array<const char*, 6> StreamBufferSizes;
int StreamBufferKBFor(int bufferIndex); // 32 when the item cannot be read

class THttpCli;
class TWSocket;

class TSettingsStore {
public:
    // Runs the creation steps: constants, installation code, links and pushed values,
    // dialog values, older-key import, network settings.
    explicit TSettingsStore(TRegistry& registry);

    // Plain values under the product key. A missing value reads as "".
    QString ReadSetting(const QString& name) const;
    // Throws EError "Failed to set data for '<name>'" when the write fails.
    void WriteSetting(const QString& name, const QString& value);
    // Several values written together, the file saved once, after the values named in
    // `clearFirst` are deleted (an update offer replaces an older one whole). Throws like
    // WriteSetting, naming the first value, when the file cannot be written.
    void WriteSettings(const std::vector<std::pair<QString, QString>>& values,
                       const QStringList& clearFirst = {});
    // For values the program only remembers (the genre, the tips choice, ...): a failed write
    // is noted on the console and the program goes on; the value is kept for this run.
    void RememberSetting(const QString& name, const QString& value) noexcept;
    // The chat server certificate the user accepted for "host:port" (its SHA-256, hex), and
    // the choice to accept one; empty when none was.
    QByteArray AcceptedCertificate(const QString& server) const;
    void AcceptCertificate(const QString& server, const QByteArray& fingerprint) noexcept;

    TButtonLinks ReadLink(const QString& record, const QString& defText, const QString& defUrl,
                          const QString& defHint) const;

    void LoadDialogValues();
    void SaveDialogValues(); // throws like WriteSetting
    // Reads the link records, "bannerinterval" and "distcode" (again after a message of the day).
    void ReadPushedValues();
    // Copies the proxy and ping settings for the network code.
    void TakeOverNetSettings() { Net = NetSettingsFrom(Values); }
    // Prepares an HTTP client before a request: the HTTP proxy when one is set, else the
    // SOCKS proxy (when one is set) on its socket. The client must be Ready.
    void SetHttpProxy(THttpCli& client) const;
    // Gives a closed socket the SOCKS settings, or clears them.
    void SetSocksProxy(TWSocket& socket) const;

    int ConnectionCapacity() const { return ConnectionCapacityFor(Values.speedbox); }
    int StreamBufferKB() const { return StreamBufferKBFor(Values.bufferbox); }
    QString SkinName() const;
    // "autorefresh": anything but "0", a missing value included, means on.
    bool AutoRefresh() const { return ReadSetting("autorefresh") != "0"; }
    // Public keys (base64) whose signed update offers the updater takes: the project's release
    // key, built in, and those the user added (plain value "updatekeys", separated by blanks
    // or commas; a service never pushes it).
    QStringList TrustedUpdateKeys() const;
    // Who posts the song lines in the song channel (plain value "songannouncer", default
    // "svsongs"): lines from anyone else are not songs.
    QString SongAnnouncer() const {
        const QString nick = ReadSetting("songannouncer").trimmed();
        return nick.isEmpty() ? QStringLiteral("svsongs") : nick;
    }
    // True when the configured player (empty: the default player) cannot be found.
    bool PlayerSetupNeeded(const std::function<bool(const QString&)>& playerFound) const;

    // Plain values of our own with their defaults.
    QString RedirectPage() const;
    // "directoryurl": the station list's base address (the request adds the genre or selection).
    QString DirectoryURL() const;
    // "motdurl": the message-of-the-day request address, ending in "cmd=".
    QString MotdURL() const;
    // "timereporthost" and "timereportport": where the usage report goes at close.
    QString TimeReportHost() const;
    QString TimeReportPort() const;

    TDialogValues Values;
    std::optional<TWindowPlacement> Placement; // the settings dialog's
    TNetSettings Net;
    TColours Colours;
    TConstants Const;
    QString Code;
    int BannerInterval = 300000;
    QString DistCode = QStringLiteral("Normal");

    TButtonLinks buycd, banner, company, velmora, help, feedback, skins;

    // Run bookkeeping for the usage report: start of the run, last restore of the main
    // window (0 while minimised), and the milliseconds it has been visible.
    int64_t RunStartTick = 0, LastRestoreTick = 0, VisibleTime = 0;
    std::array<TButtonLinks, 5> lb;

    // Raised after the link records were read, so the main window can set its buttons.
    std::function<void(const TSettingsStore&)> OnLinksRead;

private:
    void EnsureInstallationCode();
    void ImportOlderValues();

    TRegistry& FReg;
};

// Milliseconds on a steady clock.
int64_t TickCount();
