#pragma once
// What the main window does with stations, without any widget: the genre list and its refresh
// button, the station list source and rows, favourites, and the station actions. The window
// wires its controls to these operations and shows what the events report.

#include "directory/serverlist.h"
#include "favorites.h"
#include "genrelist.h"
#include "stationmodel.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TSettingsStore;

// Enabled states of the station actions for a selection.
struct TActionState {
    bool Launch = false, Add = false, Remove = false, RefreshSelected = false, Copy = false,
         Find = false, BuyCD = false, JoinChat = false, JoinForums = true;
};

class TStationBrowser : public QObject {
    Q_OBJECT
public:
    // `dataDir` holds the favourites and genres files.
    TStationBrowser(TSettingsStore& settings, const QString& dataDir, QObject* parent = nullptr);
    ~TStationBrowser() override;

    QString FavoritesFile() const { return FDataDir + "/tavloxfavors.txt"; }
    QString GenresFile() const { return FDataDir + "/SonavireGenres.txt"; }
    // Favourites and genres from their files; the stored genre selected (no request).
    void LoadFiles();
    // Favourites (always) and genres (without "(All Servers)"). Throws EError on failure.
    // Writes favourites and genres; throws EError naming every file that failed.
    void SaveFiles();
    // Adds a station to the favourites and writes them.
    void AddFavorite(const QString& key);
    // The favourites written to a playlist file (.pls, .m3u, .xspf by `format`); "" when it
    // worked, else why not.
    QString ExportFavorites(const QString& file, TPlaylistFormat format) const;
    // A playlist file (.pls, .m3u, .xspf or a radio-browser JSON export) read into the
    // favourites; the summary for the user.
    QString ImportFavorites(const QString& file);
    // The list source's proxy and ping settings, from the settings object.
    void ApplySettings();

    // Genres.
    int GenreIndex() const { return FGenreIndex; }
    QString CurrentGenre() const { return FCurrentGenre; }
    bool RestartPending() const { return FRestartPending; }
    bool AutoRefresh() const;
    void SetAutoRefresh(bool on);
    // A click (refreshAction false) or a double click / "Refresh Genre" (true) on an entry.
    void SelectGenre(int index, bool refreshAction);
    // The highlighted entry moved (arrow keys, a right click): it is the entry a refresh uses.
    void HighlightGenre(int index);
    int AddGenre(const QString& name); // returns the new entry's index, -1 when nothing added
    void DeleteGenre(int index);
    void ResetGenres();

    // The refresh button: starts a request for the selected genre, or aborts the running one.
    void RefreshButton();
    bool Refreshing() const { return FRefreshing; }
    bool PartialRefresh() const { return FPartialRefresh; }

    // Favourites.
    bool FavoritesDown() const { return FFavoritesDown; }
    void FavoritesButton(bool down);
    void LoadFavorites();

    // Station actions on the rows given (in selection order).
    TActionState UpdateActions(const QList<int>& rows) const;
    void AddToFavorites(const QList<int>& rows);
    void RemoveFromFavorites(const QList<int>& rows);
    void RefreshSelected(const QList<int>& rows);
    QString CopyText(const QList<int>& rows) const;
    void Launch(const QList<int>& rows);
    // The next row whose caption contains `text` (A-Z folded), or -1 ("No more found").
    // `position` is the row found last; FindFromStart searches from the first row down, or
    // from the last row up.
    static constexpr int FindFromStart = -1;
    static int FindNext(const TStationListModel& model, int& position, const QString& text,
                        bool down);
    // "s" (MP3) or "w" (framed) followed by an address.
    void ConnectStationLink(const QString& link);
    // A station announced a new song: every row whose Address:Port is `server` shows it.
    // Returns the number of rows changed.
    int TakeSong(const QString& server, const QString& song);
    // Whether a row's station is a favourite (for the green caption).
    bool IsFavorite(const TStationInfo& station) const;

    TStationListModel Model;
    TSCServerList List;
    TFavorites Favorites;
    TGenreList Genres;

    std::function<void(int percent, const QString& text)> OnProgress;
    std::function<void(const QString& summary)> OnListenerSummary;
    std::function<void(bool down)> OnRefreshButtonState;
    std::function<void(bool down)> OnFavoritesButtonState;
    std::function<void(const QString& text)> OnMessage;
    std::function<void()> OnListComplete; // after the re-sort of a full refresh
    // The update ended without a list (empty text: it did not fail); the window offers Retry.
    std::function<void(const QString& failure)> OnListFailure;
    std::function<void(const QString& channel)> OnJoinChannel;
    // The station's own chat channel is wanted (launch and "Join Chat Channel").
    std::function<void(const TStationInfo& station)> OnJoinStationChat;
    // A station to play.
    std::function<void(const TStationInfo& station)> OnLaunch;

    static const QString PlaceholderText;
    static const QString NoFavoritesText;

    // Rows of answered stations are added in batches this often, not one event each.
    static constexpr int RowBatchMs = 50;

private:
    // Written when they change, so a session's changes survive a crash or a lost display.
    void FavoritesChanged();
    bool FFavoritesUnsaved = false; // the last save failed and the user was told
    void GenresChanged();
    // Lets the Favorites button up without restoring the rows kept under it.
    void ReleaseFavorites();
    void ReportListenerSummary(qint64 listeners, int stations);
    void StationDone(TCustomServer* station);
    void FlushRows();
    void ListComplete();
    void EmptyRowsKeepingStations();

    TSettingsStore& FSettings;
    QString FDataDir;
    int FGenreIndex = 0;
    QString FCurrentGenre;
    bool FRefreshing = false;
    bool FPartialRefresh = false;
    bool FRestartPending = false;
    bool FFavoritesDown = false;
    // Stations of rows emptied while an update still queries them: freed when it completes.
    std::vector<std::unique_ptr<TCustomServer>> FPendingFree;
    // Records made for a favourites refresh, until their rows take them.
    std::vector<std::unique_ptr<TCustomServer>> FRefreshSet;
    // The rows shown when the favourites button went down.
    std::optional<std::vector<std::unique_ptr<TCustomServer>>> FSavedRows;
    // Stations answered since the last batch of rows.
    std::vector<std::unique_ptr<TCustomServer>> FNewRows;
    QTimer FRowTimer;
};
