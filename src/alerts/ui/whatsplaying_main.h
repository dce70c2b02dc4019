#pragma once
// The What's Playing tab: a prompt line that opens the notification dialog over the list of
// songs that have just started (`NewSongBox`), newest first. A double click plays the row's
// station.

#include <QWidget>
#include <functional>

class QLabel;
class QTreeView;
class TWhatsPlayingModel;

class TWhatsPlayingPane : public QWidget {
    Q_OBJECT
public:
    TWhatsPlayingPane(TWhatsPlayingModel& model, QWidget* owner = nullptr);

    // The user's connection capacity (kbit/s), for the warning bars.
    std::function<int()> Capacity;
    // The launch link of a double-clicked row.
    std::function<void(const QString& link)> OnLaunchLink;
    // The prompt line was clicked.
    std::function<void()> OnPrompt;
    // Row colours: even rows, odd rows (the tab area's and the header panel's), and the text.
    void SetColours(const QColor& even, const QColor& odd, const QColor& text);
    // Song 35 %, Ping 10 %, Server 0, Title 40 %, Started 15 % of the inner width; Started
    // takes at least the width of its longest text, from Title.
    void SetColumnWidths();

    QLabel* prompt_label = nullptr;
    QTreeView* NewSongBox = nullptr;

    static const QString PromptText;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void DoubleClicked();
    TWhatsPlayingModel& FModel;
};
