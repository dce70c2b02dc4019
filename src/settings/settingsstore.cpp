/*
 * Holds the program's settings on top of a registry-like store. These are the values the service
 * pushed (links, intervals, addresses), the settings dialog's controls, the window placement and
 * the proxy options. The constructor sets the order: the installation code, then pushed values,
 * then dialog values with the older-key import, then TakeOverNetSettings. Dialog values are driven
 * by the DialogFields table, which names each stored value and the TDialogValues member it fills,
 * so loading and saving walk the same list. Writes that belong together go through a
 * TRegistry::Batch and are committed at the end.
 */
#include "settingsstore.h"

#include "core/error.h"
#include "core/text.h"
#include "core/trace.h"
#include "net/HttpProt.h"
#include "net/WSocket.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>
#include <chrono>

// The stored speedbox value indexes this table, so order and count must stay as they are. The
// speedbox entry in DialogFields takes its item count from this table's size.
const std::array<TConnectionType, 8> ConnectionTypes = {{
    {"28.8k Modem", 24},
    {"33.6k Modem", 28},
    {"56k Modem ", 48},
    {"64k ISDN", 56},
    {"128k ISDN", 112},
    {"256k+ ADSL", 256},
    {"Cable", 256},
    {"T1 or greater", UnlimitedBitRate}, // carries any audio stream
}};

// StreamBufferKBFor parses each label back, so every label must be a number followed by "KB".
const std::array<const char*, 6> StreamBufferSizes = {"16KB", "32KB",  "48KB",
                                                      "64KB", "128KB", "256KB"};

int ConnectionCapacityFor(int speedIndex) {
    // Any index outside the table, including -1, gives 999.
    if (speedIndex < 0 || speedIndex >= int(ConnectionTypes.size()))
        return 999;
    return ConnectionTypes[speedIndex].BitRateLimit;
}

int StreamBufferKBFor(int bufferIndex) {
    // Out-of-range indices and labels that do not parse give 32. "128KB" reads as 128.
    if (bufferIndex < 0 || bufferIndex >= int(StreamBufferSizes.size()))
        return 32;
    const QString item = StreamBufferSizes[bufferIndex];
    bool ok = false;
    const int kb = item.left(item.indexOf("KB")).toInt(&ok);
    return ok ? kb : 32;
}

namespace {

// Dialog values are trimmed of characters 0..32 at both ends on writing and on reading.
// One stored control of the settings dialog, in the order the values are written.
struct TDialogField {
    // The name under the Config key. Every entry sets exactly one of Bool, Text or Index, which
    // decides how its value is read and written.
    const char* Name;
    bool TDialogValues::*Bool = nullptr;
    QString TDialogValues::*Text = nullptr;
    int TDialogValues::*Index = nullptr;
    int ItemCount = 0;                      // for Index: valid values are -1..ItemCount-1
    bool TDialogValues::*Partner = nullptr; // radio button cleared when this one is checked
};

using V = TDialogValues;
// Paired buttons name each other as Partner, so reading "True" for one clears the other. When both
// are stored as "True", the later entry wins. interfacestyle has two items, so it accepts -1, 0 or
// 1.
const TDialogField DialogFields[] = {
    {"disablebanners_Checked", &V::disablebanners},
    {"nick_Text", nullptr, &V::nick},
    {"program_dir_Text", nullptr, &V::program_dir},
    {"chatconnect_Checked", &V::chatconnect},
    {"hidejoins_Checked", &V::hidejoins},
    {"useproxies_Checked", &V::useproxies},
    {"proxyaddr_Text", nullptr, &V::proxyaddr},
    {"proxypass_Text", nullptr, &V::proxypass},
    {"proxyport_Text", nullptr, &V::proxyport},
    {"proxyuser_Text", nullptr, &V::proxyuser},
    {"httpmotdbutt_Checked", &V::httpmotdbutt, nullptr, nullptr, 0, &V::udpmotdbutt},
    {"udpmotdbutt_Checked", &V::udpmotdbutt, nullptr, nullptr, 0, &V::httpmotdbutt},
    {"homechanneledit_Text", nullptr, &V::homechanneledit},
    {"use_taskbar_Checked", &V::use_taskbar},
    {"socksproxyaddr_Text", nullptr, &V::socksproxyaddr},
    {"socksproxypass_Text", nullptr, &V::socksproxypass},
    {"socksproxyuser_Text", nullptr, &V::socksproxyuser},
    {"usesocksproxies_Checked", &V::usesocksproxies},
    {"socks4butt_Checked", &V::socks4butt, nullptr, nullptr, 0, &V::socks5butt},
    {"socks5butt_Checked", &V::socks5butt, nullptr, nullptr, 0, &V::socks4butt},
    {"realname_Text", nullptr, &V::realname},
    {"age_Text", nullptr, &V::age},
    {"email_Text", nullptr, &V::email},
    {"zip_Text", nullptr, &V::zip},
    {"notify_box_Checked", &V::notify_box},
    {"speedbox_ItemIndex", nullptr, nullptr, &V::speedbox, int(ConnectionTypes.size())},
    {"noautoaway_Checked", &V::noautoaway},
    {"skinpathbox_Text", nullptr, &V::skinpathbox},
    {"tcppingbutt_Checked", &V::tcppingbutt, nullptr, nullptr, 0, &V::icmppingbutt},
    {"icmppingbutt_Checked", &V::icmppingbutt, nullptr, nullptr, 0, &V::tcppingbutt},
    {"interfacestyle_ItemIndex", nullptr, nullptr, &V::interfacestyle, 2},
    {"disablegun_Checked", &V::disablegun},
    {"bufferbox_ItemIndex", nullptr, nullptr, &V::bufferbox, int(StreamBufferSizes.size())},
    {"systemframe_Checked", &V::systemframe},
};

bool ParseInt(const QString& text, int& out) {
    // out is left untouched unless the text is a whole number, so callers keep their defaults.
    bool ok = false;
    const int v = text.toInt(&ok);
    if (ok)
        out = v;
    return ok;
}

bool ParsePair(const QString& text, int count, int* out) {
    // Needs exactly count comma-separated integers, so "1,2,3" fails for four. out may be partly
    // written before a later part fails.
    const QStringList parts = text.split(',');
    if (parts.size() != count)
        return false;
    for (int i = 0; i < count; ++i)
        if (!ParseInt(parts[i].trimmed(), out[i]))
            return false;
    return true;
}

} // namespace

std::optional<TWindowPlacement> ReadPlacement(const TRegistry& reg, const QString& key) {
    TWindowPlacement p;
    const auto flags = reg.ReadString(key, "Flags");
    const auto show = reg.ReadString(key, "ShowCmd");
    const auto minmax = reg.ReadString(key, "MinMaxPos");
    const auto norm = reg.ReadString(key, "NormPos");
    const auto ppi = reg.ReadString(key, "PixelsPerInch");
    const auto visible = reg.ReadString(key, "Visible");
    int mm[4], nr[4];
    // Flags, ShowCmd, MinMaxPos and NormPos must all be present and parse, or there is no
    // placement. PixelsPerInch is optional, and Visible is true only for exactly "1".
    if (!flags || !show || !minmax || !norm || !ParseInt(*flags, p.Flags) ||
        !ParseInt(*show, p.ShowCmd) || !ParsePair(*minmax, 4, mm) || !ParsePair(*norm, 4, nr))
        return std::nullopt;
    // MinMaxPos holds min x, min y, max x and max y, the order WritePlacement's quad writes.
    p.MinPos = {mm[0], mm[1]};
    p.MaxPos = {mm[2], mm[3]};
    p.Left = nr[0], p.Top = nr[1], p.Right = nr[2], p.Bottom = nr[3];
    if (ppi)
        ParseInt(*ppi, p.PixelsPerInch);
    p.Visible = visible && *visible == "1";
    return p;
}

bool WritePlacement(TRegistry& reg, const QString& key, const TWindowPlacement& p) {
    TRegistry::Batch batch(reg);
    const auto quad = [](int a, int b, int c, int d) {
        return QString("%1,%2,%3,%4").arg(a).arg(b).arg(c).arg(d);
    };
    reg.WriteString(key, "Flags", QString::number(p.Flags));
    reg.WriteString(key, "ShowCmd", QString::number(p.ShowCmd));
    reg.WriteString(key, "MinMaxPos", quad(p.MinPos.x(), p.MinPos.y(), p.MaxPos.x(), p.MaxPos.y()));
    reg.WriteString(key, "NormPos", quad(p.Left, p.Top, p.Right, p.Bottom));
    reg.WriteString(key, "PixelsPerInch", QString::number(p.PixelsPerInch));
    reg.WriteString(key, "Visible", p.Visible ? "1" : "0");
    // The result is that of the batch commit.
    return batch.Commit();
}

TNetSettings NetSettingsFrom(const TDialogValues& v) {
    TNetSettings n;
    // Each proxy group is copied only while its checkbox is on. The SOCKS port is always "1080",
    // level 5 applies only with the socks5 button checked and 4 otherwise, and authentication is
    // requested whenever a user name is given.
    if (v.usesocksproxies) {
        n.SocksServer = v.socksproxyaddr;
        n.SocksPort = "1080";
        n.SocksUsercode = v.socksproxyuser;
        n.SocksPassword = v.socksproxypass;
        n.SocksLevel = v.socks5butt ? "5" : "4";
        n.SocksAuthentication = !v.socksproxyuser.isEmpty();
    }
    if (v.useproxies) {
        n.ProxyHost = v.proxyaddr;
        n.ProxyPort = v.proxyport;
        n.ProxyUsername = v.proxyuser;
        n.ProxyPassword = v.proxypass;
    }
    // Only the ICMP choice turns pinging on; the TCP button maps to Off.
    n.PingMode = v.icmppingbutt ? TPingMode::ICMP : TPingMode::Off;
    return n;
}

TSettingsStore::TSettingsStore(TRegistry& registry) : FReg(registry) {
    EnsureInstallationCode();
    ReadPushedValues();
    LoadDialogValues(); // includes the import of older values
    TakeOverNetSettings();
}

QString TSettingsStore::ReadSetting(const QString& name) const {
    return FReg.ReadString(RegKeys::Product, name).value_or(QString());
}

void TSettingsStore::WriteSetting(const QString& name, const QString& value) {
    // Throws EError naming the value when the store refuses the write.
    if (!FReg.WriteString(RegKeys::Product, name, value))
        throw EError(QString("Failed to set data for '%1'").arg(name));
}

void TSettingsStore::WriteSettings(const std::vector<std::pair<QString, QString>>& values,
                                   const QStringList& clearFirst) {
    // An empty values list does nothing, not even the deletions. Otherwise the clearFirst
    // deletions and the writes share one batch. Every step is attempted even after a failure, and
    // any failure or a failed commit throws, naming the first value.
    if (values.empty())
        return;
    TRegistry::Batch batch(FReg);
    bool written = true;
    for (const QString& name : clearFirst)
        if (FReg.ValueExists(RegKeys::Product, name))
            written = FReg.DeleteValue(RegKeys::Product, name) && written;
    for (const auto& [name, value] : values)
        written = FReg.WriteString(RegKeys::Product, name, value) && written;
    if (!batch.Commit() || !written)
        throw EError(QString("Failed to set data for '%1'").arg(values.front().first));
}

void TSettingsStore::RememberSetting(const QString& name, const QString& value) noexcept {
    // Reports the failure on the error console instead of throwing.
    try {
        WriteSetting(name, value);
    } catch (const EError& e) {
        ConsoleWrite(e.Message(), ErrOut);
    }
}

QByteArray TSettingsStore::AcceptedCertificate(const QString& server) const {
    // The fingerprint is kept as Latin-1 text under the server's name, and an unknown server gives
    // an empty array.
    return FReg.ReadString(RegKeys::ChatCertificates, server).value_or(QString()).toLatin1();
}

void TSettingsStore::AcceptCertificate(const QString& server,
                                       const QByteArray& fingerprint) noexcept {
    if (!FReg.WriteString(RegKeys::ChatCertificates, server, QString::fromLatin1(fingerprint)))
        ConsoleWrite("Failed to remember the certificate of " + server, ErrOut);
}

TButtonLinks TSettingsStore::ReadLink(const QString& record, const QString& defText,
                                      const QString& defUrl, const QString& defHint) const {
    // text, url and hint fall back to their defaults separately, each when its pushed value
    // (record plus part, such as "lb1url") is empty.
    const auto orDefault = [this, &record](const char* part, const QString& def) {
        const QString v = ReadSetting(record + part);
        return v.isEmpty() ? def : v;
    };
    return {orDefault("text", defText), orDefault("url", defUrl), orDefault("hint", defHint)};
}

void TSettingsStore::EnsureInstallationCode() {
    Code = ReadSetting("code");
    if (!Code.isEmpty())
        return;
    // The generator is seeded once from the system generator. Each character is drawn below 128
    // and redrawn until it is an ASCII letter or digit, giving four groups of four joined by '-'.
    QRandomGenerator rng(QRandomGenerator::system()->generate());
    QString code;
    for (int group = 0; group < 4; ++group) {
        if (group > 0)
            code += '-';
        for (int i = 0; i < 4; ++i) {
            QChar c;
            do {
                c = QChar(rng.bounded(128));
            } while (!(c.isDigit() || (c.unicode() < 128 && c.isLetter())));
            code += c;
        }
    }
    Code = code;
    try {
        WriteSetting("code", Code);
    } catch (const EError&) {
        // An unwritable store only means a new code at the next start.
    }
}

QStringList TSettingsStore::TrustedUpdateKeys() const {
    // The release key: its private half signs our own offers and is not in the source.
    QStringList keys{QStringLiteral("90a+2R3nqmvi2Fc2zT8oYOY7KZF2UvGcemZFJGBye2w=")};
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    keys << ReadSetting("updatekeys").split(separators, Qt::SkipEmptyParts);
    return keys;
}

void TSettingsStore::ReadPushedValues() {
    const QString site = Const.website;
    buycd = ReadLink("buycd", "", site + "buycd?q=%CD%", "");
    // Both end in "SITE=" + the site code + "/": a genre's "AREA=M_GENRE/" goes after it.
    banner = ReadLink("banner", site + "banners/SITE=sonavire/",
                      site + "bannerclick/SITE=sonavire/", "");
    lb[0] = ReadLink("lb1", "Top Stations", site + "top", "The most listened stations right now");
    lb[1] = ReadLink("lb2", "Sonavire Home", site, "Read the latest Sonavire news");
    lb[2] = ReadLink("lb3", "Set up a Server", site + "dj",
                     "Learn how to be a DJ and run your own server!");
    lb[3] = ReadLink("lb4", "Sonavire Forums", site + "forums", "Talk to us!");
    lb[4] = ReadLink("lb5", "Song Search", site + "search", "Find a song on the air");
    company = ReadLink("company", "", site, "Sonavire official web site");
    velmora = ReadLink("velmora", "", site, "Powered by Sonavire");
    help = ReadLink("help", "", site + "help", "");
    feedback = ReadLink("feedback", "", site + "contact", "");
    skins = ReadLink("skins", "", site + "skins", "");

    // BannerInterval keeps its earlier value when the pushed one is missing or not a number.
    bool ok = false;
    const int interval = ReadSetting("bannerinterval").toInt(&ok);
    if (ok)
        BannerInterval = interval;
    const QString dist = ReadSetting("distcode");
    // A missing code and "N" both become "Normal".
    DistCode = (dist.isEmpty() || dist == "N") ? QStringLiteral("Normal") : dist;

    // Runs after every link and value above is set.
    if (OnLinksRead)
        OnLinksRead(*this);
}

void TSettingsStore::LoadDialogValues() {
    // Start from the defaults so that a reload (the dialog's Cancel) also drops edits of
    // values the store does not hold yet.
    Values = TDialogValues{};
    for (const TDialogField& f : DialogFields) {
        const auto stored = FReg.ReadString(RegKeys::Config, f.Name);
        // A value missing from the store leaves the field's default.
        if (!stored)
            continue;
        const QString value = TrimControlChars(*stored);
        if (f.Bool) {
            const QString lower = value.toLower();
            if (lower != "true" && lower != "false")
                continue; // unreadable: the control keeps its default
            Values.*f.Bool = lower == "true";
            if (Values.*f.Bool && f.Partner)
                Values.*f.Partner = false;
        } else if (f.Text) {
            Values.*f.Text = value;
        } else {
            int index = 0;
            // Indices outside -1..ItemCount-1 are ignored.
            if (ParseInt(value, index) && index >= -1 && index < f.ItemCount)
                Values.*f.Index = index;
        }
    }
    // Placement is empty when any required part is missing or unreadable. The import follows, so
    // it sees the values just read.
    Placement = ReadPlacement(FReg, RegKeys::Config);
    ImportOlderValues();
}

void TSettingsStore::SaveDialogValues() {
    // Every field is written in one batch: booleans as "True"/"False", text trimmed, indices as
    // numbers. Placement is written only when present. Only a failed commit throws, and it names
    // the last field.
    TRegistry::Batch batch(FReg);
    for (const TDialogField& f : DialogFields) {
        QString value;
        if (f.Bool)
            value = Values.*f.Bool ? "True" : "False";
        else if (f.Text)
            value = TrimControlChars(Values.*f.Text);
        else
            value = QString::number(Values.*f.Index);
        FReg.WriteString(RegKeys::Config, f.Name, value);
    }
    if (Placement)
        WritePlacement(FReg, RegKeys::Config, *Placement);
    if (!batch.Commit())
        throw EError(QString("Failed to set data for '%1'").arg(std::end(DialogFields)[-1].Name));
}

void TSettingsStore::ImportOlderValues() {
    // Runs only while realname is empty. The older "email2" value goes into email.
    if (!Values.realname.isEmpty())
        return;
    // Only values the older key really holds are taken, so nothing entered since is lost.
    const auto takeOlder = [this](const char* name, QString& field) {
        const QString v =
            TrimControlChars(FReg.ReadString(RegKeys::OlderMp3, name).value_or(QString()));
        if (!v.isEmpty())
            field = v;
    };
    takeOlder("realname", Values.realname);
    takeOlder("email2", Values.email);
    takeOlder("age", Values.age);
    takeOlder("zip", Values.zip);
}

QString TSettingsStore::SkinName() const {
    // An empty skin path means the default skin.
    return Values.skinpathbox.isEmpty() ? Const.defaultskin : Values.skinpathbox;
}

bool TSettingsStore::PlayerSetupNeeded(
    const std::function<bool(const QString&)>& playerFound) const {
    // An empty setting is a player too: the default player from the search path.
    return !playerFound(Values.program_dir);
}

QString TSettingsStore::RedirectPage() const {
    const QString v = ReadSetting("redirecturl");
    return v.isEmpty() ? Const.website + "redirect.asp" : v;
}

int64_t TickCount() {
    // Milliseconds from steady_clock, which does not follow wall-clock changes, so only
    // differences between calls mean anything.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void TSettingsStore::SetHttpProxy(THttpCli& client) const {
    client.Proxy = Net.ProxyHost;
    // With a proxy host set, its port is used and the SOCKS settings are not applied. Without one,
    // the port becomes "80" and the SOCKS settings go onto the control socket.
    client.ProxyPort = Net.ProxyHost.isEmpty() ? QStringLiteral("80") : Net.ProxyPort;
    client.ProxyUsername = Net.ProxyUsername;
    client.ProxyPassword = Net.ProxyPassword;
    if (Net.ProxyHost.isEmpty())
        SetSocksProxy(client.CtrlSocket());
}

void TSettingsStore::SetSocksProxy(TWSocket& socket) const {
    socket.SetSocksServer(Net.SocksServer);
    // With no SOCKS server the port is cleared, and the socket's level and authentication are left
    // as they were.
    socket.SetSocksPort(Net.SocksServer.isEmpty() ? QString() : Net.SocksPort);
    socket.SetSocksUsercode(Net.SocksUsercode);
    socket.SetSocksPassword(Net.SocksPassword);
    if (!Net.SocksServer.isEmpty()) {
        socket.SetSocksLevel(Net.SocksLevel);
        socket.SetSocksAuthentication(Net.SocksAuthentication ? socksAuthenticateUsercode
                                                              : socksNoAuthentication);
    }
}

QString TSettingsStore::DirectoryURL() const {
    // These addresses and the time-report host and port each use a stored override when it is not
    // empty, and a built-in value otherwise.
    const QString v = ReadSetting("directoryurl");
    return v.isEmpty() ? Const.website + "?compress=1" : v;
}

QString TSettingsStore::MotdURL() const {
    const QString v = ReadSetting("motdurl");
    return v.isEmpty() ? Const.motdurl : v;
}

QString TSettingsStore::TimeReportHost() const {
    const QString v = ReadSetting("timereporthost");
    return v.isEmpty() ? Const.timehost : v;
}

QString TSettingsStore::TimeReportPort() const {
    const QString v = ReadSetting("timereportport");
    return v.isEmpty() ? Const.timeport : v;
}
