// sonavire-service: the directory service for Sonavire, with an embedded station store and
// optional demo stations on loopback.

#include "demofleet.h"
#include "directoryservice.h"
#include "dutylock.h"
#include "importers.h"
#include "messageservice.h"
#include "service/offersignature.h"
#include "serviceduties.h"
#include "stationstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <optional>

namespace {

const char* const Usage = R"(Usage:
  sonavire-service [--listen HOST:PORT] [--db STORE] [--demo-stations N] [options]
  sonavire-service import FORMAT FILE [--db STORE] [--genre GENRE]
  sonavire-service keygen FILE     a new key pair for signing update offers: FILE (private)
                                   and FILE.pub (the public key programs are told to trust)

Serves the Sonavire station directory over HTTP until stopped (Ctrl+C or SIGTERM):
  GET /?compress=1[&genre=G][&ip=K1\K2...]   the station list (zlib with compress=1)
  GET /buttons/NAME.bmp                       a station button image
  GET /program/serverinfo.asp?ip=K           a station's page, with a play link
  GET /program/titlesearch.asp?q=WORDS       songs and artists played now and before
  GET|POST /program/forums.asp?ip=K          a station's message board
  GET /program/news.shtml                    the news (the --motd text)
  GET /redirect.asp?url=U                    the click-through (follows only addresses
                                             of the service's own pages and stations)

Options:
  --listen HOST:PORT     address to serve on (default 127.0.0.1:8740)
  --db STORE             the station store: an SQLite file, created on first start
                         (default $XDG_DATA_HOME/sonavire/service.db), or a PostgreSQL
                         database as postgresql://USER[:PASSWORD]@HOST[:PORT]/DBNAME,
                         which any number of services may share (only one of them
                         runs the watcher and the announcer at a time)
  --demo-stations N      also run N demo stations on loopback (default 0)
  --demo-host HOST       address of the demo stations (default 127.0.0.1)
  --demo-port-base PORT  port of the first demo station (default 8801)
  --title-seconds S      how often a demo station's song changes (default 20)
  --request-timeout S    seconds a client has to send its request (default 10)
  --data-dir DIR         folder with demo-loop.mp3 and stations-default.json
  --irc HOST:PORT        announce song changes in #svstu on this IRC server (default off)
  --irc-nick NAME        the announcer's nick (default svsongs)
  --irc-rate N           lines per second the announcer may post after a burst of 4
                         (default 2, safe on any server; a server of your own without
                         flood penalties can take more)
  --watch-interval S     read each imported station's status page or stream metadata
                         every S seconds (at least 60) for its song, listeners, bit rate
                         and uptime; 0 turns it off (default 60 with --irc, else 0)
  --motd FILE            the news file for the message of the day: its text, or header
                         lines, a line "MOTD" and the text (plain or RTF); read at every
                         request (default: a greeting of our own)
  --update-key FILE      sign the update offer of the news file with this private key (from
                         keygen); programs download only offers signed by a key they trust
  --time-report HOST:PORT  where the programs' usage reports arrive on UDP; only totals per
                         installation are kept (default 127.0.0.1:25636; off turns it off)
  --genre GENRE          import: the genre of playlist stations (default Misc)
  --help                 this text

Import formats: yp (Icecast yp.xml), radiobrowser (radio-browser JSON), pls, m3u.
)";

struct TOptions {
    QString Command; // "", "import" or "keygen"
    QStringList Positional;
    QString Listen = "127.0.0.1:8740";
    QString Db;
    int DemoStations = 0;
    QString DemoHost = "127.0.0.1";
    int DemoPortBase = 8801;
    int TitleSeconds = 20;
    int RequestTimeout = 10;
    QString DataDir;
    QString Genre = "Misc";
    QString Irc;
    QString IrcNick = "svsongs";
    int IrcRate = 2;
    int WatchInterval = -1; // -1: the default for the --irc choice
    QString Motd;
    QString UpdateKey;
    QString TimeReport = "127.0.0.1:25636";
};

[[noreturn]] void Fail(const QString& message, int code = 2) {
    std::fprintf(stderr, "sonavire-service: %s\n", qPrintable(message));
    if (code == 2)
        std::fprintf(stderr, "Try 'sonavire-service --help'.\n");
    std::exit(code);
}

int IntOption(const QString& name, const QString& value, int min, int max) {
    bool ok = false;
    const int n = value.toInt(&ok);
    if (!ok || n < min || n > max)
        Fail(QString("%1 needs a whole number from %2 to %3, not '%4'")
                 .arg(name)
                 .arg(min)
                 .arg(max)
                 .arg(value));
    return n;
}

TOptions ParseOptions(const QStringList& args) {
    TOptions o;
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args[i];
        const auto value = [&]() -> QString {
            if (i + 1 >= args.size())
                Fail(a + " needs a value");
            return args[++i];
        };
        if (a == "--help" || a == "-h") {
            std::fputs(Usage, stdout);
            std::exit(0);
        } else if (a == "--listen") {
            o.Listen = value();
        } else if (a == "--db") {
            o.Db = value();
        } else if (a == "--demo-stations") {
            o.DemoStations = IntOption(a, value(), 0, 1000);
        } else if (a == "--demo-host") {
            o.DemoHost = value();
        } else if (a == "--demo-port-base") {
            o.DemoPortBase = IntOption(a, value(), 1, 65535);
        } else if (a == "--title-seconds") {
            o.TitleSeconds = IntOption(a, value(), 1, 86400);
        } else if (a == "--request-timeout") {
            o.RequestTimeout = IntOption(a, value(), 1, 3600);
        } else if (a == "--data-dir") {
            o.DataDir = value();
        } else if (a == "--irc") {
            o.Irc = value();
        } else if (a == "--irc-nick") {
            o.IrcNick = value();
            if (o.IrcNick.isEmpty() || o.IrcNick.contains(u' '))
                Fail("--irc-nick needs a nick without blanks");
        } else if (a == "--irc-rate") {
            o.IrcRate = IntOption(a, value(), 1, 1000);
        } else if (a == "--watch-interval") {
            o.WatchInterval = IntOption(a, value(), 0, 86400);
            if (o.WatchInterval > 0 && o.WatchInterval < 60)
                Fail("--watch-interval is 0 (off) or at least 60 seconds: stations are read "
                     "politely");
        } else if (a == "--motd") {
            o.Motd = value();
            if (!QFileInfo(o.Motd).isReadable())
                Fail("cannot read the news file " + o.Motd, 1);
        } else if (a == "--update-key") {
            o.UpdateKey = value();
        } else if (a == "--time-report") {
            o.TimeReport = value();
        } else if (a == "--genre") {
            o.Genre = value();
        } else if (a.startsWith("-")) {
            Fail("unknown option " + a);
        } else if (o.Command.isEmpty() && o.Positional.isEmpty() &&
                   (a == "import" || a == "keygen")) {
            o.Command = a;
        } else if (!o.Command.isEmpty()) {
            o.Positional << a;
        } else {
            Fail("unexpected argument " + a);
        }
    }
    if (o.Command == "import" && o.Positional.size() != 2)
        Fail("import needs FORMAT and FILE");
    if (o.Command == "keygen" && o.Positional.size() != 1)
        Fail("keygen needs the FILE to write the private key to");
    if (o.DemoPortBase + o.DemoStations - 1 > 65535)
        Fail("the demo stations' ports would pass 65535");
    if (o.WatchInterval < 0)
        o.WatchInterval = o.Irc.isEmpty() ? 0 : 60;
    if (o.Db.isEmpty()) {
        const QString base =
            qEnvironmentVariable("XDG_DATA_HOME", QDir::homePath() + "/.local/share");
        o.Db = base + "/sonavire/service.db";
    }
    return o;
}

QString DataDir(const TOptions& o) {
    if (!o.DataDir.isEmpty())
        return o.DataDir;
    const QString exeDir = QCoreApplication::applicationDirPath();
    for (const QString& candidate :
         {exeDir + "/../share/sonavire", QString(SONAVIRE_SOURCE_DATA_DIR)})
        if (QFileInfo::exists(candidate + "/demo-loop.mp3"))
            return candidate;
    return QString(SONAVIRE_SOURCE_DATA_DIR);
}

TImportResult ImportFile(TImportFormat format, const QByteArray& data, const QString& genre) {
    switch (format) {
    case TImportFormat::YpXml:
        return ImportYpXml(data);
    case TImportFormat::RadioBrowserJson:
        return ImportRadioBrowserJson(data);
    case TImportFormat::Pls:
        return ImportPlaylist(data, true, genre);
    case TImportFormat::M3u:
        return ImportPlaylist(data, false, genre);
    }
    return {};
}

int RunImport(const TOptions& o) {
    TImportFormat format;
    if (!ImportFormatFromName(o.Positional[0], &format))
        Fail("unknown import format '" + o.Positional[0] + "' (yp, radiobrowser, pls, m3u)");
    QFile file(o.Positional[1]);
    if (!file.open(QIODevice::ReadOnly))
        Fail("cannot read " + o.Positional[1] + ": " + file.errorString(), 1);
    const TImportResult result = ImportFile(format, file.readAll(), o.Genre);
    for (const QString& problem : result.Problems)
        std::fprintf(stderr, "skipped: %s\n", qPrintable(problem));
    int written = 0;
    try {
        TStationStore store(o.Db);
        written = result.Stations.empty() ? 0 : store.Upsert(result.Stations);
    } catch (const std::exception& e) {
        Fail(e.what(), 1);
    }
    std::printf("imported %d station(s) from %s into %s; %lld entr%s skipped\n", written,
                qPrintable(o.Positional[1]), qPrintable(DescribeStore(o.Db)),
                (long long)result.Problems.size(), result.Problems.size() == 1 ? "y" : "ies");
    return result.Readable ? 0 : 1;
}

// Writes a new key pair: the private key readable by its owner only, and never over a file
// that is there (a key lost that way could never be had again).
int RunKeygen(const TOptions& o) {
    const QString privateFile = o.Positional[0], publicFile = privateFile + ".pub";
    for (const QString& f : {privateFile, publicFile})
        if (QFileInfo::exists(f) || QFileInfo(f).isSymLink())
            Fail(f + " is there already: choose another name", 1);
    const std::optional<TSigningKeyPair> pair = NewSigningKeyPair();
    if (!pair)
        Fail("no key could be made", 1);
    QFile priv(privateFile);
    if (!priv.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        !priv.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        priv.write(pair->PrivatePem) != pair->PrivatePem.size() || !priv.flush())
        Fail("cannot write " + privateFile + ": " + priv.errorString(), 1);
    QFile pub(publicFile);
    if (!pub.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        pub.write(pair->PublicKey.toLatin1() + "\n") < 0 || !pub.flush())
        Fail("cannot write " + publicFile + ": " + pub.errorString(), 1);
    std::printf("private key: %s (keep it secret; run the service with --update-key %s)\n"
                "public key:  %s\n"
                "Programs download offers signed with it once it is among their trusted keys:\n"
                "  updatekeys=%s  (under [Software\\Velmora\\tavlox] in registry.ini)\n",
                qPrintable(privateFile), qPrintable(privateFile), qPrintable(pair->PublicKey),
                qPrintable(pair->PublicKey));
    return 0;
}

struct THostPort {
    QString Host;
    int Port = 0;
};

// "HOST:PORT" split at its last ":", the port a whole number from 0 to 65535; nothing when the
// text is not that.
std::optional<THostPort> SplitHostPort(const QString& text) {
    const qsizetype colon = text.lastIndexOf(':');
    if (colon <= 0)
        return std::nullopt;
    bool ok = false;
    const int port = text.mid(colon + 1).toInt(&ok);
    if (!ok || port < 0 || port > 65535)
        return std::nullopt;
    return THostPort{text.left(colon), port};
}

int RunService(const TOptions& o, QCoreApplication& app) {
    const std::optional<THostPort> listen = SplitHostPort(o.Listen);
    const QHostAddress address(listen ? listen->Host : QString());
    if (address.isNull())
        Fail("--listen needs HOST:PORT with a numeric address, not '" + o.Listen + "'");
    const int port = listen->Port;

    const auto log = [](const QString& line) {
        std::printf("sonavire-service: %s\n", qPrintable(line));
        std::fflush(stdout);
    };
    std::unique_ptr<TStationStore> store;
    try {
        store = std::make_unique<TStationStore>(o.Db);
    } catch (const std::exception& e) {
        Fail(e.what(), 1);
    }
    store->Log = log;
    const QString data = DataDir(o);
    if (store->IsEmpty()) {
        QFile defaults(data + "/stations-default.json");
        if (defaults.open(QIODevice::ReadOnly))
            store->Upsert(ImportRadioBrowserJson(defaults.readAll()).Stations);
    }

    // Usage reports are welcome but not needed: a port in use (another service on this
    // machine) is said after the service is up, and the service goes on.
    TTimeReportReceiver timeReports(*store);
    QHostAddress reportAddress;
    int reportPort = 0;
    if (o.TimeReport != "off") {
        const std::optional<THostPort> report = SplitHostPort(o.TimeReport);
        reportAddress = QHostAddress(report ? report->Host : QString());
        if (reportAddress.isNull())
            Fail("--time-report needs HOST:PORT with a numeric address, or off, not '" +
                 o.TimeReport + "'");
        reportPort = report->Port;
    }
    TDirectoryService service(*store);
    service.RequestTimeoutMs = o.RequestTimeout * 1000;
    service.MotdFile = o.Motd;
    if (!o.UpdateKey.isEmpty()) {
        QFile key(o.UpdateKey);
        if (!key.open(QIODevice::ReadOnly))
            Fail("cannot read the update key " + o.UpdateKey + ": " + key.errorString(), 1);
        service.UpdateKeyPem = key.read(64 * 1024);
        const std::optional<QString> pub = PublicKeyOf(service.UpdateKeyPem);
        if (!pub)
            Fail(o.UpdateKey + " is not an Ed25519 private key (make one with keygen)", 1);
        log("update offers are signed; programs must trust the key " + *pub);
    }
    service.Pages().NewsFile = o.Motd;
    service.Pages().BannerDir = data + "/banners";
    QString error;
    if (!service.Listen(address, quint16(port), &error))
        Fail("cannot listen on " + o.Listen + ": " + error, 1);

    QSet<QString> demoKeys;
    if (o.DemoStations > 0) {
        QFile loop(data + "/demo-loop.mp3");
        if (!loop.open(QIODevice::ReadOnly))
            Fail("cannot read " + loop.fileName() + " for the demo stations (use --data-dir)", 1);
        TDemoFleet* demo = new TDemoFleet(*store, loop.readAll(), &app);
        if (!demo->Start(o.DemoStations, o.DemoHost, quint16(o.DemoPortBase), o.TitleSeconds,
                         o.RequestTimeout * 1000, &error))
            Fail(error, 1);
        for (const auto& station : demo->Stations())
            demoKeys.insert(station->Config().Host + ":" + QString::number(station->Config().Port));
    }
    TDutyOptions duties;
    if (!o.Irc.isEmpty()) {
        const std::optional<THostPort> irc = SplitHostPort(o.Irc);
        if (!irc || irc->Port == 0)
            Fail("--irc needs HOST:PORT, not '" + o.Irc + "'");
        duties.IrcHost = irc->Host;
        duties.IrcPort = quint16(irc->Port);
        duties.IrcNick = o.IrcNick;
        duties.IrcRate = o.IrcRate;
    }
    duties.WatchInterval = o.WatchInterval;
    duties.Skip = demoKeys;
    TServiceDuties serviceDuties(*store, duties, log);
    // Replicas on one PostgreSQL database take turns: one runs the duties, the others wait.
    std::unique_ptr<IDutyLock> dutyLock;
    if (serviceDuties.Any()) {
        dutyLock = MakeDutyLock(o.Db);
        dutyLock->Log = log;
        dutyLock->OnAcquired = [&serviceDuties] { serviceDuties.Begin(); };
        dutyLock->OnLost = [&serviceDuties] { serviceDuties.End(); };
        dutyLock->Start();
    }
    std::printf("sonavire-service: serving %zu stations on %s:%d (%d demo stations)\n",
                store->Stations().size(), qPrintable(address.toString()), service.Port(),
                o.DemoStations);
    std::fflush(stdout);
    if (o.TimeReport != "off" && !timeReports.Listen(reportAddress, quint16(reportPort), &error))
        log("usage reports are not received: cannot listen on " + o.TimeReport + ": " + error);
    return app.exec();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::signal(SIGPIPE, SIG_IGN);
    for (int sig : {SIGINT, SIGTERM})
        std::signal(sig, [](int) { QCoreApplication::quit(); });
    const TOptions options = ParseOptions(app.arguments());
    if (options.Command == "import")
        return RunImport(options);
    if (options.Command == "keygen")
        return RunKeygen(options);
    return RunService(options, app);
}
