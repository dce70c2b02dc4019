/*
 * Holds the station-list state behind the main window and drives the server list through its
 * callbacks. Answered stations come to StationDone, and completion comes to ListComplete. New rows
 * collect in FNewRows and reach the model in batches from a single-shot timer, and every path that
 * empties or replaces rows flushes that batch first. Refresh, favourites and genre operations
 * share FRefreshing, FFavoritesDown and FGenreIndex, and report only through the On callbacks,
 * each checked before use. Favourites and genres are written as soon as they change.
 */
#include "stationbrowser.h"

#include "core/error.h"
#include "core/httpurl.h"
#include "core/playlist.h"
#include "core/trace.h"
#include "settings/settingsstore.h"

#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <utility>

const QString TStationBrowser::PlaceholderText =
    QStringLiteral("Select a genre or click refresh to start");
const QString TStationBrowser::NoFavoritesText = QStringLiteral(
    "You do not have any servers on your favorites list.\r\nTo add a server to your favorites "
    "list, right click it and select 'Add to Favorites'");

TStationBrowser::TStationBrowser(TSettingsStore& settings, const QString& dataDir, QObject* parent)
    : QObject(parent), FSettings(settings), FDataDir(dataDir) {
    List.BaseURL = settings.DirectoryURL();
    ApplySettings();
    List.OnStation = [this](TCustomServerList*, TCustomServer* s) { StationDone(s); };
    List.OnProgress = [this](TCustomServerList*, int percent, const QString& text) {
        if (OnProgress)
            OnProgress(percent, text);
    };
    List.OnComplete = [this](TCustomServerList*) { ListComplete(); };
    Model.AddPlaceholder(PlaceholderText);
    // StationDone starts the timer only when it is idle, so stations answering within one interval
    // arrive in a single AddRows call.
    FRowTimer.setSingleShot(true);
    FRowTimer.setInterval(RowBatchMs);
    connect(&FRowTimer, &QTimer::timeout, this, &TStationBrowser::FlushRows);
}

void TStationBrowser::FlushRows() {
    // The timer is stopped so that an early flush is not followed by an empty one. The vector is
    // cleared after the move because a moved-from vector's contents are unspecified.
    FRowTimer.stop();
    if (FNewRows.empty())
        return;
    Model.AddRows(std::move(FNewRows));
    FNewRows.clear();
}

TStationBrowser::~TStationBrowser() {
    List.ShuttingDown = true;
}

void TStationBrowser::ApplySettings() {
    const TNetSettings& n = FSettings.Net;
    List.ProxyHost = n.ProxyHost;
    List.ProxyPort = n.ProxyPort;
    List.ProxyUsername = n.ProxyUsername;
    List.ProxyPassword = n.ProxyPassword;
    List.PingMode = n.PingMode;
}

void TStationBrowser::LoadFiles() {
    Favorites.Load(FavoritesFile());
    Genres.Load(GenresFile());
    // An unusable stored value selects index 0. Any other genre than "(All Servers)" sets the
    // default channel, e.g. "#Jazz".
    FGenreIndex = Genres.IndexFromSetting(FSettings.ReadSetting("genre"));
    const QString genre = Genres.Name(FGenreIndex);
    if (genre != TGenreList::AllServers)
        FSettings.Const.defaultchannel = "#" + genre;
}

namespace {

// Runs a save; what failed comes back as its message (empty when it worked).
template <typename TSave> QString Attempt(TSave save) {
    try {
        save();
        return {};
    } catch (const EError& e) {
        return e.Message();
    }
}

} // namespace

void TStationBrowser::SaveFiles() {
    // Both are tried; a failure of one does not keep the other from being written.
    QStringList failures{Attempt([this] { Favorites.Save(FavoritesFile()); }),
                         Attempt([this] { Genres.Save(GenresFile()); })};
    // A save that worked gives an empty string, and removing those leaves only real messages to
    // join.
    failures.removeAll(QString());
    if (!failures.isEmpty())
        throw EError(failures.join("\r\n"));
}

// Written when they change. A failure is told when it happens (once, until a save works
// again: a full disk would otherwise bring a box at every click), and again at exit.
void TStationBrowser::FavoritesChanged() {
    const QString failure = Attempt([this] { Favorites.Save(FavoritesFile()); });
    if (!failure.isEmpty()) {
        ConsoleWrite(failure, ErrOut);
        // std::exchange returns the old flag, so only the first failure after a working save
        // brings a message box. Every failure still goes to the console.
        if (!std::exchange(FFavoritesUnsaved, true) && OnMessage)
            OnMessage("Your favourites could not be saved:\r\n" + failure +
                      "\r\nThey are kept while Sonavire runs and saved again at the next "
                      "change and at exit.");
        return;
    }
    FFavoritesUnsaved = false;
}

void TStationBrowser::GenresChanged() {
    if (const QString failure = Attempt([this] { Genres.Save(GenresFile()); }); !failure.isEmpty())
        ConsoleWrite(failure, ErrOut);
}

void TStationBrowser::AddFavorite(const QString& key) {
    Favorites.Add(key);
    FavoritesChanged();
}

QString TStationBrowser::ExportFavorites(const QString& file, TPlaylistFormat format) const {
    // The names the rows show, found in one pass over the rows (the first row of a key wins).
    QHash<QString, QString> names;
    // Keys that no row shows get an empty name, and FavoriteEntries replaces that with the key.
    if (!Favorites.IsEmpty())
        for (int r = 0; r < Model.rowCount(); ++r)
            if (const TSCServer* s = Model.Station(r)) {
                const QString key = s->Info().StationKey();
                if (!names.contains(key))
                    names.insert(key, s->Info().Name);
            }
    const QByteArray data = WritePlaylist(
        FavoriteEntries(Favorites, [&names](const QString& key) { return names.value(key); }),
        format);
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit())
        return "The favourites could not be written to " + file + ": " + out.errorString();
    return {};
}

QString TStationBrowser::ImportFavorites(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return "The playlist " + file + " could not be read: " + in.errorString();
    // The size is checked before reading, and at most one byte past the limit is read.
    if (in.size() > MaxPlaylistBytes)
        return "The playlist " + file + " was not read: it is larger than 4 MiB.";
    const QByteArray data = in.read(MaxPlaylistBytes + 1);
    // The format is judged from the name and the content. An unknown one leaves the favourites
    // untouched.
    const std::optional<TPlaylistFormat> format = PlaylistFormatOf(file, data);
    if (!format)
        return "The file " + file +
               " is not a playlist Sonavire knows (.pls, .m3u, .xspf or a "
               "radio-browser export).";
    const TFavoritesImport result = ::ImportFavorites(Favorites, ReadPlaylist(data, *format));
    // Only new keys cause a write.
    if (result.Added > 0)
        FavoritesChanged();
    return ImportSummary(result);
}

bool TStationBrowser::AutoRefresh() const {
    return FSettings.AutoRefresh();
}

void TStationBrowser::SetAutoRefresh(bool on) {
    FSettings.RememberSetting("autorefresh", on ? "1" : "0");
}

void TStationBrowser::SelectGenre(int index, bool refreshAction) {
    if (index < 0 || index >= Genres.Count())
        return;
    FGenreIndex = index;
    const QString genre = Genres.Name(index);
    // The "(Favorites)" entry never starts a directory request. With no favourites the user is
    // told, and during a refresh only the index changes.
    if (genre == TGenreList::Favorites) {
        if (Favorites.IsEmpty()) {
            if (OnMessage)
                OnMessage(NoFavoritesText);
        } else if (!FRefreshing) {
            Model.Clear();
            LoadFavorites();
        }
        return;
    }
    // Without auto-refresh a single click only moves the index, and a later refresh uses it.
    if (!refreshAction && !AutoRefresh())
        return;
    ReleaseFavorites(); // a genre chosen shows that genre, not the favourites
    FSettings.RememberSetting("genre", QString::number(index));
    // The rows are emptied and FRestartPending set. RefreshButton below then aborts the running
    // request, and ListComplete restarts with the new genre when it comes.
    if (FRefreshing) {
        FRestartPending = true;
        EmptyRowsKeepingStations();
    }
    if (OnJoinChannel)
        OnJoinChannel(TGenreList::ChatChannelFor(genre));
    RefreshButton();
}

void TStationBrowser::HighlightGenre(int index) {
    if (index >= 0 && index < Genres.Count())
        FGenreIndex = index;
}

void TStationBrowser::ReleaseFavorites() {
    if (!FFavoritesDown)
        return;
    FFavoritesDown = false;
    FSavedRows.reset(); // the genre's new list replaces the rows kept under the favourites
    if (OnFavoritesButtonState)
        OnFavoritesButtonState(false);
}

void TStationBrowser::ReportListenerSummary(qint64 listeners, int stations) {
    if (OnListenerSummary)
        OnListenerSummary(QString("%1 %2 on %3 %4")
                              .arg(listeners)
                              .arg(listeners == 1 ? "listener" : "listeners")
                              .arg(stations)
                              .arg(stations == 1 ? "server" : "servers"));
}

int TStationBrowser::AddGenre(const QString& name) {
    if (name.isEmpty())
        return -1;
    const int index = Genres.Add(name);
    // A name inserted at or before the selection pushes it down one: with 4 selected and the
    // insert at 2, the selection becomes 5.
    if (index <= FGenreIndex)
        ++FGenreIndex;
    GenresChanged();
    return index;
}

void TStationBrowser::DeleteGenre(int index) {
    if (!Genres.Delete(index))
        return;
    // Deleting above the selection shifts it up. Deleting the selected last entry would leave it
    // past the end, which qBound pulls back.
    if (index < FGenreIndex)
        --FGenreIndex;
    FGenreIndex = qBound(0, FGenreIndex, Genres.Count() - 1);
    GenresChanged();
}

void TStationBrowser::ResetGenres() {
    Genres.ResetToDefaults();
    FGenreIndex = 0;
    GenresChanged();
}

void TStationBrowser::EmptyRowsKeepingStations() {
    // The pending batch is flushed first so those rows are taken out too.
    FlushRows();
    for (auto& s : Model.TakeAll())
        FPendingFree.push_back(std::move(s));
}

void TStationBrowser::RefreshButton() {
    // The genre is fixed only when idle, so a press during a refresh does not change the query
    // being aborted. An empty list gets "(All Servers)" back so that some index exists.
    if (!FRefreshing) {
        FRestartPending = false;
        if (Genres.Count() == 0)
            Genres.Add(TGenreList::AllServers);
        FGenreIndex = qBound(0, FGenreIndex, Genres.Count() - 1);
        FCurrentGenre = Genres.Name(FGenreIndex).toLower();
        List.ExtraQuery = TGenreList::ExtraQueryFor(FCurrentGenre);
    }
    if (OnRefreshButtonState)
        OnRefreshButtonState(true);
    if (FRefreshing) {
        List.Abort(); // a second press cancels
        return;
    }
    FlushRows();
    Model.Clear();
    // With the button down, refresh reloads the favourites. If they were emptied meanwhile, the
    // button is let up and the genre is fetched instead.
    if (FFavoritesDown && !Favorites.IsEmpty()) {
        LoadFavorites();
        return;
    }
    if (FFavoritesDown) {
        FFavoritesDown = false;
        FSavedRows.reset();
        if (OnFavoritesButtonState)
            OnFavoritesButtonState(false);
    }
    FRefreshing = true;
    FPartialRefresh = false;
    // BaseURL is read at each start, so a changed directory setting applies to the next refresh.
    List.BaseURL = FSettings.DirectoryURL();
    List.RefreshAll();
}

void TStationBrowser::StationDone(TCustomServer* record) {
    auto* station = static_cast<TSCServer*>(record);
    if (!station->Responding)
        station->Ping = 9999;
    // Only a partial refresh updates rows in place. Otherwise ownership moves from the list, or
    // from FRefreshSet for favourites, into the next batch.
    int row = FPartialRefresh ? Model.RowOf(station) : -1;
    if (row < 0) {
        std::unique_ptr<TCustomServer> owned = List.Release(station);
        for (auto it = FRefreshSet.begin(); !owned && it != FRefreshSet.end(); ++it)
            if (it->get() == station) {
                owned = std::move(*it);
                FRefreshSet.erase(it);
                break;
            }
        // Neither holds it, so the record already belongs to a row, which is redrawn.
        if (!owned) {
            row = Model.RowOf(station); // a station a row already owns
            if (row >= 0)
                Model.UpdateRow(row);
            return;
        }
        FNewRows.push_back(std::move(owned));
        if (!FRowTimer.isActive())
            FRowTimer.start();
        return;
    }
    Model.UpdateRow(row);
}

void TStationBrowser::ListComplete() {
    // The last batch goes in before the sort, so the sort sees every row.
    FlushRows();
    FRefreshing = false;
    if (OnRefreshButtonState)
        OnRefreshButtonState(false);
    FPendingFree.clear(); // no query uses them any more
    // A partial refresh updated rows in place and keeps their order. Only a full one re-sorts and
    // reports completion.
    if (!FPartialRefresh) {
        Model.sort(Model.SortColumn(), Model.SortOrder());
        if (OnListComplete)
            OnListComplete();
    }
    const QString failure = List.FailureText;
    if (!failure.isEmpty()) {
        if (OnProgress)
            OnProgress(0, failure);
        if (Model.rowCount() == 0)
            Model.AddPlaceholder(failure + "."); // the Retry button is beside the list
    }
    // Called on every completion, with empty text when nothing failed.
    if (OnListFailure)
        OnListFailure(failure);
    ReportListenerSummary(List.TotalListeners, List.StationCount);
    // Restarting last lets the finished list report before the new request clears it.
    if (FRestartPending)
        RefreshButton();
}

void TStationBrowser::LoadFavorites() {
    // FRefreshSet owns the new records while the list gets only raw pointers. StationDone moves
    // each record into a row as it answers.
    FRefreshSet.clear();
    std::vector<TCustomServer*> set;
    for (const QString& key : Favorites.Keys()) {
        FRefreshSet.push_back(std::make_unique<TSCServer>(TFavorites::StationFor(key)));
        set.push_back(FRefreshSet.back().get());
    }
    FRefreshing = true;
    if (OnRefreshButtonState)
        OnRefreshButtonState(true);
    FPartialRefresh = false;
    List.BaseURL = FSettings.DirectoryURL();
    List.RefreshServers(set);
}

void TStationBrowser::FavoritesButton(bool down) {
    if (FRefreshing) {
        if (OnFavoritesButtonState)
            OnFavoritesButtonState(FFavoritesDown); // the toggle is undone
        return;
    }
    if (down) {
        if (Favorites.IsEmpty()) {
            if (OnMessage)
                OnMessage(NoFavoritesText);
            if (OnFavoritesButtonState)
                OnFavoritesButtonState(false);
            return;
        }
        FFavoritesDown = true;
        FlushRows();
        // The genre's rows are kept with their stations until the button goes up. The batch is
        // flushed first so none are lost.
        FSavedRows = Model.TakeAll();
        LoadFavorites();
        return;
    }
    FFavoritesDown = false;
    // No saved rows means ReleaseFavorites or RefreshButton already dropped them, so the list
    // stays as it is.
    if (!FSavedRows)
        return;
    Model.Clear();
    std::vector<std::unique_ptr<TCustomServer>> saved = std::move(*FSavedRows);
    FSavedRows.reset();
    if (saved.empty()) {
        RefreshButton();
        return;
    }
    // The genre's rows come back, and with them their own figures, not the favourites'.
    qint64 listeners = 0;
    int stations = 0;
    for (auto& s : saved) {
        if (const auto* station = dynamic_cast<const TSCServer*>(s.get())) {
            // qMax keeps a negative player count out of the sum.
            listeners += qMax(0, station->NumPlayers);
            ++stations;
        }
        Model.AddRow(std::move(s));
    }
    if (OnProgress)
        OnProgress(0, "Updates Complete");
    ReportListenerSummary(listeners, stations);
}

TActionState TStationBrowser::UpdateActions(const QList<int>& rows) const {
    TActionState a;
    // The first selected row decides the single-station actions. A row with no station disables
    // them.
    const bool station = !rows.isEmpty() && Model.Station(rows.first());
    a.Launch = a.Add = a.RefreshSelected = a.Copy = a.JoinChat = station;
    a.Find = Model.rowCount() > 0 && Model.Station(0); // searching needs no selection
    // For Add and Remove the last station row decides, so a mixed selection follows its final row.
    for (int row : rows)
        if (const TSCServer* s = Model.Station(row)) {
            const bool favourite = Favorites.Contains(s->StationKey());
            a.Add = !favourite;
            a.Remove = favourite;
        }
    a.BuyCD = station && !Model.Station(rows.first())->SongTitle.isEmpty();
    return a;
}

void TStationBrowser::AddToFavorites(const QList<int>& rows) {
    for (int row : rows)
        if (const TSCServer* s = Model.Station(row))
            Favorites.Add(s->StationKey());
    FavoritesChanged();
}

void TStationBrowser::RemoveFromFavorites(const QList<int>& rows) {
    for (int row : rows)
        if (const TSCServer* s = Model.Station(row))
            Favorites.Remove(s->StationKey());
    FavoritesChanged();
    // Under the button, RefreshButton reloads the favourites, or lets the button up when none are
    // left. With the "(Favorites)" genre selected, the rows are emptied and the remaining
    // favourites reloaded.
    if (FFavoritesDown) {
        RefreshButton();
    } else if (Genres.Name(FGenreIndex) == TGenreList::Favorites) {
        EmptyRowsKeepingStations();
        if (!Favorites.IsEmpty())
            LoadFavorites();
    }
}

void TStationBrowser::RefreshSelected(const QList<int>& rows) {
    if (FRefreshing)
        return;
    std::vector<TCustomServer*> set;
    for (int row : rows) {
        TSCServer* s = Model.Station(row);
        // Collection stops at the first row with no station, so later rows of the selection are
        // not refreshed.
        if (!s)
            break;
        set.push_back(s);
    }
    if (set.empty())
        return;
    FRefreshing = true;
    if (OnRefreshButtonState)
        OnRefreshButtonState(true);
    // Partial: StationDone finds these stations in their rows and updates them in place.
    FPartialRefresh = true;
    List.BaseURL = FSettings.DirectoryURL();
    List.RefreshServers(set);
}

QString TStationBrowser::CopyText(const QList<int>& rows) const {
    QStringList lines;
    for (int row : rows)
        if (const TSCServer* s = Model.Station(row))
            lines << s->Address + ":" + s->QueryPort;
    return lines.join("\r\n");
}

void TStationBrowser::Launch(const QList<int>& rows) {
    TSCServer* s = rows.isEmpty() ? nullptr : Model.Station(rows.first());
    if (!s) {
        if (OnMessage)
            OnMessage("You must select a server to launch");
        return;
    }
    const TStationInfo station = s->Info();
    if (OnJoinStationChat)
        OnJoinStationChat(station);
    if (OnLaunch)
        OnLaunch(station);
}

int TStationBrowser::FindNext(const TStationListModel& model, int& position, const QString& text,
                              bool down) {
    const QString wanted = FoldAsciiCase(text);
    // Down from FindFromStart (-1) checks rows 0, 1, 2 of three rows, then returns -1 without
    // wrapping. Up, FindFromStart begins at rowCount, so the last row is checked first. Text and
    // captions are folded alike, so matching ignores A-Z case.
    for (;;) {
        if (down) {
            if (position >= model.rowCount() - 1)
                return -1;
            ++position;
        } else {
            if (position == FindFromStart)
                position = model.rowCount();
            if (position <= 0)
                return -1;
            --position;
        }
        if (FoldAsciiCase(model.Caption(position)).contains(wanted))
            return position;
    }
}

void TStationBrowser::ConnectStationLink(const QString& link) {
    if (link.isEmpty())
        return;
    const THttpUrl url = ParseHttpUrl(link);
    TStationInfo station;
    station.Address = url.Host;
    station.Port = station.QueryPort = url.Port;
    // A link starting with 'w' gives stream type 1, anything else 0. The parsed port serves as
    // both stream and query port.
    station.StreamType = link.startsWith('w') ? 1 : 0;
    if (OnLaunch)
        OnLaunch(station);
}

bool TStationBrowser::IsFavorite(const TStationInfo& station) const {
    return Favorites.Contains(station.StationKey());
}

int TStationBrowser::TakeSong(const QString& server, const QString& song) {
    int changed = 0;
    for (int row = 0; row < Model.rowCount(); ++row) {
        TSCServer* station = Model.Station(row);
        // The match on Address:Port is exact, and every matching row changes, not just the first.
        if (!station || station->Address + u':' + station->Port != server)
            continue;
        station->SongTitle = song;
        Model.UpdateRow(row);
        ConsoleWrite(song, 1);
        ++changed;
    }
    return changed;
}
